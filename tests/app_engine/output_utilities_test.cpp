#include "app/engine/output_utilities.h"

#include <cryptopp/sha.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <locale>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/engine/export_job.h"
#include "app/engine/xml_stream_writer.h"
#include "tests/app_engine/engine_test_support.h"

namespace lumivane {
namespace test {
namespace {

using QORV::LMV::ConversionContext;
using QORV::LMV::MZXMLException;

std::string Sha1Hex(const std::string& bytes) {
    unsigned char digest[CryptoPP::SHA1::DIGESTSIZE];
    CryptoPP::SHA1().CalculateDigest(digest, reinterpret_cast<const CryptoPP::byte*>(bytes.data()),
                                     bytes.size());
    return QORV::LMV::Sha1ToHex(digest);
}

/// A decimal comma for the C++ global locale.
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

TEST(FormatFixed, IgnoresTheGlobalLocale) {
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    const std::string cLocale = std::setlocale(LC_NUMERIC, nullptr);
    // Where the system has a comma locale, the C library's numbers use it too.
    const bool commaC = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    EXPECT_EQ(QORV::LMV::FormatFixed(1.5), "1.50000000");
    EXPECT_EQ(QORV::LMV::FormatFixed(-1e-9), "-0.00000000");
    EXPECT_EQ(QORV::LMV::FormatFixed(123456.123456789), "123456.12345679");
    EXPECT_EQ(QORV::LMV::FormatDuration(61.25), "PT61.25000000S");
    if (commaC) std::setlocale(LC_NUMERIC, cLocale.c_str());
    std::locale::global(previous);
}

TEST(PathToFileUri, EscapesAllButTheUnreservedCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\My Data\\\xC3\xBC.d", "C:/My%20Data/%c3%bc.d"},
        {"/data/100%.d", "/data/100%25.d"},
        {"/a-b_c.d!~*'()/x", "/a-b_c.d!~*'()/x"},
        {"/m\xF0\x9F\x98\x80.d", "/m%f0%9f%98%80.d"},  // U+1F600 as its four UTF-8 bytes
        {"/q?#&=+", "/q%3f%23%26%3d%2b"},
    };
    for (const auto& [path, uri] : cases) EXPECT_EQ(QORV::LMV::PathToFileUri(path), uri) << path;
}

TEST(OutputUtilities, SmallFormatters) {
    unsigned char digest[20];
    for (int i = 0; i < 20; ++i) digest[i] = static_cast<unsigned char>(i * 13);
    EXPECT_EQ(QORV::LMV::Sha1ToHex(digest), "000d1a2734414e5b6875828f9ca9b6c3d0ddeaf7");
    EXPECT_EQ(QORV::LMV::JoinWithSpace("John", "Doe"), "John Doe");
}

TEST(OutputUtilities, ProgressEveryHundredSpectra) {
    auto log = std::make_shared<RecordingLog>();
    for (int32_t n = 0; n <= 250; ++n) QORV::LMV::LogSpectrumProgress(log, n, 250);
    ASSERT_EQ(log->lines.size(), 3u);
    EXPECT_EQ(log->lines[0].second, " Spectrum 1 - 100");
    EXPECT_EQ(log->lines[1].second, " Spectrum 101 - 200");
    EXPECT_EQ(log->lines[2].second, " Spectrum 201 - 250");
}

// The sums say "finite" only when every value counted is; a value that is not finite is found in
// either array, at an even or odd place and as the last, unpaired value of an odd count; values
// beyond the count are not looked at. Finite values whose sum is beyond a double are not told
// finite: the writers then look at each point.
TEST(OutputUtilities, SumsAreFiniteOnlyWhenEveryValueIs) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<double> masses;
        std::vector<double> intensities;
        std::size_t count;
        bool finite;
    };
    const std::vector<Case> cases = {
        {"none", {}, {}, 0, true},
        {"finite, odd count", {100.0, 101.0, 102.0}, {-1.0, 0.0, 1e300}, 3, true},
        {"m/z infinity at an even place", {kInf, 101.0, 102.0}, {1.0, 2.0, 3.0}, 3, false},
        {"intensity NaN at an odd place", {100.0, 101.0}, {1.0, kNaN}, 2, false},
        {"last unpaired value", {100.0, 101.0, 102.0}, {1.0, 2.0, -kInf}, 3, false},
        {"infinity and -infinity", {kInf, -kInf}, {1.0, 2.0}, 2, false},
        {"beyond the count", {100.0, kNaN}, {1.0, kInf}, 1, true},
        {"finite, sum beyond a double", {100.0, 101.0}, {1.7e308, 1.7e308}, 2, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QORV::LMV::SumsAreFinite(c.masses.data(), c.intensities.data(), c.count), c.finite)
            << c.name;
}

using OutputFile = EngineFixture;

TEST_F(OutputFile, WritesLinesAndElementsThenCommits) {
    const std::filesystem::path output = Root() / "out.mzXML";
    ConversionContext context;
    QORV::LMV::COutputFile& file = context.Output();
    file.Open(output.string());
    EXPECT_FALSE(std::filesystem::exists(output));  // still under its temporary name
    QORV::LMV::WriteLine(file, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
    QORV::LMV::CXmlStreamWriter xml(file);
    xml.StartElement("scan");
    xml.Attribute("num", int64_t{1});
    xml.Attribute("name", "M\xC3\xBCller \xF0\x9F\x98\x80");
    xml.EndStartTag();
    xml.StartElement("peaks");
    xml.EndStartTagInline();
    xml.RawText("QsgAAEAAAAA=");
    xml.EndElement("peaks");
    xml.StartElement("a");
    xml.EndElement();
    xml.StartElement("list");
    xml.StartElement("item");
    xml.Attribute("v", "\"\t");
    xml.EndElement();
    xml.EndElement("list");
    xml.EndElement("scan");
    xml.Element("b", "x<y");
    xml.Element("c", "");
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
        "<scan num=\"1\" name=\"M&#252;ller &#128512;\">\r\n"
        "<peaks>QsgAAEAAAAA=</peaks>\r\n"
        "<a/>\r\n"
        "<list>\r\n"
        "<item v=\"&quot;&#9;\"/>\r\n"
        "</list>\r\n"
        "</scan>\r\n"
        "<b>x&lt;y</b>\r\n"
        "<c/>\r\n";
    // The element lines wait in the writer's buffer; Tell counts them.
    EXPECT_EQ(xml.Tell(), expected.size());
    EXPECT_EQ(file.WriteCount(), 1u);
    xml.Flush();
    EXPECT_EQ(file.WriteCount(), 2u);
    EXPECT_EQ(file.Tell(), expected.size());
    // Tags that would cross are a fault of the writer, not a document.
    xml.StartElement("d");
    EXPECT_THROW(xml.EndElement("e"), std::logic_error);
    file.Commit();
    EXPECT_EQ(ReadWholeFile(output), expected);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Root()), {}), 3);  // registry, run1.d, output
}

// The buffer goes to the file once it holds 64 KiB; a large text goes out in one write of its
// own; the running SHA-1 covers the buffered bytes.
TEST_F(OutputFile, StreamWriterWritesInBlocksAndKeepsTheHash) {
    ConversionContext context;
    QORV::LMV::COutputFile& file = context.Output();
    file.Open((Root() / "out.mzXML").string(), true);
    QORV::LMV::CXmlStreamWriter xml(file);
    const std::string line(100, 'a');
    std::string written;
    xml.StartElement("mzXML");
    xml.EndStartTag();
    written += "<mzXML>\r\n";
    while (written.size() < QORV::LMV::CXmlStreamWriter::kBufferBytes) {
        xml.Element("x", line);
        written += "<x>" + line + "</x>\r\n";
    }
    EXPECT_EQ(file.WriteCount(), 1u);
    EXPECT_GE(file.Tell(), QORV::LMV::CXmlStreamWriter::kBufferBytes);
    EXPECT_EQ(xml.Tell(), written.size());
    const std::string large(3 * QORV::LMV::CXmlStreamWriter::kBufferBytes, 'Q');
    xml.StartElement("peaks");
    xml.EndStartTagInline();
    xml.RawText(large);
    written += "<peaks>" + large;
    EXPECT_EQ(file.WriteCount(), 3u);  // what was buffered, then the text itself
    EXPECT_EQ(xml.Sha1SoFar(), Sha1Hex(written));
    xml.EndElement("peaks");
    xml.EndElement("mzXML");
    xml.Flush();
    file.Commit();
    EXPECT_EQ(ReadWholeFile(Root() / "out.mzXML"), written + "</peaks>\r\n</mzXML>\r\n");
}

// The reason says what the system said of the output's folder; a missing folder says so.
TEST_F(OutputFile, OpenFailureRaisesTwo) {
    std::ofstream(Root() / "file") << "x";
    const struct Case {
        std::string output;
        std::string reason;
    } cases[] = {
        {(Root() / "missing" / "out.mzXML").string(), "no such folder"},
        {(Root() / "file" / "out.mzXML").string(), "Not a directory"},
    };
    for (const Case& c : cases) {
        auto log = std::make_shared<RecordingLog>();
        ConversionContext context(log);
        try {
            context.Output().Open(c.output);
            FAIL() << "no exception";
        } catch (const MZXMLException& e) {
            EXPECT_EQ(e.GetErrorId(), 2);
            EXPECT_EQ(e.what(), c.output);
            EXPECT_EQ(e.GetReason(), "could not open output file " + c.output + ": " + c.reason);
        }
        ASSERT_EQ(log->lines.size(), 1u);
        EXPECT_EQ(log->lines[0].second, "ERROR: could not open output file " + c.output);
    }
}

// A full disk: the write fails with what the system says of it, and nothing is left behind.
TEST_F(OutputFile, WriteToAFullDiskRaisesNineWithTheSystemsReason) {
    ConversionContext context(std::make_shared<RecordingLog>());
    QORV::LMV::COutputFile& file = context.Output();
    const std::filesystem::path output = Root() / "out.mzML";
    file.Open(output.string());
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    ASSERT_EQ(::dup3(full, file.GetDescriptor(), O_CLOEXEC), file.GetDescriptor());
    ::close(full);
    try {
        QORV::LMV::WriteLine(file, "<mzML>");
        FAIL() << "no exception";
    } catch (const MZXMLException& e) {
        EXPECT_EQ(e.GetErrorId(), 9);
        EXPECT_EQ(e.GetReason(),
                  "could not write output file " + output.string() + ": No space left on device");
    }
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(output));
}

// A write that the system refuses (here: beyond the file-size limit) ends the conversion with
// id 9 and leaves no partial output, neither under the final nor under the temporary name.
TEST_F(OutputFile, FailedWriteRaisesNineAndLeavesNoFile) {
    auto log = std::make_shared<RecordingLog>();
    ConversionContext context(log);
    QORV::LMV::COutputFile& file = context.Output();
    const std::filesystem::path output = Root() / "out.mzData";
    file.Open(output.string());
    ASSERT_TRUE(file.IsOpen());

    struct sigaction ignore {};
    struct sigaction previousAction {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previousAction), 0);
    struct rlimit previousLimit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previousLimit), 0);
    struct rlimit limit = previousLimit;
    limit.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    int32_t errorId = 0;
    try {
        QORV::LMV::WriteLine(file, std::string(1000, 'x'));
        QORV::LMV::WriteText(file, std::string(10000, 'y'));
    } catch (const MZXMLException& e) {
        errorId = e.GetErrorId();
        EXPECT_EQ(e.what(), output.string());
        EXPECT_EQ(e.GetReason(), "could not write output file " + output.string() + ": File too large");
    }
    ::setrlimit(RLIMIT_FSIZE, &previousLimit);
    ::sigaction(SIGXFSZ, &previousAction, nullptr);

    EXPECT_EQ(errorId, 9);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(output));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Root()), {}), 2);  // registry, run1.d
    ASSERT_EQ(log->lines.size(), 1u);
    EXPECT_EQ(log->lines[0].second.rfind("ERROR: could not write output file " + output.string() + ": ", 0),
              0u);
    // Writing on after the failure is refused the same way.
    EXPECT_THROW(QORV::LMV::WriteLine(file, "more"), MZXMLException);
}

TEST_F(OutputFile, CountSpectraCountsTheRecords) {
    FakeAnalysisDescription analysis;
    FakeCatalogue::Add(AnalysisFile(), analysis);
    QORV::LMV::CExportJob job(AnalysisFile().string(), SettingsFor(0), nullptr);
    job.records.resize(3);
    EXPECT_EQ(QORV::LMV::CountSpectra(job), 3);
}

}  // namespace
}  // namespace test
}  // namespace lumivane
