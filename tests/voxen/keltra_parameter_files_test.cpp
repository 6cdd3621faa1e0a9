/*
 * Checks the text files that CKeltraPar::Savepar writes from a parameter table: their exact bytes,
 * the choice of parameters by group text, and what is left on disk when writing fails. Savepar
 * returns the number of parameters written or -1, and its last argument asks for a second,
 * identical file whose name has an s added. The fixture gives a test its own folder, table copy
 * and parameter set, so values set with setPar go into the next file saved. The round trip reads
 * files back with CVoxenUtil::ReadParameterFile and compares them with the table.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "backends/voxen/frontend/voxen_util.h"
#include "backends/voxen/writer/keltra_par.h"
#include "backends/voxen/writer/keltra_parameter_table.h"
#include "tests/support/scoped_file_size_limit.h"
#include "tests/support/temp_folder.h"

using namespace QORV::OMRA::VOXEN;
using lumivane::test::ScopedFileSizeLimit;
using lumivane::test::TempFolder;
namespace fs = std::filesystem;

namespace {

// Compared byte for byte with the start of the files, so spacing and line ends count. The header
// is the same for the acquisition and processing files and is written even when no parameter is
// selected.
const std::string kHeader =
    "##TITLE=  VOXEN Parameter file\r\n"
    "##JCAMPDX=  5.0\r\n"
    "##DATATYPE=  CONTINUOUS MASS SPECTRUM\r\n"
    "##ORIGIN=  VOXEN, Keltra-Quorvinis (USA) and Keltra-Quorvine (GER)\r\n"
    "##OWNER=  TOF User\r\n"
    "##SPECTROMETER/DATASYSTEM=  Keltra Pilx Series\r\n"
    "##.SPECTROMETER TYPE=  TOF\r\n"
    "##.INLET=  DIRECT\r\n"
    "##.IONIZATION MODE=  LD+\r\n";
const std::string kEnd = "##END=\r\n\r\n";

// Binary mode keeps CR LF pairs as they are on disk. A file that can't be opened gives an empty
// string, not an error.
std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

class KeltraParameterFilesTest : public ::testing::Test {
protected:
    // The set works on the bytes of m_table, which is declared before it and so is destroyed after
    // it.
    KeltraParameterFilesTest() : m_table(KeltraParameterTable::Copy()) {
        m_par.SetTable(m_table.data(), m_table.size());
    }

    std::string Path(const char* name) const { return (m_folder.Path() / name).string(); }

    /// The names of the parameters whose groups meet `mask`.
    std::set<std::string> NamesIn(std::uint32_t mask) const {
        // Reads the records directly instead of asking CKeltraPar, so the expected names don't
        // depend on the code under test. A record of the fixed section has 32 bytes, with the name
        // at its start and the group flags at byte 12. Arrays have a record here too, which is why
        // this one section is enough.
        std::set<std::string> names;
        for (std::size_t at = 0; at < KeltraParameterTable::kVariableSectionOffset; at += 32) {
            std::uint32_t flags = 0;
            std::memcpy(&flags, &m_table[at + 12], 4);
            if ((flags & mask) != 0) names.insert(reinterpret_cast<const char*>(&m_table[at]));
        }
        return names;
    }

    std::string Text(const CKeltraParDef& def, int index) {
        char buffer[CKeltraPar::kValueTextBytes];
        // The index must lie inside the parameter: getEnuName returns null for one outside it, and
        // a std::string can't be built from null.
        return m_par.getEnuName(def, index, buffer, sizeof buffer);
    }

    TempFolder m_folder;
    std::vector<std::uint8_t> m_table;
    CKeltraPar m_par;
};

TEST_F(KeltraParameterFilesTest, WritesHeaderEntriesAndEndWithCrLf) {
    // 240 counts parameters, not lines: an array such as IN takes several lines but is one entry.
    ASSERT_EQ(m_par.Savepar(Path("acqu").c_str(), "$ACQU", true), 240);
    const std::string acqu = Bytes(Path("acqu"));
    EXPECT_EQ(Bytes(Path("acqus")), acqu);

    EXPECT_EQ(acqu.compare(0, kHeader.size(), kHeader), 0) << acqu.substr(0, 600);
    ASSERT_GE(acqu.size(), kEnd.size());
    EXPECT_EQ(acqu.substr(acqu.size() - kEnd.size()), kEnd);
    // CR and LF may appear only as a pair. The initial texts hold no line breaks, so a lone one
    // could come only from the writer.
    for (std::size_t i = 0; i < acqu.size(); ++i) {
        if (acqu[i] == '\n') {
            ASSERT_TRUE(i > 0 && acqu[i - 1] == '\r') << "bare line feed at " << i;
        }
        if (acqu[i] == '\r') {
            ASSERT_TRUE(i + 1 < acqu.size() && acqu[i + 1] == '\n') << "bare CR at " << i;
        }
    }

    EXPECT_NE(acqu.find("\r\n##$TD= 8192 \r\n"), std::string::npos);
    EXPECT_NE(acqu.find("\r\n##$FASTON= no \r\n"), std::string::npos);
    EXPECT_NE(acqu.find("\r\n##$ID_raw= <> \r\n"), std::string::npos);
    EXPECT_NE(acqu.find("\r\n##$XACQVS= <3.0> \r\n"), std::string::npos);
    // IN has 32 values, which make 4 lines of 8. Each value is followed by a space, the last one
    // on a line included.
    EXPECT_NE(acqu.find("\r\n##$IN= (0..31) \r\n" + Repeat(Repeat("0.001 ", 8) + "\r\n", 4) + "##$"),
              std::string::npos);
    // Scalars first, then arrays and texts, each in name order.
    EXPECT_LT(acqu.find("##$AQ_mod="), acqu.find("##$TD="));
    // YMIN_a is a scalar and ACQMETH is not, so it comes first although it is later in the
    // alphabet.
    EXPECT_LT(acqu.find("##$YMIN_a="), acqu.find("##$ACQMETH="));
    EXPECT_EQ(acqu.find("##$SI="), std::string::npos) << "a processing parameter";
    EXPECT_EQ(acqu.find("##$BufType="), std::string::npos) << "written to neither file";

    ASSERT_EQ(m_par.setPar(0, "FASTON", "yes", 0), 0);
    // Without the s file only acqu is rewritten. The acqus of the first call stays, still with
    // FASTON at no.
    ASSERT_EQ(m_par.Savepar(Path("acqu").c_str(), "$ACQU", false), 240);
    EXPECT_NE(Bytes(Path("acqu")).find("\r\n##$FASTON= yes \r\n"), std::string::npos);
    EXPECT_EQ(Bytes(Path("acqus")), acqu) << "written only with the s file asked for";
}

TEST_F(KeltraParameterFilesTest, BreaksArraysAfterEveryEighthValueWhileTwoRemain) {
    ASSERT_EQ(m_par.Savepar(Path("proc").c_str(), "$PROC", true), 175);
    const std::string proc = Bytes(Path("proc"));
    EXPECT_EQ(Bytes(Path("procs")), proc);
    // PSDOCP has 9 values. After the eighth only one remains, so no break is made and all 9 stay
    // on one line. PSDSPC has 10, so two remain after the eighth and they move to a second line.
    EXPECT_NE(proc.find("\r\n##$PSDOCP= (0..8) \r\n" + Repeat("0 ", 9) + "\r\n##$"), std::string::npos);
    EXPECT_NE(proc.find("\r\n##$PSDSPC= (0..9) \r\n" + Repeat("0 ", 8) + "\r\n0 0 \r\n##$"),
              std::string::npos);
    EXPECT_NE(proc.find("\r\n##$WEND= (0..3) \r\n30000 30000 30000 30000 \r\n##$"), std::string::npos);
    EXPECT_NE(proc.find("\r\n##$Acquver= <5.1.15> \r\n"), std::string::npos);
}

TEST_F(KeltraParameterFilesTest, GroupTextSelectsTheParameters) {
    // The group text must match exactly, with its dollar sign and in capitals. Any other text, an
    // empty one or null selects no parameters, but this is no error: the result is 0, not -1.
    const struct {
        const char* group;
        int count;
    } cases[] = {
        {"$ACQU", 240}, {"$PROC", 175}, {"$ALL", 381}, {"$CURD", 10}, {"$DISPL", 9},
        {"$SETUP", 2},  {"$OUTD", 1},   {"$PLOT", 0},  {"$MISC", 0},  {"ACQU", 0},
        {"$acqu", 0},   {"", 0},        {nullptr, 0},
    };
    for (const auto& c : cases) {
        const std::string label = c.group != nullptr ? c.group : "(null)";
        ASSERT_EQ(m_par.Savepar(Path("acqu").c_str(), c.group, false), c.count) << label;
        if (c.count == 0) {
            // Earlier rows left a long file under the same name, so this also shows that the old
            // content is replaced in full.
            EXPECT_EQ(Bytes(Path("acqu")), kHeader + kEnd) << label;
        }
    }
}

/// What the writer stores, the reader gives back: every parameter of each file, with its value.
TEST_F(KeltraParameterFilesTest, ReaderGetsEveryValueBack) {
    // Picks values that could be lost on the way: a negative exponent, a huge double in the last
    // element, brackets, a slash and backslashes within texts, and a line feed that spreads one
    // text over two lines.
    const struct {
        const char* name;
        const char* text;
        int index;
    } values[] = {
        {"TD", "16K", 0},
        {"DW", "1.00001", 0},
        {"ML1", "123456.789012345", 0},
        {"NC", "-4", 0},
        {"BYTORDA", "1", 0},
        {"POLARI", "1", 0},
        {"FASTON", "yes", 0},
        {"IN", "-1.5e-7", 9},
        {"HPCal", "3.25", 2},
        {"QS", "0.1", 7},
        {"SMPNAM", "sample 1 / run <2>", 0},
        {"NRXCal", "first line\nsecond line", 0},
        {"PATH", "D:\\data\\run 1\\1\\1SRef", 0},
        {"ID", "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}", 0},
        {"PSDSPC", "1e300", 9},
    };
    for (const auto& v : values) ASSERT_EQ(m_par.setPar(0, v.name, v.text, v.index), 0) << v.name;

    for (const auto& file :
         {std::make_pair("acqus", kKeltraGroupAcqu), std::make_pair("procs", kKeltraGroupProc)}) {
        const std::string target = Path(file.first);
        // Savepar adds the s itself, so the last character is taken off: for acqus it gets acqu
        // and writes both. The reader is then given the s file.
        ASSERT_GT(m_par.Savepar(target.substr(0, target.size() - 1).c_str(),
                                file.second == kKeltraGroupAcqu ? "$ACQU" : "$PROC", true),
                  0);
        VoxenParameterMap map;
        ASSERT_TRUE(CVoxenUtil::ReadParameterFile(map, target));

        std::set<std::string> keys;
        for (const auto& entry : map) keys.insert(std::string(entry.first));
        // Comparing whole sets finds a parameter that is missing as well as one that doesn't
        // belong to the group.
        EXPECT_EQ(keys, NamesIn(file.second)) << file.first;

        for (const auto& entry : map) {
            SCOPED_TRACE(entry.first);
            const CKeltraParDef def = m_par.GetParDef(std::string(entry.first).c_str());
            ASSERT_TRUE(def);
            if (!def.IsArray() || def.Type() == KeltraValueType::Character) {
                // The reader keeps the space after the equals sign and the one behind the value,
                // but not the line end.
                EXPECT_EQ(entry.second, " " + Text(def, 0) + " ");
                continue;
            }
            // Splitting at white space makes the line breaks inside an array irrelevant. The first
            // token is the index range, for IN (0..31), and the elements follow.
            std::istringstream elements{std::string(entry.second)};
            std::string range;
            elements >> range;
            EXPECT_EQ(range, "(0.." + std::to_string(def.ElementCount() - 1) + ")");
            for (int i = 0; i < def.ElementCount(); ++i) {
                std::string value;
                elements >> value;
                EXPECT_EQ(value, Text(def, i)) << "element " << i;
            }
            std::string rest;
            // A further token would mean that more values were written than the range announces.
            EXPECT_FALSE(elements >> rest) << rest;
        }
    }
    VoxenParameterMap map;
    ASSERT_TRUE(CVoxenUtil::ReadParameterFile(map, Path("acqus")));
    // Literal texts, because the loop above compares with getEnuName and would miss an error that
    // changes the stored value itself: 16K must have become 16384.
    EXPECT_EQ(map.at("TD"), " 16384 ");
    EXPECT_EQ(map.at("DW"), " 1.00001 ");
    EXPECT_EQ(map.at("NRXCal"), " <first line\nsecond line> ");
}

TEST_F(KeltraParameterFilesTest, MissingFolderGivesMessageAndNoFile) {
    const std::string path = (m_folder.Path() / "missing" / "acqu").string();
    testing::internal::CaptureStderr();
    // Both files are asked for but just one message is expected: after the first file fails, the
    // second isn't tried.
    EXPECT_EQ(m_par.Savepar(path.c_str(), "$ACQU", true), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "CKeltraPar::Savepar(): Can't create file " + path + "\n");
    EXPECT_FALSE(fs::exists(m_folder.Path() / "missing"));
}

TEST_F(KeltraParameterFilesTest, SecondFileFailingLeavesTheFirstComplete) {
    // A folder with the name of the second file makes that file impossible to create, while acqu
    // can still be written.
    fs::create_directory(m_folder.Path() / "acqus");
    testing::internal::CaptureStderr();
    // The result is -1 although acqu was written, so a caller can't take -1 to mean that nothing
    // changed on disk.
    EXPECT_EQ(m_par.Savepar(Path("acqu").c_str(), "$ACQU", true), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "CKeltraPar::Savepar(): Can't create file " + Path("acqus") + "\n");
    const std::string acqu = Bytes(Path("acqu"));
    EXPECT_EQ(acqu.compare(0, kHeader.size(), kHeader), 0);
    EXPECT_EQ(acqu.substr(acqu.size() - kEnd.size()), kEnd);
    EXPECT_TRUE(fs::is_directory(m_folder.Path() / "acqus"));
}

TEST_F(KeltraParameterFilesTest, RefusedWriteKeepsTheOldFile) {
    { std::ofstream(Path("acqu"), std::ios::binary) << "old content"; }
    int result = 0;
    std::string message;
    {
        // With 240 entries the file needs well over 1024 bytes, so writing fails partway and not
        // on opening. The inner block keeps the limit to the call itself; result and message are
        // carried out of it for the checks.
        ScopedFileSizeLimit limit(1024);
        ASSERT_TRUE(limit.Applied());
        testing::internal::CaptureStderr();
        result = m_par.Savepar(Path("acqu").c_str(), "$ACQU", true);
        message = testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(message, "CKeltraPar::Savepar(): Can't create file " + Path("acqu") + "\n");
    // The old text must survive a write that broke off, so acqu may not be emptied or overwritten
    // before the new content is complete.
    EXPECT_EQ(Bytes(Path("acqu")), "old content");
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(m_folder.Path()))
        entries.push_back(entry.path().filename());
    EXPECT_EQ(entries, std::vector<std::string>{"acqu"}) << "no temporary file and no acqus left";
}

}  // namespace
