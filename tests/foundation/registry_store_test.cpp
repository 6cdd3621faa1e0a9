/*
 * Checks a registry kept as text on two levels: an in-memory hive that parses, edits and
 * serializes .reg text, and a file object that loads and updates such a hive on disk. The hive
 * tests touch no files: they build a tree by calls or by parsing, then compare lookups and the
 * serialized text. The store tests work in a TempFolder of their own, so they share no state with
 * one another. There, Load gives a parsed hive or throws RegistryError, and Update hands a hive to
 * a callback whose bool result decides whether the file is written.
 */
#include "platform/registry/registry_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "platform/registry/registry_hive.h"
#include "tests/support/registry_texts.h"
#include "tests/support/scoped_environment.h"

using namespace lumivane::platform;
using lumivane::test::LongHexValueHive;
using lumivane::test::TempFolder;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps line ends as they are on disk, so contents can be compared byte for byte. A
// file that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces what the file held. The parent folder must already exist, because the stream neither
// creates it nor reports the failure here.
void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string TextOf(const RegistryValue* value) {
    if (value == nullptr || value->data.empty()) return "<none>";
    return std::string(value->data.begin(), value->data.end() - 1);
}

}  // namespace

// The expected text fixes the whole layout: CRLF ends, a blank line before each key, parents ahead
// of their subkeys, and values in the order they were set. SOFTWARE and the key below it were
// never named in CreateKey, yet both get a section as parents of OMRA.
TEST(RegistryHiveTest, SerializesInTheRegExportFormat) {
    RegistryHive hive(RegistryRoot::LocalMachine);
    hive.CreateKey("SOFTWARE\\Keltra Quorvine\\OMRA");
    // Backslashes and quotes inside a string have to be escaped on writing, and the second parse
    // below has to undo it.
    hive.SetValue("SOFTWARE\\Keltra Quorvine\\OMRA", "Location", RegistryValue::String("C:\\x \"y\""));
    hive.SetValue("SOFTWARE\\Keltra Quorvine\\OMRA", "Count", RegistryValue::Dword(10));
    hive.SetValue("SOFTWARE\\Keltra Quorvine\\OMRA", "", RegistryValue::String("default"));
    RegistryValue binary;
    binary.type = kRegBinary;
    binary.data = {0x01, 0xAB};
    hive.SetValue("SOFTWARE", "Blob", binary);
    // A line break cannot stand inside a quoted string of a line-based format, so this string is
    // written as hex with its type number 1 and its terminating zero.
    hive.SetValue("SOFTWARE", "Lines", RegistryValue::String("a\nb"));
    EXPECT_EQ(hive.Serialize(),
              "Windows Registry Editor Version 5.00\r\n"
              "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n"
              "\"Blob\"=hex:01,ab\r\n"
              "\"Lines\"=hex(1):61,0a,62,00\r\n"
              "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Keltra Quorvine]\r\n"
              "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Keltra Quorvine\\OMRA]\r\n"
              "\"Location\"=\"C:\\\\x \\\"y\\\"\"\r\n"
              "\"Count\"=dword:0000000a\r\n"
              "@=\"default\"\r\n");

    // Serializing the parsed text again must give the same text. The lookups use other letter case
    // on purpose, since key and value names match without regard to case.
    const RegistryHive again = RegistryHive::Parse(RegistryRoot::LocalMachine, hive.Serialize());
    EXPECT_EQ(again.Serialize(), hive.Serialize());
    EXPECT_EQ(TextOf(again.FindValue("software\\keltra quorvine\\omra", "LOCATION")), "C:\\x \"y\"");
    EXPECT_EQ(TextOf(again.FindValue("SOFTWARE", "Lines")), "a\nb");
    EXPECT_EQ(*again.FindValue("SOFTWARE", "Blob"), binary);
}

// One text gathers the liberties a reader has to allow: a byte order mark, bare LF ends, a
// comment, blanks around a value line, a short dword, a continued hex list and a final 0x1A byte.
TEST(RegistryHiveTest, ParsesHandWrittenFiles) {
    const std::string text =
        "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n"
        "\n"
        "; written by hand\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\A]\n"
        "  \"Number\" = dword:1F  \n"
        "\"Path\"=\"C:\\Program Files\\X\"\n"  // a lone backslash stands for itself
        "\"Multi\"=hex(7):61,00,\\\n"
        "  62,00,00,00\n"
        "[hkey_current_user\\software\\a\\B]\n"
        "@=\"\"\n"
        "\x1A";
    const RegistryHive hive = RegistryHive::Parse(RegistryRoot::CurrentUser, text);
    const RegistryValue* number = hive.FindValue("SOFTWARE\\A", "number");
    ASSERT_NE(number, nullptr);
    // Fewer than eight digits are accepted, and they are read as hexadecimal: 1F is 31.
    EXPECT_EQ(*number, RegistryValue::Dword(0x1F));
    EXPECT_EQ(TextOf(hive.FindValue("SOFTWARE\\A", "Path")), "C:\\Program Files\\X");
    const RegistryValue* multi = hive.FindValue("SOFTWARE\\A", "Multi");
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(multi->type, 7u);
    // The backslash joins two lines into one list, and the indent of the second is skipped: two
    // bytes from the first line and four from the next make six.
    EXPECT_EQ(multi->data, (std::vector<uint8_t>{0x61, 0, 0x62, 0, 0, 0}));
    // The second section spells its root and parents in lower case, yet it lands under the
    // SOFTWARE\A that already exists instead of starting a second branch.
    EXPECT_TRUE(hive.KeyExists("Software\\A\\b"));
    EXPECT_EQ(TextOf(hive.FindValue("SOFTWARE\\A\\B", "")), "");
    // The spelling first seen is kept.
    EXPECT_NE(hive.Serialize().find("[HKEY_CURRENT_USER\\SOFTWARE\\A\\B]"), std::string::npos);

    // Text with nothing in it counts as an empty hive, whereas text with a wrong first line is
    // refused in the next test.
    EXPECT_EQ(RegistryHive::Parse(RegistryRoot::CurrentUser, "").Serialize(),
              "Windows Registry Editor Version 5.00\r\n");
}

// Parsing is all or nothing: a faulty line makes the whole text fail with a RegistryError whose
// message begins with the line's number.
TEST(RegistryHiveTest, RejectsTextThatIsNotAHive) {
    const std::string header = "Windows Registry Editor Version 5.00\n";
    struct Case {
        std::string text;
        const char* line;
    };
    const Case cases[] = {
        {"REGEDIT4\n", "line 1"},
        {"\n" + header, "line 1"},
        {header + "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n", "line 2"},  // another root
        {header + "[HKEY_CURRENT_USERX]\n", "line 2"},
        {header + "\"A\"=dword:1\n", "line 2"},  // before any key
        {header + "[HKEY_CURRENT_USER\\A\n", "line 2"},
        {header + "[-HKEY_CURRENT_USER\\A]\n", "line 2"},
        {header + "[HKEY_CURRENT_USER\\A\\\\B]\n", "line 2"},
        {header + "[HKEY_CURRENT_USER\\A]\n\"B\"=-\n", "line 3"},
        {header + "[HKEY_CURRENT_USER\\A]\n\"B\"=dword:123456789\n", "line 3"},
        {header + "[HKEY_CURRENT_USER\\A]\n\"B\"=dword:xy\n", "line 3"},
        {header + "[HKEY_CURRENT_USER\\A]\n\"B\"=\"open\n", "line 3"},
        {header + "[HKEY_CURRENT_USER\\A]\n\"B\"=\"one\" \"two\"\n", "line 3"},
        {header + "[HKEY_CURRENT_USER\\A]\n\"B\"=hex:1,2\n", "line 3"},
        {header + "[HKEY_CURRENT_USER\\A]\n\"B\"=hex:01,\\\n", "line 3"},
        {header + "[HKEY_CURRENT_USER\\A]\n\"B\"\n", "line 3"},
        {header + "[HKEY_CURRENT_USER\\A]\nB=1\n", "line 3"},
    };
    for (const Case& c : cases) {
        try {
            RegistryHive::Parse(RegistryRoot::CurrentUser, c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const RegistryError& e) {
            // rfind with position 0 can match only at the start, so this asks whether the message
            // begins with the expected line number.
            EXPECT_EQ(std::string(e.what()).rfind(c.line, 0), 0u) << e.what() << " for " << c.text;
        }
    }
}

// CreateKey returns true only when the named key is new. Missing parents are made on the way, so
// A\B exists after the first call and creating a\b then returns false.
TEST(RegistryHiveTest, KeysAreCreatedWithParentsAndDeletedWithSubkeys) {
    RegistryHive hive(RegistryRoot::CurrentUser);
    EXPECT_TRUE(hive.CreateKey("A\\B\\C"));
    EXPECT_FALSE(hive.CreateKey("a\\b"));
    EXPECT_TRUE(hive.CreateKey("A\\BC"));
    // The empty path names the root of the hive, which exists without being created.
    EXPECT_TRUE(hive.KeyExists("A") && hive.KeyExists("A\\B") && hive.KeyExists(""));
    // A backslash at either end would leave a path part without a name, which is a caller's error
    // and throws instead of returning false.
    EXPECT_THROW(hive.CreateKey("\\A"), std::invalid_argument);
    EXPECT_THROW(hive.CreateKey("A\\"), std::invalid_argument);

    // Unlike CreateKey, SetValue does not make the key it is given: it returns false and the value
    // is not stored.
    EXPECT_FALSE(hive.SetValue("Missing", "x", RegistryValue::Dword(1)));
    EXPECT_TRUE(hive.SetValue("A\\B\\C", "x", RegistryValue::Dword(1)));
    EXPECT_TRUE(hive.DeleteKey("a\\b"));
    EXPECT_FALSE(hive.KeyExists("A\\B\\C"));
    EXPECT_EQ(hive.FindValue("A\\B\\C", "x"), nullptr);
    EXPECT_TRUE(hive.KeyExists("A\\BC"));  // a sibling sharing the prefix stays
    EXPECT_FALSE(hive.DeleteKey("A\\B"));
}

// The hive found by fuzzing: one key path of 1,500 levels. Its keys are found level by level,
// written back whole and read again the same.
TEST(RegistryHiveTest, DeepKeyPathReadsEveryLevel) {
    // Levels are numbered from 0, so the deepest key is a1499 and the name a1500 used further down
    // lies just below it.
    constexpr int kLevels = 1500;
    std::string path = "a0";
    for (int level = 1; level < kLevels; ++level) path += "\\a" + std::to_string(level);
    const std::string text = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\" + path +
                             "]\r\n\"Deep\"=dword:00000007\r\n";
    const RegistryHive hive = RegistryHive::Parse(RegistryRoot::CurrentUser, text);

    std::string upper = path;
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF, which a plain char can hold.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_NE(hive.FindValue(upper, "deep"), nullptr);
    EXPECT_EQ(*hive.FindValue(path, "Deep"), RegistryValue::Dword(7));
    std::string prefix = "a0";
    // The check comes before the prefix grows, so the loop covers a0 down to the path ending in
    // a1498. The full path is left out, because it holds the value Deep and its name list is not
    // empty.
    for (int level = 1; level < kLevels; ++level) {
        ASSERT_TRUE(hive.KeyExists(prefix)) << level;
        EXPECT_TRUE(hive.ValueNames(prefix).empty());
        prefix += "\\a" + std::to_string(level);
    }
    EXPECT_FALSE(hive.KeyExists(path + "\\a1500"));
    // a2 exists below a1 only. Finding it directly under a0 would mean that a level was skipped in
    // the lookup.
    EXPECT_FALSE(hive.KeyExists("a0\\a2"));

    const std::string written = hive.Serialize();
    // No key or value name here contains a bracket, so counting '[' counts the written sections:
    // 1,500 for 1,500 levels.
    EXPECT_EQ(std::count(written.begin(), written.end(), '['), kLevels);
    EXPECT_EQ(RegistryHive::Parse(RegistryRoot::CurrentUser, written).Serialize(), written);
}

// Covers what removal could upset: the order of the remaining values, lookups of values that stood
// behind the removed one, and keys created after others were deleted.
TEST(RegistryHiveTest, ValuesKeepTheirOrderAndDeletedKeysLeaveNothingBehind) {
    RegistryHive hive(RegistryRoot::CurrentUser);
    ASSERT_TRUE(hive.CreateKey("A\\B\\C"));
    for (const char* name : {"one", "two", "three", "four"})
        hive.SetValue("A\\B", name, RegistryValue::Dword(1));
    EXPECT_TRUE(hive.DeleteValue("a\\b", "TWO"));
    EXPECT_FALSE(hive.DeleteValue("A\\B", "two"));
    EXPECT_TRUE(hive.SetValue("A\\B", "THREE", RegistryValue::Dword(3)));  // keeps place and spelling
    EXPECT_TRUE(hive.SetValue("A\\B", "five", RegistryValue::Dword(5)));
    // "two" is gone, "three" kept its place and first spelling although it was set as "THREE", and
    // the new "five" went to the end.
    EXPECT_EQ(hive.ValueNames("A\\B"), (std::vector<std::string>{"one", "three", "four", "five"}));
    EXPECT_EQ(*hive.FindValue("A\\B", "three"), RegistryValue::Dword(3));
    // "four" stood behind the removed value, so this fails if lookups still use positions from
    // before the removal.
    EXPECT_EQ(*hive.FindValue("A\\B", "Four"), RegistryValue::Dword(1));

    ASSERT_TRUE(hive.SetValue("A\\B\\C", "x", RegistryValue::Dword(9)));
    ASSERT_TRUE(hive.DeleteKey("A\\B"));
    EXPECT_TRUE(hive.CreateKey("A\\D\\E"));  // may take the freed keys' places
    EXPECT_TRUE(hive.CreateKey("A\\B\\C"));
    EXPECT_TRUE(hive.ValueNames("A\\B").empty());
    EXPECT_EQ(hive.FindValue("A\\B\\C", "x"), nullptr);
    EXPECT_TRUE(hive.ValueNames("A\\D\\E").empty());
    // A\B was created again after A\D and still comes out first, so sections do not follow the
    // order of creation.
    EXPECT_EQ(hive.Serialize(),
              "Windows Registry Editor Version 5.00\r\n"
              "\r\n[HKEY_CURRENT_USER\\A]\r\n"
              "\r\n[HKEY_CURRENT_USER\\A\\B]\r\n"
              "\r\n[HKEY_CURRENT_USER\\A\\B\\C]\r\n"
              "\r\n[HKEY_CURRENT_USER\\A\\D]\r\n"
              "\r\n[HKEY_CURRENT_USER\\A\\D\\E]\r\n");
}

TEST(RegistryStoreTest, HiveLocationsFollowTheEnvironment) {
    TempFolder folder;
    HiveEnvironment environment;
    environment.userConfigFolder = folder.Path() / "config";
    environment.executableFolder = folder.Path() / "bin";
    environment.systemFolder = folder.Path() / "etc";

    EXPECT_EQ(HiveFilePath(RegistryRoot::CurrentUser, environment),
              folder.Path() / "config" / "lumivane" / "HKEY_CURRENT_USER.reg");
    EXPECT_EQ(HiveFilePath(RegistryRoot::ClassesRoot, environment),
              folder.Path() / "config" / "lumivane" / "HKEY_CLASSES_ROOT.reg");
    // The machine hive comes from the system folder only when a file is there.
    EXPECT_EQ(HiveFilePath(RegistryRoot::LocalMachine, environment),
              folder.Path() / "bin" / "HKEY_LOCAL_MACHINE.reg");
    fs::create_directories(folder.Path() / "etc");
    // An empty file is enough: the choice of location depends on the file being there, not on what
    // it holds.
    WriteFile(folder.Path() / "etc" / "HKEY_LOCAL_MACHINE.reg", "");
    EXPECT_EQ(HiveFilePath(RegistryRoot::LocalMachine, environment),
              folder.Path() / "etc" / "HKEY_LOCAL_MACHINE.reg");

    // An explicit registry folder wins over the other settings for both roots, even over the
    // machine file just written to etc, and no "lumivane" folder is added below it.
    environment.registryFolder = folder.Path() / "reg";
    EXPECT_EQ(HiveFilePath(RegistryRoot::LocalMachine, environment),
              folder.Path() / "reg" / "HKEY_LOCAL_MACHINE.reg");
    EXPECT_EQ(HiveFilePath(RegistryRoot::CurrentUser, environment),
              folder.Path() / "reg" / "HKEY_CURRENT_USER.reg");

    // With no folder to derive a path from, the call throws instead of returning a relative path.
    EXPECT_THROW(HiveFilePath(RegistryRoot::CurrentUser, HiveEnvironment{}), RegistryError);
    HiveEnvironment noExecutable;
    // A system folder without the hive file does not count, and there is no executable folder to
    // fall back on.
    noExecutable.systemFolder = folder.Path() / "nowhere";
    EXPECT_THROW(HiveFilePath(RegistryRoot::LocalMachine, noExecutable), RegistryError);
}

TEST(RegistryStoreTest, MissingFileIsAnEmptyHiveAndUpdateCreatesIt) {
    TempFolder folder;
    RegistryHiveFile file(RegistryRoot::CurrentUser, folder.Path() / "deep" / "HKEY_CURRENT_USER.reg");
    EXPECT_FALSE(file.Load().KeyExists("A"));

    // A callback that returns false means nothing changed, so Update returns false too and leaves
    // no hive file behind.
    EXPECT_FALSE(file.Update([](RegistryHive&) { return false; }));
    EXPECT_FALSE(fs::exists(file.Path()));

    // The folder "deep" was not created by the test, so Update has to make it before it can write.
    EXPECT_TRUE(file.Update([](RegistryHive& hive) { return hive.CreateKey("A"); }));
    EXPECT_TRUE(file.Load().KeyExists("A"));
    // After an update the folder may hold the hive and its lock file. Any other name would be a
    // leftover, such as a temporary file.
    for (const auto& entry : fs::directory_iterator(file.Path().parent_path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "HKEY_CURRENT_USER.reg" || name == "HKEY_CURRENT_USER.reg.lock") << name;
    }
}

TEST(RegistryStoreTest, DamagedHiveIsReportedAndLeftAlone) {
    TempFolder folder;
    const fs::path path = folder.Path() / "HKEY_CURRENT_USER.reg";
    const std::string damaged = "Windows Registry Editor Version 5.00\n\"orphan\"=dword:1\n";
    WriteFile(path, damaged);
    RegistryHiveFile file(RegistryRoot::CurrentUser, path);
    try {
        file.Load();
        ADD_FAILURE() << "damaged hive loaded";
    } catch (const RegistryError& e) {
        // The message has to name the file as well as the line, as the parser alone knows only the
        // line.
        EXPECT_NE(std::string(e.what()).find(path.string() + ": line 2"), std::string::npos) << e.what();
    }
    bool called = false;
    // The callback would return true and so ask for a write. It must not run, because writing a
    // hive built from unreadable text would destroy what the user could still repair by hand.
    EXPECT_THROW(file.Update([&](RegistryHive&) { return called = true; }), RegistryError);
    EXPECT_FALSE(called);
    EXPECT_EQ(ReadFile(path), damaged);

    // A folder in the file's place is an error, unlike a missing file, which loads as an empty
    // hive.
    fs::create_directory(folder.Path() / "HKEY_USERS.reg");
    EXPECT_THROW(RegistryHiveFile(RegistryRoot::Users, folder.Path() / "HKEY_USERS.reg").Load(),
                 RegistryError);
}

TEST(RegistryStoreTest, HiveThatIsAPipeFailsWithoutWaitingForAWriter) {
    TempFolder folder;
    const fs::path path = folder.Path() / "HKEY_CURRENT_USER.reg";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    RegistryHiveFile file(RegistryRoot::CurrentUser, path);
    // Opening a pipe for reading can block until a writer appears, so the load runs on its own
    // thread and this one can time out. A future from std::async waits for its task when
    // destroyed, so a blocked load has to be released before the test can end.
    auto load = std::async(std::launch::async, [&file] { file.Load(); });
    if (load.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Blocked in open, waiting for a writer: give it one so that the test can end.
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
        ADD_FAILURE() << "loading a pipe waited for a writer";
    }
    // get() rethrows on this thread what Load threw on the other.
    EXPECT_THROW(load.get(), RegistryError);
}

TEST(RegistryStoreTest, UpdateThroughALinkReplacesTheTargetAndKeepsTheLink) {
    TempFolder folder;
    fs::create_directories(folder.Path() / "real");
    const fs::path target = folder.Path() / "real" / "HKEY_CURRENT_USER.reg";
    const fs::path link = folder.Path() / "HKEY_CURRENT_USER.reg";
    WriteFile(target, "Windows Registry Editor Version 5.00\r\n");
    // Owner read and write is narrower than the mode new files usually get, so the last check
    // notices an update that replaces the file without carrying its mode over.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(target, link);

    RegistryHiveFile file(RegistryRoot::CurrentUser, link);
    ASSERT_TRUE(file.Update([](RegistryHive& hive) { return hive.CreateKey("A"); }));
    EXPECT_TRUE(fs::is_symlink(link));
    // Read through the target's own path, so the change must have reached the real file and not a
    // new one in the link's place.
    EXPECT_TRUE(RegistryHiveFile(RegistryRoot::CurrentUser, target).Load().KeyExists("A"));
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST(RegistryHiveTest, LongHexValueOverManyContinuationLinesReadsWhole) {
    // 2 MiB in lines of 25 bytes, as an export writes a large binary value. Its reading speed is
    // measured in bench/registry_hive.cpp.
    const std::string text = LongHexValueHive(2u << 20);
    const RegistryHive hive = RegistryHive::Parse(RegistryRoot::CurrentUser, text);
    const RegistryValue* blob = hive.FindValue("A", "Blob");
    ASSERT_NE(blob, nullptr);
    // 2u << 20 is 2,097,152 bytes. Comparing the whole vector catches a byte lost or doubled where
    // two lines join.
    EXPECT_EQ(blob->data, std::vector<uint8_t>(2u << 20, 0x5a));
}
