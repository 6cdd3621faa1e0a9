/*
 * Tests a registry emulation that keeps each root key in a .reg text file, looked up in the folder
 * named by LUMIVANE_REGISTRY or else in the user's configuration folder. The static getters return
 * a default when a value is missing or of another type, and can write the default back. The
 * setters and the throwing getter report failures as exceptions with a code and a message. The
 * fixture points the variable at a temporary folder before each test, so tests can plant hive
 * files or inspect the written ones. Later tests cover concurrent writers and the connect, open
 * and query calls of a registry object.
 */
#include "foundation/gvl/src/generic/registry_helper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "foundation/gvl/src/generic/gvl_exception.h"
#include "tests/support/scoped_environment.h"

using namespace QORV::GVL::GENERIC;
using lumivane::test::ScopedEnvironment;
using lumivane::test::TempFolder;
namespace fs = std::filesystem;

namespace {

// The static calls take the root as an index into a table, not as a RootKey value.
constexpr int kCurrentUser = 1;
constexpr int kLocalMachine = 0;

// Opened in binary mode so that the line endings in a hive are compared as stored. A file that is
// not there reads as an empty string.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces what the file held, with no translation of line endings. The folder has to exist
// already.
void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

template <class F>
CGvlSuppException GvlErrorOf(F&& action) {
    try {
        action();
    } catch (const CGvlSuppException& e) {
        return e;
    }
    ADD_FAILURE() << "no GVL exception";
    return CGvlSuppException(0);
}

/// Every test gets its own registry folder.
class RegistryHelperTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so the folder's path is ready when the variable
    // is set.
    RegistryHelperTest() { m_env.Set("LUMIVANE_REGISTRY", m_folder.Path().string()); }

    // A root's hive is one file named after the root, for example HKEY_CURRENT_USER.reg.
    fs::path Hive(const char* root) const { return m_folder.Path() / (std::string(root) + ".reg"); }

    const std::string m_options = CRegistryHelper::GetCompanyKeyPath() + "\\Lumivane";
    const std::string m_cv = CRegistryHelper::GetCompanyKeyPath() + "\\Lumivane\\CV";

    // Declared before m_env and therefore destroyed after it: the folder outlasts the object that
    // set the variable naming it.
    TempFolder m_folder;
    ScopedEnvironment m_env;
};

}  // namespace

TEST_F(RegistryHelperTest, MissingKeyWithWriteBackStoresTheDefault) {
    EXPECT_EQ(CRegistryHelper::GetDWORDValue(kCurrentUser, m_options, "UseEnhancedMSMS", 1, true), 1u);
    // Compares the whole file. Each parent key has its own section, outermost first, lines end in
    // CR LF and the number is written as eight hexadecimal digits.
    EXPECT_EQ(ReadFile(Hive("HKEY_CURRENT_USER")),
              "Windows Registry Editor Version 5.00\r\n"
              "\r\n[HKEY_CURRENT_USER\\SOFTWARE]\r\n"
              "\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Keltra Quorvine]\r\n"
              "\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Keltra Quorvine\\Lumivane]\r\n"
              "\"UseEnhancedMSMS\"=dword:00000001\r\n");
    // The next read finds the stored value, whatever default it brings.
    EXPECT_EQ(CRegistryHelper::GetDWORDValue(kCurrentUser, m_options, "UseEnhancedMSMS", 7, true), 1u);

    EXPECT_EQ(CRegistryHelper::GetStringValue(kCurrentUser, m_options, "Name", "fallback", true), "fallback");
    // The different default shows that the answer comes from the store, where the call above put
    // "fallback".
    EXPECT_EQ(CRegistryHelper::GetStringValue(kCurrentUser, m_options, "Name", "other", false), "fallback");
}

// A store that cannot be written (here the writers' lock file is a folder, which stops root as
// well): the default is still the answer, and a caller that asks gets the reason in place of a
// logged error; a value that needed no storing reports nothing.
TEST_F(RegistryHelperTest, WriteBackThatFailsGivesTheDefaultAndItsReason) {
    // Must come before the lock is blocked, because no write succeeds afterwards. It also creates
    // the key, so that a later failure concerns the value and not the key.
    CRegistryHelper::SetDWORDValue(kCurrentUser, m_options, "Stored", 5);
    // The write above may have left a lock file, and a folder cannot be created under a name that
    // is taken.
    fs::remove(m_folder.Path() / "HKEY_CURRENT_USER.reg.lock");
    fs::create_directory(m_folder.Path() / "HKEY_CURRENT_USER.reg.lock");
    const std::string reason = "cannot create key " + m_options + "\\Sub: cannot open the lock file " +
                               (m_folder.Path() / "HKEY_CURRENT_USER.reg.lock").string() + ": Is a directory";

    std::string failure;
    // The Sub key does not exist, so the write-back has to create it first, and that step is the
    // one the reason names.
    EXPECT_EQ(CRegistryHelper::GetDWORDValue(kCurrentUser, m_options + "\\Sub", "Missing", 3, true, &failure),
              3u);
    EXPECT_EQ(failure, reason);
    failure.clear();
    EXPECT_EQ(
        CRegistryHelper::GetStringValue(kCurrentUser, m_options + "\\Sub", "Missing", "t", true, &failure),
        "t");
    EXPECT_EQ(failure, reason);
    // Under an existing key the value itself cannot be set.
    failure.clear();
    EXPECT_EQ(CRegistryHelper::GetDWORDValue(kCurrentUser, m_options, "Missing", 4, true, &failure), 4u);
    // rfind with position 0 looks at the start alone, so a result of 0 means the text begins with
    // this prefix.
    EXPECT_EQ(
        failure.rfind("cannot set value Missing under " + m_options + ": cannot open the lock file ", 0), 0u)
        << failure;

    failure.clear();
    // The stored 5 wins over the default 1, so nothing needs writing. The next call lacks its
    // value but asks for no write-back. Neither touches the cleared text.
    EXPECT_EQ(CRegistryHelper::GetDWORDValue(kCurrentUser, m_options, "Stored", 1, true, &failure), 5u);
    EXPECT_EQ(CRegistryHelper::GetDWORDValue(kCurrentUser, m_options, "Missing", 4, false, &failure), 4u);
    EXPECT_EQ(failure, "");
}

TEST_F(RegistryHelperTest, WithoutWriteBackNothingIsWritten) {
    EXPECT_EQ(CRegistryHelper::GetDWORDValue(kCurrentUser, m_options, "ExportPrecision64Bit", 0, false), 0u);
    EXPECT_EQ(CRegistryHelper::GetStringValue(kLocalMachine, "SOFTWARE\\Keltra Quorvine\\OMRA\\Compression",
                                              "Standard", "", false),
              "");
    // Even a lock file would fail this check, so a plain read must not create one.
    EXPECT_TRUE(fs::is_empty(m_folder.Path()));

    // A missing value under an existing key stays missing as well.
    CRegistryHelper::SetDWORDValue(kCurrentUser, m_options, "Other", 5);
    // The file is compared as a whole, so a rewrite that changed its layout would be noticed too.
    const std::string before = ReadFile(Hive("HKEY_CURRENT_USER"));
    EXPECT_EQ(CRegistryHelper::GetDWORDValue(kCurrentUser, m_options, "ExportPrecision64Bit", 0, false), 0u);
    EXPECT_EQ(ReadFile(Hive("HKEY_CURRENT_USER")), before);
}

TEST_F(RegistryHelperTest, ValueOfAnotherTypeGivesTheDefaultAndIsKept) {
    // The two texts lie on either side of a DWORD's four bytes: with its NUL, "hello" takes 6 and
    // "ab" takes 3. Neither a value too large nor one small enough for the buffer may be taken for
    // a number.
    CRegistryHelper::SetStringValue(kCurrentUser, m_options, "UseRecalibratedSpectra", "hello");
    CRegistryHelper::SetStringValue(kCurrentUser, m_options, "Short", "ab");
    CRegistryHelper::SetDWORDValue(kCurrentUser, m_options, "Number", 42);

    // Write-back is requested, yet a value that exists under another type counts as present and
    // must not be replaced by the default.
    EXPECT_EQ(CRegistryHelper::GetDWORDValue(kCurrentUser, m_options, "UseRecalibratedSpectra", 1, true), 1u);
    EXPECT_EQ(CRegistryHelper::GetDWORDValue(kCurrentUser, m_options, "Short", 9, true), 9u);
    EXPECT_EQ(CRegistryHelper::GetStringValue(kCurrentUser, m_options, "Number", "none", true), "none");
    // Nothing was overwritten by the write-backs.
    EXPECT_EQ(CRegistryHelper::GetStringValueOrThrow(kCurrentUser, m_options, "UseRecalibratedSpectra"),
              "hello");
    EXPECT_EQ(CRegistryHelper::GetStringValueOrThrow(kCurrentUser, m_options, "Short"), "ab");
    EXPECT_EQ(CRegistryHelper::GetDWORDValue(kCurrentUser, m_options, "Number", 0, false), 42u);
}

TEST_F(RegistryHelperTest, GetStringValueOrThrowNamesTheMissingKeyOrValue) {
    const CGvlSuppException noKey =
        GvlErrorOf([&] { CRegistryHelper::GetStringValueOrThrow(kLocalMachine, m_cv, "MS"); });
    // No hive file exists at this point. That counts as a missing key, not as a failed connection.
    EXPECT_EQ(noKey.Code(), GvlError::RegistryOpenKeyFailed);
    EXPECT_EQ(noKey.Message(), "CRegistryHelper: Cannot open key SOFTWARE\\Keltra Quorvine\\Lumivane\\CV");

    WriteFile(Hive("HKEY_LOCAL_MACHINE"),
              "Windows Registry Editor Version 5.00\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Keltra Quorvine\\Lumivane\\CV]\r\n"
              "\"MS\"=\"/usr/share/openms/CV/psi-ms.obo\"\r\n"
              "\"Count\"=dword:00000002\r\n");
    // The file was written after the failed lookup, so the getter must see changes made outside
    // the helper. The key is found although the file has no sections for its parents.
    EXPECT_EQ(CRegistryHelper::GetStringValueOrThrow(kLocalMachine, m_cv, "MS"),
              "/usr/share/openms/CV/psi-ms.obo");

    const CGvlSuppException noValue =
        GvlErrorOf([&] { CRegistryHelper::GetStringValueOrThrow(kLocalMachine, m_cv, "UO"); });
    // The key exists now, so the failure moves on to the value, and the message adds the value's
    // name to the key path.
    EXPECT_EQ(noValue.Code(), GvlError::RegistryGetValueFailed);
    EXPECT_EQ(noValue.Message(),
              "CRegistryHelper: Cannot get value for key SOFTWARE\\Keltra Quorvine\\Lumivane\\CV\\UO");
    // A number is not converted to text: the throwing getter fails where the getter with a default
    // would return that default.
    EXPECT_EQ(
        GvlErrorOf([&] { CRegistryHelper::GetStringValueOrThrow(kLocalMachine, m_cv, "Count"); }).Code(), 36);
}

TEST_F(RegistryHelperTest, IndicesOutsideTheTableReadLocalMachine) {
    // This hive uses plain line feeds, which have to parse as well as CR LF.
    WriteFile(Hive("HKEY_LOCAL_MACHINE"),
              "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Keltra Quorvine]\n"
              "\"Where\"=\"machine\"\n");
    // 0 is the real index of the local machine, while 7 and -1 lie just outside either end of the
    // table and fall back to it.
    for (int index : {0, 7, -1}) {
        EXPECT_EQ(CRegistryHelper::GetStringValue(index, "SOFTWARE\\Keltra Quorvine", "Where", "", false),
                  "machine")
            << index;
    }
    // The current user has no such value, so the fallback does not reach valid indices.
    EXPECT_EQ(CRegistryHelper::GetStringValue(kCurrentUser, "SOFTWARE\\Keltra Quorvine", "Where", "", false),
              "");
    EXPECT_EQ(CRegistryHelper::GetRootKey(2), CRegistryHelper::RootKey::ClassesRoot);
    // 6 is the last valid index, as 7 already falls back above.
    EXPECT_EQ(CRegistryHelper::GetRootKey(6), CRegistryHelper::RootKey::DynData);
}

TEST_F(RegistryHelperTest, UnparsableHiveIsAConnectionFailureAndIsNeverOverwritten) {
    const std::string damaged = "Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\SOFTWARE\r\n";
    // The section header lacks its closing bracket, so the file exists but cannot be parsed.
    WriteFile(Hive("HKEY_CURRENT_USER"), damaged);
    // Returning the default here would be harmful: with write-back on, storing it would replace a
    // file whose content could not be read. The getter therefore throws, although it has a
    // default.
    EXPECT_EQ(
        GvlErrorOf([&] { CRegistryHelper::GetDWORDValue(kCurrentUser, m_options, "A", 1, true); }).Code(),
        GvlError::RegistryConnectFailed);
    EXPECT_EQ(GvlErrorOf([&] { CRegistryHelper::SetDWORDValue(kCurrentUser, m_options, "A", 1); }).Code(),
              GvlError::RegistryConnectFailed);
    EXPECT_EQ(
        GvlErrorOf([&] { CRegistryHelper::GetStringValueOrThrow(kCurrentUser, m_options, "A"); }).Message(),
        "CRegistryHelper: Cannot connect to registry");
    EXPECT_EQ(ReadFile(Hive("HKEY_CURRENT_USER")), damaged);
}

TEST_F(RegistryHelperTest, HiveWithAnAbsurdlyDeepKeyIsAConnectionFailure) {
    // 12,000 levels in one 24-kilobyte line: a hive is written with every parent under its
    // whole path, so accepting it would write about 150 megabytes of paths; a few such lines,
    // gigabytes.
    std::string deep = "Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\a";
    // Starts at 1 because the header already holds the first level, giving 12,000 in total.
    for (int level = 1; level < 12000; ++level) deep += "\\a";
    deep += "]\r\n\"A\"=dword:00000001\r\n";
    WriteFile(Hive("HKEY_CURRENT_USER"), deep);
    // The key asked for has nothing to do with the deep one. The hive is refused as a whole, even
    // for a plain read.
    EXPECT_EQ(
        GvlErrorOf([&] { CRegistryHelper::GetDWORDValue(kCurrentUser, m_options, "A", 1, false); }).Code(),
        GvlError::RegistryConnectFailed);
    EXPECT_EQ(ReadFile(Hive("HKEY_CURRENT_USER")), deep);
}

TEST_F(RegistryHelperTest, SetFailuresCarryTheirCodesAndDetails) {
    // A key path with an empty key name cannot be created.
    const CGvlSuppException create =
        GvlErrorOf([&] { CRegistryHelper::SetDWORDValue(kCurrentUser, "SOFTWARE\\\\X", "A", 1); });
    // The C++ literal stands for two backslashes in a row, which leave an empty name between them.
    EXPECT_EQ(create.Code(), GvlError::RegistryCreateKeyFailed);
    EXPECT_EQ(create.Message(), "CRegistryHelper: Cannot create key SOFTWARE\\\\X");

    // A value name with a line break cannot be stored.
    const CGvlSuppException set =
        GvlErrorOf([&] { CRegistryHelper::SetDWORDValue(kCurrentUser, m_options, "a\nb", 5); });
    EXPECT_EQ(set.Code(), GvlError::RegistrySetValueFailed);
    // The message ends with the value's name and the data that was refused, the number in decimal,
    // and the line break in the name appears as it is.
    EXPECT_EQ(set.Message(), "CRegistryHelper: Cannot set value for key" + m_options + "\\a\nb=5");
    const CGvlSuppException setText =
        GvlErrorOf([&] { CRegistryHelper::SetStringValue(kCurrentUser, m_options, "a\nb", "text"); });
    EXPECT_EQ(setText.Message(), "CRegistryHelper: Cannot set value for key" + m_options + "\\a\nb=text");

    // The write-back of a getter swallows the same failure.
    EXPECT_EQ(CRegistryHelper::GetDWORDValue(kCurrentUser, "SOFTWARE\\\\X", "A", 3, true), 3u);
}

TEST_F(RegistryHelperTest, TextsOfAnyLengthAndContentRoundTrip) {
    const std::string longText(5000, 'p');
    // Backslashes, quotes, a line break and a tab all matter to a line-based format with quoted
    // texts, so storing and reading have to undo each other exactly.
    const std::string awkward = "C:\\Program Files\\\"quoted\"\r\nsecond line\tend";
    CRegistryHelper::SetStringValue(kCurrentUser, m_options, "Long", longText);
    CRegistryHelper::SetStringValue(kCurrentUser, m_options, "Awkward", awkward);
    // An empty name is valid and addresses the key's default value. It is not treated as a missing
    // name.
    CRegistryHelper::SetStringValue(kCurrentUser, m_options, "", "default value");
    EXPECT_EQ(CRegistryHelper::GetStringValue(kCurrentUser, m_options, "Long", "", false), longText);
    EXPECT_EQ(CRegistryHelper::GetStringValueOrThrow(kCurrentUser, m_options, "Awkward"), awkward);
    EXPECT_EQ(CRegistryHelper::GetStringValueOrThrow(kCurrentUser, m_options, ""), "default value");
}

TEST_F(RegistryHelperTest, NamesIgnoreCase) {
    CRegistryHelper::SetDWORDValue(kCurrentUser, "SOFTWARE\\Keltra Quorvine\\Lumivane", "UseEnhancedMSMS", 0);
    // The default 1 differs from the stored 0, so a lookup that missed because of case would show.
    // With write-back on, it would also add a second value.
    EXPECT_EQ(CRegistryHelper::GetDWORDValue(kCurrentUser, "software\\KELTRA QUORVINE\\lumivane",
                                             "useenhancedmsms", 1, true),
              0u);
    CRegistryHelper::SetDWORDValue(kCurrentUser, "software\\keltra quorvine\\lumivane", "USEENHANCEDMSMS", 1);
    const std::string text = ReadFile(Hive("HKEY_CURRENT_USER"));
    // After a write under other spellings the number has changed, while the key and value names
    // keep the case they were first created with.
    EXPECT_NE(
        text.find(
            "[HKEY_CURRENT_USER\\SOFTWARE\\Keltra Quorvine\\Lumivane]\r\n\"UseEnhancedMSMS\"=dword:00000001"),
        std::string::npos)
        << text;
}

// Each write has to keep what other threads stored in the same hive file. If two writers read the
// same state and both wrote it back, one value would vanish.
TEST_F(RegistryHelperTest, ConcurrentWritersLoseNoValue) {
    std::vector<std::thread> writers;
    for (int t = 0; t < 6; ++t) {
        // t is captured by value, because the loop changes it while the threads run.
        writers.emplace_back([this, t] {
            for (int i = 0; i < 8; ++i) {
                CRegistryHelper::SetDWORDValue(kCurrentUser, m_options,
                                               "v" + std::to_string(t) + "_" + std::to_string(i),
                                               static_cast<uint32_t>(t * 100 + i));
            }
        });
    }
    // Reading starts after the last writer has finished, so a value not found then is really lost.
    for (std::thread& writer : writers) writer.join();
    for (int t = 0; t < 6; ++t) {
        for (int i = 0; i < 8; ++i) {
            // The stored numbers run from 0 to 507 and differ for each name, so the default 9999
            // can only mean a missing value, and a mix-up between names shows too.
            EXPECT_EQ(
                CRegistryHelper::GetDWORDValue(
                    kCurrentUser, m_options, "v" + std::to_string(t) + "_" + std::to_string(i), 9999, false),
                static_cast<uint32_t>(t * 100 + i));
        }
    }
    for (const auto& entry : fs::directory_iterator(m_folder.Path())) {
        // npos means that the name does not begin with this prefix, so no file of that kind may be
        // left behind once the writers are done.
        EXPECT_EQ(entry.path().filename().string().rfind(".lumivane-", 0), std::string::npos) << entry.path();
    }
}

// One object goes through connect, create or open, value calls and close. The steps build on each
// other: each successful Create or Open sets the key that the following calls work on.
TEST_F(RegistryHelperTest, ObjectOperationsFollowTheirContracts) {
    CRegistryHelper registry;
    EXPECT_FALSE(registry.Open("SOFTWARE", CRegistryHelper::kKeyRead));  // not connected
    // Naming another machine is refused. The registry here is local files.
    EXPECT_FALSE(registry.Connect(CRegistryHelper::RootKey::CurrentUser, "remote-host"));
    ASSERT_TRUE(registry.Connect(CRegistryHelper::RootKey::CurrentUser));

    uint32_t disposition = 0;
    ASSERT_TRUE(registry.Create(m_options.c_str(), nullptr, 0, CRegistryHelper::kKeyAllAccess, &disposition));
    EXPECT_EQ(disposition, CRegistryHelper::kCreatedNewKey);
    EXPECT_EQ(registry.GetKeyPath(), m_options);
    // The same call again succeeds, and the disposition tells an opened key from a new one.
    ASSERT_TRUE(registry.Create(m_options.c_str(), nullptr, 0, CRegistryHelper::kKeyAllAccess, &disposition));
    EXPECT_EQ(disposition, CRegistryHelper::kOpenedExistingKey);
    // A null path fails without closing the current key, since SetString below still works.
    EXPECT_FALSE(registry.Create(nullptr));

    EXPECT_TRUE(registry.SetString("Text", "abcdef"));
    EXPECT_FALSE(registry.SetValue(nullptr, 1, reinterpret_cast<const uint8_t*>("x"), 2));
    EXPECT_FALSE(registry.SetValue("Text", 1, nullptr, 0));

    uint32_t type = 0;
    uint32_t size = 0;
    // A null buffer asks for the type and the size alone, so a caller can allocate before reading.
    ASSERT_TRUE(registry.QueryValue("Text", &type, nullptr, &size));
    EXPECT_EQ(type, 1u);
    EXPECT_EQ(size, 7u);  // with the NUL
    uint8_t small[4];
    // size goes in as the buffer's capacity and comes back as the bytes needed. With 4 given and 7
    // needed the call fails but still reports 7.
    size = sizeof small;
    EXPECT_FALSE(registry.QueryValue("Text", nullptr, small, &size));
    EXPECT_EQ(size, 7u);
    EXPECT_FALSE(registry.QueryValue(nullptr, &type, nullptr, &size));

    std::string text = "stale";
    // A failed text query clears its output, while the failed number query below leaves its
    // variable at 77. Callers may rely on a preset number but not on a preset text.
    EXPECT_FALSE(registry.QueryString("Missing", text));
    EXPECT_EQ(text, "");
    uint32_t number = 77;
    EXPECT_FALSE(registry.QueryDWORD("Text", number));
    EXPECT_EQ(number, 77u);

    // Rights: a key opened for querying cannot be written, one opened for setting cannot be read.
    ASSERT_TRUE(registry.Open(m_options.c_str(), CRegistryHelper::kKeyQueryValue));
    EXPECT_FALSE(registry.SetDWORD("N", 1));
    ASSERT_TRUE(registry.Open(m_options.c_str(), CRegistryHelper::kKeySetValue));
    EXPECT_TRUE(registry.SetDWORD("N", 1));
    EXPECT_FALSE(registry.QueryDWORD("N", number));

    // A failed Open also drops the key that was open before, so the path is empty afterwards. The
    // connection stays, as the next Open shows.
    EXPECT_FALSE(registry.Open("SOFTWARE\\Missing", CRegistryHelper::kKeyRead));
    EXPECT_EQ(registry.GetKeyPath(), "");
    EXPECT_TRUE(registry.Open("", CRegistryHelper::kKeyRead));  // the root key itself
    registry.Close();
    // Close ends the connection as well as the key, so Connect is needed before the object is used
    // again.
    EXPECT_FALSE(registry.IsConnected());
}

// Does not use the fixture, because that would set the variable this test needs out of the way.
TEST(RegistryHelperLocationTest, CurrentUserHiveLivesInTheUserConfigFolder) {
    TempFolder folder;
    ScopedEnvironment env;
    // With the override gone, the location has to come from XDG_CONFIG_HOME.
    env.Set("LUMIVANE_REGISTRY", nullptr);
    env.Set("XDG_CONFIG_HOME", (folder.Path() / "config").string());
    // The config folder does not exist yet, so the write has to create it and the lumivane folder
    // inside it.
    CRegistryHelper::SetDWORDValue(kCurrentUser, "SOFTWARE\\Keltra Quorvine", "A", 1);
    EXPECT_TRUE(fs::is_regular_file(folder.Path() / "config" / "lumivane" / "HKEY_CURRENT_USER.reg"));

    env.Set("LUMIVANE_REGISTRY", "");  // empty counts as not set
    // The default 0 differs from the stored 1, so the result shows that the same hive was found
    // again.
    EXPECT_EQ(CRegistryHelper::GetDWORDValue(kCurrentUser, "SOFTWARE\\Keltra Quorvine", "A", 0, false), 1u);
}
