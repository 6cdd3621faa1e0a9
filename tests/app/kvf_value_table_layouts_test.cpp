// Value tables of KVF spectrum conditions laid out as a writer may lay them out: entries whose
// lengths leave room behind their values, and second tables of a kind (of which the first is
// read). `lumivane` reads each table as the type its type word names, says nothing, and writes
// what it writes for the same analysis without the room.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/app/kvf_conversion_support.h"
#include "tests/app/kvf_test_analyses.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace lumivane {
namespace test {
namespace {

namespace fs = std::filesystem;

class KvfValueTableLayouts : public ::testing::Test {
protected:
    KvfValueTableLayouts() {
        fs::create_directories(Registry());
        fs::create_directories(m_root.Path() / "scratch");
        // mzML names its terms from the ontologies an install points the registry at.
        std::ofstream(Registry() / "HKEY_LOCAL_MACHINE.reg", std::ios::binary)
            << "Windows Registry Editor Version 5.00\r\n\r\n"
               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Keltra Quorvine\\Lumivane\\CV]\r\n"
               "\"MS\"=\"/usr/share/openms/CV/psi-ms.obo\"\r\n"
               "\"UO\"=\"/usr/share/openms/CV/unit.obo\"\r\n";
        m_environment.Set("LUMIVANE_REGISTRY", Registry().string());
    }

    fs::path Registry() const { return m_root.Path() / "registry"; }

    /// The outputs of `layout` in mzXML, mzData and mzML, converted in one folder whatever the
    /// layout, without the input's SHA-1, the mzXML document's own and the completion time;
    /// each conversion says nothing.
    std::map<std::string, std::string> Converted(const KvfValueTableLayout& layout) {
        const fs::path folder = m_root.Path() / "layout.d";
        fs::remove_all(folder);
        fs::create_directories(folder);
        WriteKvfAnalysis(BuildKvfAnalysis(ValueTableAnalysis(layout)), folder);
        const std::string inputSha1 = Sha1Hex(ReadBytes(folder / "analysis.kvf"));
        std::map<std::string, std::string> outputs;
        for (const std::string format : {"mzXML", "mzData", "mzML"}) {
            const ProgramRun run = RunProgram(
                LumivaneExecutable(), {"convert", "-f", format, folder.string()}, m_root.Path() / "scratch");
            EXPECT_EQ(run.exitCode, 0) << format << ": " << run.err;
            EXPECT_EQ(run.err, "") << format;
            const std::string log = ReadBytes(folder / "Lumivane.log");
            EXPECT_EQ(log.find("WARNING"), std::string::npos) << format << ": " << log;
            std::string text = ReadBytes(folder / ("Sample." + format));
            for (std::size_t at = text.find(inputSha1); at != std::string::npos; at = text.find(inputSha1))
                text.erase(at, inputSha1.size());
            const std::size_t sha1 = text.find("<sha1>");
            if (format == "mzXML" && sha1 != std::string::npos) text.erase(sha1);
            // mzData and mzML say when they were written.
            for (const std::string completion : {"completionTime=\"", "\"completion time\" value=\""}) {
                const std::size_t time = text.find(completion);
                if (time == std::string::npos) continue;
                const std::size_t from = time + completion.size();
                text.erase(from, text.find('"', from) - from);
            }
            outputs[format] = text;
        }
        return outputs;
    }

private:
    TempFolder m_root;
    ScopedEnvironment m_environment;
};

// Typed integer, double and text entries and legacy text entries with room behind their values,
// single values and vectors: read as their tables' own types, nothing said, the outputs of the
// analysis without room. The one-value integer table padded to eight bytes is read as integers,
// not as the double its bytes could also be.
TEST_F(KvfValueTableLayouts, EntriesWithRoomToSpareReadAsTheirTypesSilently) {
    struct Row {
        const char* name;
        KvfValueTableLayout layout;
        KvfValueTableLayout unpadded;
    };
    const std::vector<Row> rows = {
        {"every entry grown to 16 bytes with zero bytes", {16, 0x00, false}, {}},
        {"every entry grown to 8 bytes, numbers with 0xcd behind them", {8, 0xcd, false}, {}},
        {"room to spare: every entry grown to 24 bytes", {24, 0xcd, false}, {}},
        {"a one-value integer table padded to 8 bytes, no double table", {8, 0x00, true}, {0, 0, true}},
        {"a second table of each kind, its entries with room to spare", {0, 0, false, true}, {}},
    };
    std::map<bool, std::map<std::string, std::string>> reference;
    for (const bool lone : {false, true}) reference[lone] = Converted({0, 0, lone});
    // The collision energies are read from the double tables.
    EXPECT_NE(reference[false]["mzXML"].find("collisionEnergy=\"35\""), std::string::npos);
    EXPECT_NE(reference[false]["mzXML"].find("collisionEnergy=\"20\""), std::string::npos);
    EXPECT_NE(reference[false]["mzML"].find("value=\"20.000000\""), std::string::npos);
    EXPECT_NE(reference[true]["mzData"].find("value=\"35\""), std::string::npos);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto outputs = Converted(row.layout);
        for (const auto& [format, text] : reference[row.unpadded.loneIntTable])
            EXPECT_EQ(outputs.at(format), text) << format;
    }
}

}  // namespace
}  // namespace test
}  // namespace lumivane
