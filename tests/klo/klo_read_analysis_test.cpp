// The KLO opener and the analysis reader over analyses written by the KLO analysis builder.

#include "backends/klo/frontend/klo_read_analysis.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "backends/klo/frontend/klo_exception.h"
#include "backends/klo/frontend/klo_opener.h"
#include "backends/klo/tarnex/function_proxy.h"
#include "backends/klo/tarnex/kps_exception.h"
#include "backends/klo/tarnex/tarnex.h"
#include "foundation/gvl/src/generic/gvl_error_codes.h"
#include "foundation/gvl/src/generic/gvl_exception.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "tests/klo/tarnex_test_support.h"
#include "tests/support/klo_analysis_builder.h"
#include "tests/support/temp_folder.h"

namespace {

using QORV::OMRA::COMRABaseException;
using QORV::OMRA::COMRAContentException;
using QORV::OMRA::COMRAFileException;
using QORV::OMRA::COMRAGvlException;
using QORV::OMRA::KLO::CKloReadAnalysis;
using QORV::OMRA::KLO::KloSpectrumSummary;
using QORV::OMRA::KLO::OpenKloAnalysis;
using namespace lumivane::test;

namespace fs = std::filesystem;
using Analysis = std::shared_ptr<const QORV::OMRA::READ::IAcquiredData>;

/// The code of the data-access exception an action raised, its kind and its message; code -1
/// when it raised none.
struct Failure {
    int32_t code = -1;
    std::string kind;
    std::string message;
};

// Handlers are tried in order, so the three specific kinds stand before COMRABaseException, which
// takes what is left of the data-access errors. An exception of another type is not caught here:
// it leaves the action untranslated and fails the test that called it.
Failure FailureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const COMRAFileException& e) {
        return {e.GetErrorCode(), "file", e.GetMessage()};
    } catch (const COMRAContentException& e) {
        return {e.GetErrorCode(), "content", e.GetMessage()};
    } catch (const COMRAGvlException& e) {
        return {e.GetErrorCode(), "gvl", e.GetMessage()};
    } catch (const COMRABaseException& e) {
        return {e.GetErrorCode(), "base", e.GetMessage()};
    }
    return {};
}

// The time stamp keeps the low 32 bits of the ticks, while `ticks` holds them in full. For
// 0x100000000 ticks the stamp is 0, which lets a test tell which of the two a retention time was
// computed from.
KloSpectrumDescription Spectrum(uint32_t number, uint64_t ticks) {
    KloSpectrumDescription s;
    s.number = number;
    s.timeStamp = static_cast<uint32_t>(ticks);
    s.ticks = ticks;
    // Each field gets a value of its own, so a reader that mixes up two fields is noticed. All of
    // them are exact as float, so comparing them as double needs no tolerance.
    s.value1 = 1.5f;
    s.low = 100.0f;
    s.high = 2000.0f;
    s.value5 = 5.0f;
    s.value6 = 6.0f;
    s.value7 = 7.0f;
    s.auxiliary = 77;
    return s;
}

// Copies the values in the byte order of the machine, four bytes each: two values give 8 bytes.
// The check for an empty list keeps memcpy from being handed the null pointers an empty vector may
// return.
std::vector<uint8_t> FloatBytes(const std::vector<float>& values) {
    std::vector<uint8_t> bytes(values.size() * 4);
    if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

class KloReadAnalysis : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so the registration is repeated within one process.
    // The test that opens through IAcquiredData::Open depends on it; the others call
    // OpenKloAnalysis directly.
    void SetUp() override { QORV::OMRA::RegisterKloOpener(); }

    /// Writes the analysis into a new folder "run<n>.d" and returns the folder.
    fs::path Write(const KloAnalysisDescription& d, const std::string& fileName = "analysis.klo") {
        // GoogleTest builds a new fixture for each test, so the count starts at 0 every time: the
        // first folder is run0.d, the second run1.d. The test of the meta information expects
        // these names, so an added call of Write ahead of its checks would shift them.
        const fs::path folder = m_temp.Path() / ("run" + std::to_string(m_count++) + ".d");
        WriteKloAnalysis(BuildKloAnalysis(d), folder, fileName);
        return folder;
    }

    // The result shares ownership with the analysis passed in. It is null when the analysis is
    // null or of another class, and most callers dereference it at once, so a wrong class shows up
    // as a crash except where a test checks for null first.
    static std::shared_ptr<const CKloReadAnalysis> Reader(const Analysis& analysis) {
        return std::dynamic_pointer_cast<const CKloReadAnalysis>(analysis);
    }

    /// Writes `image` into the folder `name` with its file cut to the first `length` bytes;
    /// returns the folder.
    fs::path WriteCut(const TarnexImage& image, const std::string& name, std::size_t length) {
        const fs::path folder = m_temp.Path() / name;
        // The whole image is written first so that the folder exists; the next write then replaces
        // the file with the cut bytes.
        WriteKloAnalysis(image, folder);
        WriteBytes(folder / "analysis.klo", image.Truncated(length));
        return folder;
    }

    // Returns a copy. The analysis and its reader are temporaries that end with this statement, so
    // the list handed back depends on neither, and the file is free to be rewritten afterwards.
    static std::vector<KloSpectrumSummary> List(const fs::path& folder) {
        return *Reader(OpenKloAnalysis(folder.string()))->SpectrumList();
    }

    TempFolder m_temp;
    int m_count = 0;
};

TEST_F(KloReadAnalysis, OpensTheFolderItsFileAndAnUpperCaseName) {
    KloAnalysisDescription d;
    d.spectra = {Spectrum(1, 100), Spectrum(2, 200)};
    const fs::path folder = Write(d);
    const fs::path upper = Write(d, "ANALYSIS.KLO");
    // Five ways to name an analysis: the folder with and without a trailing slash, the file
    // itself, a folder whose file has an upper-case name, and that file. Each has to lead to the
    // same content.
    for (const std::string& path :
         {folder.string(), folder.string() + "/", (folder / "analysis.klo").string(), upper.string(),
          (upper / "ANALYSIS.KLO").string()}) {
        SCOPED_TRACE(path);
        const Analysis analysis = OpenKloAnalysis(path);
        // Starts at a value the file does not hold, so that 101 can only come from the call.
        int32_t number = 0;
        EXPECT_EQ(analysis->GetMetaInfo()->GetAnalysisNumber(number), 2);
        EXPECT_EQ(number, 101);
        EXPECT_EQ(Reader(analysis)->SpectrumList()->size(), 2u);
    }
    // Through the data-access entry as the converter opens it.
    const Analysis opened = QORV::OMRA::READ::IAcquiredData::Open(folder.string());
    // A null `opened` also gives a null reader, so the test stops here before the next line
    // dereferences it. A non-null reader shows that the general entry chose the KLO reader for
    // this folder.
    ASSERT_NE(Reader(opened), nullptr);
    EXPECT_EQ(opened->GetAnalysisKind().spectrumMultiplicity, 2);
}

TEST_F(KloReadAnalysis, MissingPathAndMissingContainerFail) {
    const std::string missing = (m_temp.Path() / "gone.d").string();
    const Failure gone = FailureOf([&] { OpenKloAnalysis(missing); });
    EXPECT_EQ(gone.code, 120);
    EXPECT_EQ(gone.kind, "file");
    EXPECT_EQ(gone.message, "opening KLO analysis error");
    // A failed open must not leave an entry for its container behind, even under the file name the
    // folder would have held.
    EXPECT_FALSE(Tarnex::CTarnex::IsCached(missing + "/analysis.klo"));

    // Here the folder exists and only the container is absent. That is a different failure from a
    // missing path: code 6 of kind "gvl" instead of 120 of kind "file".
    fs::create_directories(m_temp.Path() / "empty.d");
    const Failure empty = FailureOf([&] { OpenKloAnalysis((m_temp.Path() / "empty.d").string()); });
    EXPECT_EQ(empty.code, 6);
    EXPECT_EQ(empty.kind, "gvl");
}

TEST_F(KloReadAnalysis, DamagedAnalysesFailWithTheirCodes) {
    // `damage` edits an otherwise whole description before it is written. `messageStart` is only
    // the beginning of the expected message, since details of the place may follow it.
    struct Case {
        const char* name;
        std::function<void(KloAnalysisDescription&)> damage;
        int32_t code;
        const char* kind;
        const char* messageStart;
    };
    // A record missing or stored twice gives 6, a wrong tag 7, data that end too early 100, a
    // variable table that is absent or empty 144, and an unknown layout 304. The count of 1000
    // promises far more items than the one stored. The last two rows cover both signs of the
    // layout: 0xBFA00006 is negative as a signed 32-bit number, 3 is positive.
    const std::vector<Case> cases = {
        {"no analysis record", [](KloAnalysisDescription& d) { d.analysisRecords = 0; }, 6, "gvl",
         "analysis record (block type 0x106): not found"},
        {"two analysis records", [](KloAnalysisDescription& d) { d.analysisRecords = 2; }, 6, "gvl",
         "analysis record (block type 0x106): stored more than once"},
        {"analysis record with a wrong magic",
         [](KloAnalysisDescription& d) { d.analysisBytes = Serialize(KloUserRecord{}); }, 7, "content",
         "damaged: the analysis record begins here with the tag 0xbfad25a2, but 0xbfaf7dba is stored"},
        {"analysis record cut short",
         [](KloAnalysisDescription& d) {
             // The front half keeps the magic and the version, so reading gets past the tag and
             // then runs out of bytes. That separates this case (100) from the wrong magic above
             // (7).
             std::vector<uint8_t> bytes = Serialize(d.analysis, d.analysisVersion);
             bytes.resize(bytes.size() / 2);
             d.analysisBytes = bytes;
         },
         100, "content", "reading incomplete"},
        {"empty variable table", [](KloAnalysisDescription& d) { d.emptyVarTab = true; }, 144, "content",
         "empty payload"},
        {"no variable table", [](KloAnalysisDescription& d) { d.varTabForm = KloBlockForm::Absent; }, 144,
         "content", "variable table (block type 0x13B, keys 101, 202, 0, 1010, 7): not found"},
        {"summary count past its bytes", [](KloAnalysisDescription& d) { d.collectionCount = 1000; }, 100,
         "content", "reading incomplete"},
        {"summary item shorter than its layout", [](KloAnalysisDescription& d) { d.spectra[0].cutBytes = 3; },
         100, "content", "reading incomplete"},
        {"unknown summary layout", [](KloAnalysisDescription& d) { d.layout = 0xBFA00006u; }, 304, "content",
         "unknown spectrum summary layout 0xBFA00006"},
        {"positive layout other than 0", [](KloAnalysisDescription& d) { d.layout = 3; }, 304, "content",
         "unknown spectrum summary layout 0x3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new description for every case, so that no damage carries over into the next. It needs
        // one spectrum, because a case edits `spectra[0]`.
        KloAnalysisDescription d;
        d.spectra = {Spectrum(1, 100)};
        c.damage(d);
        const fs::path folder = Write(d);
        // Nothing but the open is called, so each of these damages has to be found while opening,
        // the short summary item included, and not only when the list is asked for.
        const Failure failure = FailureOf([&] { OpenKloAnalysis(folder.string()); });
        EXPECT_EQ(failure.code, c.code);
        EXPECT_EQ(failure.kind, c.kind);
        // Searching backwards from position 0 can match at position 0 alone, so this tests for a
        // prefix.
        EXPECT_EQ(failure.message.rfind(c.messageStart, 0), 0u) << failure.message;
        EXPECT_FALSE(Tarnex::CTarnex::IsCached((folder / "analysis.klo").string()));
    }

    // A changed byte of the analysis record's first key: the variable table is searched for a key
    // no block carries, and the record's block checksum tells why.
    {
        KloAnalysisDescription d;
        d.spectra = {Spectrum(1, 100)};
        TarnexImage image = BuildKloAnalysis(d);
        // The patch below relies on the builder writing the analysis record as the first block of
        // the first session.
        const TarnexBlockInfo& record = image.sessions.front().blocks.front();
        // The type is stored low byte first, so 0x106 begins with 0x06. Should the builder change
        // its order of blocks, the test stops here instead of damaging some other block.
        ASSERT_EQ(image.bytes[record.offset + 12], 0x06);  // block type 0x106
        // The record's bytes begin 48 behind the block's offset, and the first key follows 8 bytes
        // later. Key 101 is 0x65, and flipping its lowest bit gives 0x64, which is 100: the key
        // that the detail expected below names.
        image.bytes[record.offset + 48 + 8] ^= 0x01;       // behind the magic and the version
        const fs::path folder = m_temp.Path() / "key.d";
        WriteKloAnalysis(image, folder);
        // Caught by hand rather than through FailureOf, because the record kind, its offset and
        // the detail are checked too, and Failure carries none of them.
        try {
            OpenKloAnalysis(folder.string());
            // Without this an open that succeeds would skip the handler, and with it every check.
            ADD_FAILURE() << "opened";
        } catch (const COMRAContentException& e) {
            EXPECT_EQ(e.GetErrorCode(), 144);
            EXPECT_EQ(e.GetMessage(), "block checksum does not match");
            // The block's own header still says 101, since only the record's bytes were changed.
            // The detail names 100, the key read from the damaged record.
            EXPECT_EQ(e.GetRecordKind(), "analysis record (block type 0x106, keys 101, 202, -, -, -)");
            EXPECT_EQ(e.GetRecordOffset(), record.offset);
            EXPECT_EQ(
                e.GetDetail(),
                "no variable table (block type 0x13B, keys 100, 202, 0, 1010, 7) for the keys it holds");
        }
    }

    // Built with the container builder directly, as this damage lies in the container's header and
    // not in the analysis: the open fails with 133 before any record matters.
    TarnexBuilder damaged;
    damaged.HeaderMagic("Tarnex9.9");
    damaged.Session();
    const fs::path folder = m_temp.Path() / "header.d";
    fs::create_directories(folder);
    damaged.Build().WriteTo(folder / "analysis.klo");
    const Failure header = FailureOf([&] { OpenKloAnalysis(folder.string()); });
    EXPECT_EQ(header.code, 133);
    EXPECT_EQ(header.kind, "content");
}

TEST_F(KloReadAnalysis, SpectrumCountGivesIndexMapAndKind) {
    // `mapResult` belongs to GetSpectrumIdIndexMap, `kind` to the spectrum multiplicity, and
    // `spectraResult` to both GetSpectra and its refreshing form.
    struct Case {
        std::size_t spectra;
        int32_t mapResult;
        std::size_t mapSize;
        int32_t kind;
        int32_t spectraResult;
    };
    // The results do not simply follow the count. No spectrum and one spectrum both have
    // multiplicity 1, while GetSpectra answers 1 for exactly one spectrum and 256 for none as well
    // as for two. The map call answers 0 only when there is nothing to list.
    for (const Case& c : {Case{0, 0, 0, 1, 256}, Case{1, 2, 1, 1, 1}, Case{2, 2, 2, 2, 256}}) {
        SCOPED_TRACE(c.spectra);
        KloAnalysisDescription d;
        // Every spectrum gets a time of its own (1000, 2000 ticks), because the map is keyed by
        // time and equal times would share one entry.
        for (std::size_t i = 0; i < c.spectra; ++i)
            d.spectra.push_back(Spectrum(static_cast<uint32_t>(i), 1000 * (i + 1)));
        const Analysis analysis = OpenKloAnalysis(Write(d).string());
        // Begins with a stale entry, so the expected sizes hold only if the call empties the map
        // first, also when it has no spectrum to put in.
        std::map<double, int32_t> map = {{-1.0, 9}};
        EXPECT_EQ(analysis->GetSpectrumIdIndexMap(map), c.mapResult);
        EXPECT_EQ(map.size(), c.mapSize);
        EXPECT_EQ(analysis->GetAnalysisKind().spectrumMultiplicity, c.kind);
        // Starts with three null entries, more than any case has spectra, to show that the call
        // sets the size instead of appending.
        std::vector<std::shared_ptr<const QORV::OMRA::READ::IMSSpectrum>> spectra(3);
        EXPECT_EQ(analysis->GetSpectra(spectra), c.spectraResult);
        EXPECT_EQ(spectra.size(), c.spectra);
        // The vector is passed in again as the last call filled it; the size must stay the same,
        // so the refreshing form replaces the content as well.
        EXPECT_EQ(analysis->RefreshAndGetSpectra(spectra), c.spectraResult);
        EXPECT_EQ(spectra.size(), c.spectra);
    }
}

TEST_F(KloReadAnalysis, ReadsEachItemLayout) {
    // The expected values of the first listed spectrum, apart from `numbers`, which covers both. A
    // field the layout does not carry reads as 0 and has its presence flag at 0.
    struct Case {
        uint32_t layout;
        KloBlockForm global;
        std::vector<int32_t> numbers;
        std::array<uint8_t, 7> flags;
        double low;
        double value7;
        uint32_t auxiliary;
    };
    // Both spectra are described with the numbers 5 and 9. Layout 1 does not deliver them, so the
    // position in the list, 0 and 1, takes their place; from layout 2 on the stored numbers come
    // back.
    const std::vector<Case> cases = {
        {kKloLayout1, KloBlockForm::Current, {0, 1}, {0, 0, 0, 0, 0, 0, 0}, 0.0, 0.0, 0},
        {kKloLayout2, KloBlockForm::Current, {5, 9}, {1, 1, 1, 1, 0, 0, 0}, 100.0, 0.0, 0},
        {kKloLayout3, KloBlockForm::Current, {5, 9}, {1, 1, 1, 1, 1, 1, 0}, 100.0, 7.0, 0},
        {kKloLayout4, KloBlockForm::Old, {5, 9}, {1, 1, 1, 1, 1, 1, 0}, 100.0, 7.0, 0},
        {kKloLayout5, KloBlockForm::Current, {5, 9}, {1, 1, 1, 1, 1, 1, 1}, 100.0, 7.0, 77},
        // No global-data block: the newest layout.
        {kKloLayout5, KloBlockForm::Absent, {5, 9}, {1, 1, 1, 1, 1, 1, 1}, 100.0, 7.0, 77},
    };
    for (const Case& c : cases) {
        // Layout 5 stands in the table twice, so the trace adds a word to tell the row without a
        // global-data block from the one that has it.
        SCOPED_TRACE(std::to_string(c.layout) + (c.global == KloBlockForm::Absent ? " absent" : ""));
        KloAnalysisDescription d;
        d.layout = c.layout;
        d.globalForm = c.global;
        d.spectra = {Spectrum(5, 15625), Spectrum(9, 31250)};
        d.spectra[0].precursorBytes = FloatBytes({500.5f});
        const fs::path folder = Write(d);
        const std::vector<KloSpectrumSummary> list = List(folder);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0].spectrumNumber, c.numbers[0]);
        EXPECT_EQ(list[1].spectrumNumber, c.numbers[1]);
        EXPECT_EQ(list[0].presenceFlags, c.flags);
        EXPECT_DOUBLE_EQ(list[0].massRangeLow, c.low);
        EXPECT_DOUBLE_EQ(list[0].summaryValue7, c.value7);
        EXPECT_EQ(list[0].auxiliaryNumber, c.auxiliary);
        EXPECT_DOUBLE_EQ(list[0].summaryValue1, 1.5);
        // 15625 ticks of 64 microseconds are one second in both time encodings.
        EXPECT_DOUBLE_EQ(list[0].retentionTime, 1.0);
        EXPECT_DOUBLE_EQ(list[1].retentionTime, 2.0);
        // These are values the builder stores by default. Both also appear among the keys 101,
        // 202, 0, 1010, 7 by which the variable table is searched.
        EXPECT_EQ(list[0].analysisKey1, 101u);
        EXPECT_EQ(list[0].moduleId, 7u);
        // The flag at index 4 goes with the precursor masses. The description always supplies one
        // mass for this spectrum, so layouts 1 and 2 must give an empty list although bytes were
        // offered.
        EXPECT_EQ(list[0].precursorMasses.size(), c.flags[4] ? 1u : 0u);
    }
}

TEST_F(KloReadAnalysis, LargeTickCountsAndEqualTimes) {
    KloAnalysisDescription d;
    // 0x100000000 is one past the largest 32-bit number. At 64 microseconds a tick it is about
    // 274.88 seconds, whereas a reader that used the 32-bit stamp would report 0.
    d.spectra = {Spectrum(1, 0x100000000ull), Spectrum(2, 0x100000000ull), Spectrum(3, 15625)};
    const Analysis analysis = OpenKloAnalysis(Write(d).string());
    const std::vector<KloSpectrumSummary>& list = *Reader(analysis)->SpectrumList();
    EXPECT_DOUBLE_EQ(list[0].retentionTime, 4294967296.0 * 64e-6);
    std::map<double, int32_t> map;
    EXPECT_EQ(analysis->GetSpectrumIdIndexMap(map), 2);
    // The map leads from the time to the position in the list, not to the spectrum number.
    // Spectrum 3 is third in the list, so 1.0 leads to 2. Spectra 1 and 2 have the same time, and
    // the earlier position, 0, keeps the entry.
    EXPECT_EQ(map, (std::map<double, int32_t>{{1.0, 2}, {list[0].retentionTime, 0}}));
}

TEST_F(KloReadAnalysis, ByteBlocksIgnoreAPartialValue) {
    for (std::size_t extra = 1; extra <= 3; ++extra) {
        SCOPED_TRACE(extra);
        KloAnalysisDescription d;
        d.spectra = {Spectrum(1, 10)};
        d.spectra[0].precursorBytes = FloatBytes({400.25f, 600.5f});
        d.spectra[0].codeBytes = FloatBytes({3.0f});
        // Two masses fill 8 bytes, and 1 to 3 more are too few for a third value: with 11 bytes,
        // 11 / 4 still gives 2. The filler is not zero, so a wrongly read extra value would not
        // pass for an empty one.
        d.spectra[0].precursorBytes.resize(8 + extra, 0xAB);
        d.spectra[0].codeBytes.resize(4 + extra, 0xCD);
        const std::vector<KloSpectrumSummary> list = List(Write(d));
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].precursorMasses, (std::vector<double>{400.25, 600.5}));
        EXPECT_EQ(list[0].spectrumCodes, (std::vector<double>{3.0}));
        // The stray bytes must not disturb the other fields of the item: the auxiliary number
        // still comes out as described.
        EXPECT_EQ(list[0].auxiliaryNumber, 77u);
    }
}

TEST_F(KloReadAnalysis, SummaryFormsAndOlderBlocksGiveTheSameList) {
    auto describe = [](KloSummaryForm form) {
        KloAnalysisDescription d;
        d.summaryForm = form;
        // Neither the numbers (4, 8, 6) nor the times (100, 300, 200) are in order, so a list that
        // had been sorted by either would differ from the expected one.
        d.spectra = {Spectrum(4, 100), Spectrum(8, 300), Spectrum(6, 200)};
        return d;
    };
    // The collection form is the reference the other two forms are compared with; the literal
    // numbers checked below tie the reference itself down.
    const std::vector<KloSpectrumSummary> expected = List(Write(describe(KloSummaryForm::Collection)));
    ASSERT_EQ(expected.size(), 3u);
    auto numbers = [](const std::vector<KloSpectrumSummary>& list) {
        std::vector<int32_t> out;
        for (const KloSpectrumSummary& s : list) out.push_back(s.spectrumNumber);
        return out;
    };
    EXPECT_EQ(numbers(expected), (std::vector<int32_t>{4, 8, 6}));
    EXPECT_EQ(numbers(List(Write(describe(KloSummaryForm::SingleBlocks)))), numbers(expected));
    EXPECT_EQ(numbers(List(Write(describe(KloSummaryForm::OldQuick)))), numbers(expected));

    // Without a module block every search uses module id 0.
    KloAnalysisDescription noModule = describe(KloSummaryForm::SingleBlocks);
    noModule.moduleId.reset();
    const fs::path folder = Write(noModule);
    const Analysis analysis = OpenKloAnalysis(folder.string());
    EXPECT_EQ(Reader(analysis)->GetModuleID(), 0u);
    EXPECT_EQ(numbers(*Reader(analysis)->SpectrumList()), numbers(expected));

    // The module block may carry kind 5000 or 22000 as well.
    KloAnalysisDescription kind22000 = describe(KloSummaryForm::Collection);
    kind22000.moduleKind = 22000;
    EXPECT_EQ(List(Write(kind22000))[0].moduleId, 7u);

    // The old variable-table and global-data blocks stand in for the analysis-data ones.
    KloAnalysisDescription old = describe(KloSummaryForm::Collection);
    old.varTabForm = KloBlockForm::Old;
    old.globalForm = KloBlockForm::Old;
    old.layout = kKloLayout1;
    const Analysis oldAnalysis = OpenKloAnalysis(Write(old).string());
    // Stops the test before the first entry is read from a table that might be empty.
    ASSERT_EQ(Reader(oldAnalysis)->VariableTable().entries.size(), 1u);
    EXPECT_EQ(Reader(oldAnalysis)->VariableTable().entries[0].text0, "Temperature");
    // The positions 0, 1, 2 stand here instead of 4, 8, 6, because this analysis is written in
    // layout 1, which delivers no spectrum numbers.
    EXPECT_EQ(numbers(*Reader(oldAnalysis)->SpectrumList()), (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(KloReadAnalysis, RefreshListsSpectraOfANewSession) {
    KloAnalysisDescription d;
    d.summaryForm = KloSummaryForm::SingleBlocks;
    d.spectra = {Spectrum(1, 100), Spectrum(2, 200)};
    const fs::path folder = Write(d);
    const Analysis analysis = OpenKloAnalysis(folder.string());
    // Held across the refresh to learn whether the reader goes on using the same list.
    const std::shared_ptr<std::vector<KloSpectrumSummary>> handedOut = Reader(analysis)->SpectrumList();
    ASSERT_EQ(handedOut->size(), 2u);

    KloAnalysisDescription grown = d;
    grown.spectra.push_back(Spectrum(3, 300));
    // Counts from 0: the spectra at positions 0 and 1 stay in the first session, and the third
    // goes into a second one.
    grown.secondSessionFrom = 2;
    // The file is replaced while the analysis is still open, so that Refresh has something new to
    // find.
    WriteBytes(folder / "analysis.klo", BuildKloAnalysis(grown).bytes);

    EXPECT_EQ(analysis->Refresh(), 2);
    // Compares the pointers, not the contents. Refresh fills the vector handed out earlier, so
    // every holder sees the new spectrum. For the same reason, references and iterators into the
    // list must not be kept across a refresh, since a growing vector may move its elements.
    EXPECT_EQ(Reader(analysis)->SpectrumList(), handedOut);
    ASSERT_EQ(handedOut->size(), 3u);
    EXPECT_EQ((*handedOut)[2].spectrumNumber, 3);
}

TEST_F(KloReadAnalysis, AnswersTheMetaInformation) {
    KloAnalysisDescription d;
    d.spectra = {Spectrum(1, 100)};
    const Analysis analysis = OpenKloAnalysis(Write(d).string());
    const auto meta = analysis->GetMetaInfo();
    ASSERT_NE(meta, nullptr);
    // A marker that shows whether a call writes to its argument.
    std::string text = "keep";
    EXPECT_EQ(meta->GetAnalysisName(text), 2);
    // The name is that of the folder, not of the file inside it.
    EXPECT_EQ(text, "run0.d");
    EXPECT_EQ(meta->GetAcquisitionDateTime(text), 2);
    EXPECT_EQ(text, "2024-03-05T14:07:09.250");
    int32_t value = 0;
    EXPECT_EQ(meta->GetMicrosecondsPerTick(value), 2);
    EXPECT_EQ(value, 10000);
    // The result is 1 here as for the sample comment below, but the two treat the argument
    // differently: this call empties the text, the other leaves it alone. The marker is therefore
    // set again in between.
    EXPECT_EQ(meta->GetDescription(text), 1);
    EXPECT_EQ(text, "");
    text = "keep";
    EXPECT_EQ(meta->GetSampleComment(text), 1);
    EXPECT_EQ(text, "keep");
    EXPECT_EQ(meta->HasCalibration(), 1);
    EXPECT_FALSE(analysis->IsBeingAcquired());
    EXPECT_EQ(analysis->QueryCapability(42), 1);
    QORV::OMRA::READ::CGuid guid;
    EXPECT_EQ(analysis->GetAnalysisGuid(guid), 0);
    EXPECT_EQ(analysis->GetSecondaryGuid(), QORV::OMRA::READ::CGuid());

    // The meta information shares ownership of the analysis.
    Analysis alone = OpenKloAnalysis(Write(d).string());
    const auto kept = alone->GetMetaInfo();
    // Drops the test's only pointer to the analysis. The calls below work only because the meta
    // information keeps it alive.
    alone.reset();
    EXPECT_EQ(kept->GetAnalysisName(text), 2);
    EXPECT_EQ(text, "run1.d");

    KloAnalysisDescription running = d;
    running.analysis.acquisitionState = 2;
    // A default date has no valid time. The call still answers 2 and puts a fixed text in place of
    // the time, so a result of 2 does not promise a text that can be parsed as a date.
    running.analysis.acquisitionDate = QORV::GVL::GENERIC::CDateTimeTZI();
    const Analysis acquiring = OpenKloAnalysis(Write(running).string());
    EXPECT_TRUE(acquiring->IsBeingAcquired());
    EXPECT_EQ(acquiring->GetMetaInfo()->GetAcquisitionDateTime(text), 2);
    EXPECT_EQ(text, "<illegal time>");
}

TEST(KloExceptionTranslation, MapsEveryKindAndKeepsTheMessage) {
    namespace G = QORV::GVL::GENERIC;
    struct Case {
        const char* name;
        std::function<void()> raise;
        int32_t code;
        const char* kind;
        std::string message;
    };
    // The exceptions are made once and thrown as copies by the cases below. `missing` is used
    // again further down, where the container's state is added to its message.
    const Tarnex::CKPSException header(Tarnex::KpsError::FileHeaderInvalid, GVL_SOURCE_LOCATION, "a.klo");
    const Tarnex::CKPSException missing(Tarnex::KpsError::BlockNotFound, GVL_SOURCE_LOCATION);
    const Tarnex::CKPSException cut(Tarnex::KpsError::SessionHeaderUnreadable, "read error", "a.klo",
                                    "session header at 0x12: 0x20 bytes needed, 0x4 left", "", "", true,
                                    GVL_SOURCE_LOCATION);
    const G::CGvlSuppException magic(G::GvlError::WrongMagicNumber, "magic");
    const G::CGvlSuppException past(G::GvlError::ReadOutOfBounds, "short");
    // Among the base-library codes, only the wrong magic number becomes a content error of its own
    // (7), and among the container codes here only the invalid header does (133). The other
    // library failures end up as 6 of kind "gvl". In every row the message must survive the change
    // of type.
    const std::vector<Case> cases = {
        {"wrong magic", [&] { throw magic; }, 7, "content", magic.Message()},
        {"other base-library code", [&] { throw past; }, 6, "gvl", past.Message()},
        {"bad container header", [&] { throw header; }, 133, "content", "not a Tarnex container: a.klo"},
        {"other container error", [&] { throw missing; }, 6, "gvl", "not found"},
        {"container cut short", [&] { throw cut; }, 6, "gvl",
         "session cut short: a.klo, session header at 0x12: 0x20 bytes needed, 0x4 left"},
        {"instrument information",
         [] {
             throw QORV::CInstrumentInformationException(1,
                                                         "unable to interpret instrument information data");
         },
         304, "content", "unable to interpret instrument information data"},
        {"other base-library exception", [] { throw G::GVLBaseException(); }, 6, "gvl",
         G::GVLBaseException().what()},
        {"data-access exception unchanged",
         [] { throw QORV::OMRA::COMRAContentException(144, __FILE__, __LINE__, "kept"); }, 144, "content",
         "kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Failure failure = FailureOf([&] {
            try {
                c.raise();
            } catch (...) {
                // Takes no exception as argument, so it has to be called from within a catch
                // block, where the exception being handled can still be reached. Were it to return
                // without throwing, the failure would keep code -1 and the checks below would
                // report it.
                QORV::OMRA::KLO::TranslateKloException();
            }
        });
        EXPECT_EQ(failure.code, c.code);
        EXPECT_EQ(failure.kind, c.kind);
        EXPECT_EQ(failure.message, c.message);
    }
    // Called without a place, the translation lets a standard exception through with its type
    // unchanged. The next part shows the other side: with a record named, the same family of
    // exceptions becomes a data-access error.
    EXPECT_THROW(
        {
            try {
                throw std::runtime_error("standard");
            } catch (...) {
                QORV::OMRA::KLO::TranslateKloException();
            }
        },
        std::runtime_error);

    // With its place known, a failure names the file and the record; a standard exception met
    // while a record was read is that record's damage.
    QORV::OMRA::KLO::KloFailurePlace place;
    place.file = "/data/run.d/analysis.klo";
    place.record = "variable table (block type 0x13B, keys 1, 2, 0, 1010, 7)";
    for (bool withOffset : {true, false}) {
        // The offset is set in both rounds, so `hasOffset` alone decides whether "at 0x2a4"
        // appears in the message.
        place.offset = 0x2a4;
        place.hasOffset = withOffset;
        try {
            try {
                throw std::invalid_argument("group index 9 outside the 2 group names");
            } catch (...) {
                QORV::OMRA::KLO::TranslateKloException(place);
            }
        } catch (const COMRAGvlException& e) {
            EXPECT_EQ(e.GetErrorCode(), 6);
            EXPECT_STREQ(e.what(), withOffset ? "/data/run.d/analysis.klo: variable table (block type 0x13B, "
                                                "keys 1, 2, 0, 1010, 7) at 0x2a4: group index 9 outside the "
                                                "2 group names"
                                              : "/data/run.d/analysis.klo: variable table (block type 0x13B, "
                                                "keys 1, 2, 0, 1010, 7): group index 9 outside the 2 group "
                                                "names");
        }
    }

    // A container failure where the walk stopped says where it stopped: damage, or a session still
    // being written, in which nothing is damaged.
    const std::string open =
        "session 1 at 0x12 is still being written: the file ends at 0x2e behind its last "
        "whole block, and no file checksum follows yet";
    const std::string cutText = "cut short: the file ends at 0x2e in session 1 at 0x12";
    for (const bool beingWritten : {true, false}) {
        QORV::OMRA::KLO::KloFailurePlace stopped;
        // These fields describe the container as a whole, and neither a file nor a record is
        // named. The message therefore begins with the container error's own text, "not found",
        // and the state of the container follows after a semicolon.
        stopped.containerIntact = false;
        stopped.containerDamage = beingWritten ? open : cutText;
        stopped.containerBeingWritten = beingWritten;
        const Failure failure = FailureOf([&] {
            try {
                throw missing;
            } catch (...) {
                QORV::OMRA::KLO::TranslateKloException(stopped);
            }
        });
        EXPECT_EQ(failure.message,
                  beingWritten ? "not found; " + open : "not found; the container is damaged: " + cutText);
    }
}

TEST_F(KloReadAnalysis, ReadFailuresAfterOpeningAreDataAccessErrors) {
    KloAnalysisDescription d;
    d.summaryForm = KloSummaryForm::SingleBlocks;
    d.spectra = {Spectrum(1, 100), Spectrum(2, 200)};
    const fs::path folder = Write(d);
    const Analysis analysis = OpenKloAnalysis(folder.string());
    const std::shared_ptr<std::vector<KloSpectrumSummary>> list = Reader(analysis)->SpectrumList();

    // A refresh that meets a damaged item keeps the list the spectra share as it was.
    KloAnalysisDescription grown = d;
    grown.spectra.push_back(Spectrum(3, 300));
    // The damage is in the first item, while the added spectrum is whole. The refresh must
    // therefore read everything before it touches the shared list: had it emptied or filled the
    // list on the way, the old two entries would not both be left.
    grown.spectra.front().cutBytes = 2;
    grown.secondSessionFrom = 2;
    WriteBytes(folder / "analysis.klo", BuildKloAnalysis(grown).bytes);
    const Failure refresh = FailureOf([&] { analysis->Refresh(); });
    EXPECT_EQ(refresh.code, 100);
    EXPECT_EQ(refresh.kind, "content");
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[1].spectrumNumber, 2);

    // The analysis record read anew from a file cut behind the header.
    WriteBytes(folder / "analysis.klo", BuildKloAnalysis(d).Truncated(18));
    // The file was cut to 18 bytes, which is 0x12, the offset at which other messages here place
    // session 1. The header is whole and no session follows, so the record cannot be found.
    const Failure acquiring = FailureOf([&] { analysis->IsBeingAcquired(); });
    EXPECT_EQ(acquiring.code, 6);
    EXPECT_EQ(acquiring.kind, "gvl");
}

// Spectra whose data lay behind where the session walk stopped keep their places in the list the
// spectra and the quick information share, so that the spectra after them keep their numbers,
// and are told once; each is lost, with its kind, when its data are asked for. Spectra before the
// stop keep their data, and a kind of data they lack is told and, when asked for, lost with its
// kind. With none left, the open fails with the stop as its reason.
TEST_F(KloReadAnalysis, SpectraBehindAStoppedWalkKeepTheirPlacesAndAreToldLost) {
    KloLinePayloadDescription lines;
    lines.lines = {{100.0f, 1.0f}};
    KloAnalysisDescription d;
    // The last number skips 4, so position and number differ for that spectrum: it is the fourth
    // in the list but carries 5. The checks can then tell which of the two is meant.
    for (uint32_t number : {1u, 2u, 3u, 5u}) {
        KloSpectrumDescription s = Spectrum(number, 100 * number);
        s.blocks.linePayload = KloLinePayload(lines);
        // Sessions count from 0 here: spectra 2 and 3 go into the second session, which is cut off
        // below, and 1 and 5 stay in the first.
        s.blocks.session = number == 2 || number == 3 ? 1 : 0;
        // Spectrum 1 alone holds a profile: the others lack one.
        if (number == 1) {
            KloProfilePayloadDescription profile;
            profile.first = 1000;
            profile.last = 1001;
            profile.words = {5, 6};
            s.blocks.profilePayload = KloProfilePayload(profile);
        }
        d.spectra.push_back(s);
    }
    const TarnexImage image = BuildKloAnalysis(d);
    // Ten bytes into the first block of the second session, which is less than the 48 bytes ahead
    // of a block's content. No block of that session can be read, while the first session is left
    // whole.
    const uint32_t cut = image.sessions.at(1).blocks.at(0).offset + 10;
    const fs::path folder = WriteCut(image, "cut.d", cut);

    std::vector<std::string> told;
    // The sink is not passed to the open, so it has to exist before it to receive what is told. It
    // also counts the losses that later calls meet.
    QORV::OMRA::CDamageReportSink sink([&](const std::string& text) { told.push_back(text); });
    const Analysis analysis = OpenKloAnalysis(folder.string());
    const auto reader = Reader(analysis);
    std::vector<int32_t> numbers;
    for (const KloSpectrumSummary& entry : *reader->SpectrumList()) numbers.push_back(entry.spectrumNumber);
    EXPECT_EQ(numbers, (std::vector<int32_t>{1, 2, 3, 5}));
    // Holds the numbers from the file, not positions in the list.
    EXPECT_EQ(reader->LostSpectra(), (std::vector<int32_t>{2, 3}));
    std::vector<double> sums;
    // The quick information keeps one value for every listed spectrum, the lost ones included, so
    // its positions still match those of the list.
    analysis->GetQuickInfo()->GetIntensitySums(sums);
    EXPECT_EQ(sums.size(), 4u);
    std::vector<std::shared_ptr<const QORV::OMRA::READ::IMSSpectrum>> spectra;
    analysis->GetSpectra(spectra);
    ASSERT_EQ(spectra.size(), 4u);
    EXPECT_NE(spectra[3]->GetReducedData(), nullptr);
    EXPECT_EQ(spectra[3]->GetRawData(), nullptr);
    // Nothing in the file says whether the fourth spectrum (the file numbers it 5) held a profile:
    // it is delivered without one and not counted, and a profile export claims no total.
    EXPECT_EQ(sink.DataLost(QORV::OMRA::SpectrumDataKind::Profile), 0u);
    EXPECT_EQ(sink.DataLost(QORV::OMRA::SpectrumDataKind::Line), 0u);
    // Spectrum 2 is there, and its data are lost whichever kind is asked for.
    EXPECT_EQ(spectra[1]->GetReducedData(), nullptr);
    EXPECT_EQ(spectra[1]->GetRawData(), nullptr);
    // Each kind is counted by itself and only once its data have been asked for: both counts were
    // 0 before the two calls above.
    EXPECT_EQ(sink.DataLost(QORV::OMRA::SpectrumDataKind::Profile), 1u);
    EXPECT_EQ(sink.DataLost(QORV::OMRA::SpectrumDataKind::Line), 1u);
    // The stop and all it costs are told in one message while opening. Asking for lost data raises
    // the counts but tells nothing more.
    ASSERT_EQ(told.size(), 1u);
    char where[96];
    // The message counts sessions from 1, so `sessions.at(1)` is "session 2". Both offsets are
    // given in hexadecimal, taken from the image and not written out, so that they follow the
    // builder.
    std::snprintf(where, sizeof where, "cut short: the file ends at 0x%x in session 2 at 0x%x; ", cut,
                  image.sessions.at(1).start);
    EXPECT_EQ(told[0],
              (folder / "analysis.klo").string() + ": " + where +
                  "spectra 2-3 are lost (2 of the 4 spectra listed), and the file checksum cannot be "
                  "tested");
    // Counted by the conversion as it meets their loss, not twice; the collection lists them all,
    // and every spectrum it lists held line data.
    EXPECT_EQ(sink.SpectraLost(), 0u);
    EXPECT_FALSE(sink.SpectraCountUnknown(QORV::OMRA::SpectrumDataKind::Line));
    EXPECT_TRUE(sink.SpectraCountUnknown(QORV::OMRA::SpectrumDataKind::Profile));
    // A refresh walks the file again and finds the same, told no more.
    analysis->Refresh();
    EXPECT_EQ(reader->SpectrumList()->size(), 4u);
    EXPECT_EQ(told.size(), 1u);
    EXPECT_EQ(sink.SpectraLost(), 0u);

    // Every spectrum's data in the lost part: nothing to read, the open fails.
    for (KloSpectrumDescription& s : d.spectra) s.blocks.session = 1;
    const TarnexImage allLost = BuildKloAnalysis(d);
    const fs::path lostFolder = WriteCut(allLost, "lost.d", allLost.sessions.at(1).blocks.at(0).offset + 20);
    const Failure failure = FailureOf([&] { OpenKloAnalysis(lostFolder.string()); });
    EXPECT_EQ(failure.code, 100);
    EXPECT_EQ(failure.kind, "content");
    // Searched for anywhere in the message, because the reason for the stop comes first.
    EXPECT_NE(failure.message.find("; the data of all 4 spectra are lost"), std::string::npos)
        << failure.message;
    // The failure itself carries the reason, so nothing is told through the sink a second time.
    EXPECT_EQ(told.size(), 1u);
    EXPECT_EQ(sink.SpectraLost(), 0u);
}

// The summaries list the line spectra: where the walk stopped, a spectrum a summary lists whose
// line data are not in what can be read lost them, though a later spectrum keeps its own; it is
// named, and lost when its lines are asked for. Nothing says which spectra held a profile: none
// is lost for lacking one, and a conversion of profiles claims no total.
TEST_F(KloReadAnalysis, ListedSpectrumLosesTheLinesItLacksPastAStopWhereverItStands) {
    KloLinePayloadDescription lines;
    lines.lines = {{100.0f, 1.0f}};
    KloProfilePayloadDescription profile;
    profile.first = 1000;
    profile.last = 1001;
    profile.words = {5, 6};
    KloAnalysisDescription d;
    for (uint32_t number : {1u, 2u, 3u}) {
        KloSpectrumDescription s = Spectrum(number, 100 * number);
        s.blocks.linePayload = KloLinePayload(lines);
        if (number == 1) {
            // Its profile in session 1, its lines in session 2.
            s.blocks.profilePayload = KloProfilePayload(profile);
            s.blocks.session = 1;
            // Parts the profile from the lines of the same spectrum: `session` alone would send
            // both into the second session. Spectrum 1 is thus left with a profile but no lines
            // after the cut.
            s.blocks.profileSession = 0;
        }
        d.spectra.push_back(s);
    }
    const TarnexImage image = BuildKloAnalysis(d);
    const fs::path folder = WriteCut(image, "cut.d", image.sessions.at(1).blocks.at(0).offset + 10);

    std::vector<std::string> told;
    QORV::OMRA::CDamageReportSink sink([&](const std::string& text) { told.push_back(text); });
    const Analysis analysis = OpenKloAnalysis(folder.string());
    const auto reader = Reader(analysis);
    // A spectrum counts as lost here only when none of its data can be read. Spectrum 1 still has
    // its profile, so it is named among the spectra without lines instead.
    EXPECT_TRUE(reader->LostSpectra().empty());
    EXPECT_EQ(reader->SpectraWithoutLines(), (std::vector<int32_t>{1}));
    std::vector<std::shared_ptr<const QORV::OMRA::READ::IMSSpectrum>> spectra;
    analysis->GetSpectra(spectra);
    ASSERT_EQ(spectra.size(), 3u);
    EXPECT_EQ(spectra[0]->GetReducedData(), nullptr);
    EXPECT_NE(spectra[0]->GetRawData(), nullptr);
    // Spectrum 2 never had a profile. The null result is no loss, and the profile count below
    // stays at 0.
    EXPECT_EQ(spectra[1]->GetRawData(), nullptr);
    EXPECT_NE(spectra[2]->GetReducedData(), nullptr);
    EXPECT_EQ(sink.DataLost(QORV::OMRA::SpectrumDataKind::Line), 1u);
    EXPECT_EQ(sink.DataLost(QORV::OMRA::SpectrumDataKind::Profile), 0u);
    EXPECT_FALSE(sink.SpectraCountUnknown(QORV::OMRA::SpectrumDataKind::Line));
    EXPECT_TRUE(sink.SpectraCountUnknown(QORV::OMRA::SpectrumDataKind::Profile));
    ASSERT_EQ(told.size(), 1u);
    const std::string tail =
        "; spectrum 1 has no line data in what can be read, and the file checksum cannot be tested";
    // Sizes are unsigned: for a shorter message the subtraction in the next line would wrap around
    // to a huge position, so the test has to stop here.
    ASSERT_GE(told[0].size(), tail.size());
    EXPECT_EQ(told[0].substr(told[0].size() - tail.size()), tail) << told[0];

    // The summaries written last and cut off: the spectra are written from their own blocks, and
    // no summary says that the first held line data. It is delivered without them, not lost.
    d.summariesLast = true;
    const TarnexImage last = BuildKloAnalysis(d);
    // With the summaries written last, the final block of the first session belongs to them.
    // Cutting 10 bytes into it removes them and the whole second session, and keeps the data
    // blocks of the first.
    const fs::path lastFolder =
        WriteCut(last, "summaries-last.d", last.sessions.at(0).blocks.back().offset + 10);
    // Takes over the counting for the second open while the first sink is still alive; the unknown
    // line total checked at the end arrives here.
    QORV::OMRA::CDamageReportSink lastSink([](const std::string&) {});
    const Analysis own = OpenKloAnalysis(lastFolder.string());
    EXPECT_TRUE(Reader(own)->SpectraWithoutLines().empty());
    spectra.clear();
    own->GetSpectra(spectra);
    ASSERT_EQ(spectra.size(), 3u);
    // Marks an entry made from the spectrum's data blocks with no summary behind it. With such an
    // entry, missing lines cannot be called a loss, which is why the count below stays at 0 and
    // the total is unknown instead.
    EXPECT_TRUE(Reader(own)->SpectrumList()->front().ownBlocksOnly);
    EXPECT_EQ(spectra[0]->GetReducedData(), nullptr);
    EXPECT_NE(spectra[0]->GetRawData(), nullptr);
    EXPECT_EQ(lastSink.DataLost(QORV::OMRA::SpectrumDataKind::Line), 0u);
    EXPECT_TRUE(lastSink.SpectraCountUnknown(QORV::OMRA::SpectrumDataKind::Line));
}

// Summaries that lay past where the walk stopped are lost with it, and so are the spectra only
// they listed: a stop that costs none of the spectra listed does not say that nothing is lost.
TEST_F(KloReadAnalysis, AStoppedWalkNeverSaysThatNothingIsLost) {
    KloLinePayloadDescription lines;
    lines.lines = {{100.0f, 1.0f}};
    KloProfilePayloadDescription profile;
    profile.constant = 10;
    profile.first = 1000;
    profile.last = 1002;
    profile.words = {1, 2, 3};
    KloAnalysisDescription d;
    d.summaryForm = KloSummaryForm::SingleBlocks;
    // Puts the summaries of spectra 2 and 3 into the second session; `blocks.session` further down
    // places their data separately. The second half of the test moves the data and leaves the
    // summaries where they are.
    d.secondSessionFrom = 1;
    for (uint32_t number : {1u, 2u, 3u}) {
        KloSpectrumDescription s = Spectrum(number, 100 * number);
        s.blocks.linePayload = KloLinePayload(lines);
        s.blocks.profilePayload = KloProfilePayload(profile);
        s.blocks.session = number == 1 ? 0 : 1;
        d.spectra.push_back(s);
    }
    const TarnexImage image = BuildKloAnalysis(d);
    const fs::path folder = WriteCut(image, "cut.d", image.sessions.at(1).blocks.at(0).offset + 10);

    std::vector<std::string> told;
    QORV::OMRA::CDamageReportSink sink([&](const std::string& text) { told.push_back(text); });
    const Analysis analysis = OpenKloAnalysis(folder.string());
    EXPECT_EQ(Reader(analysis)->SpectrumList()->size(), 1u);
    ASSERT_EQ(told.size(), 1u);
    // Summaries one block each list the spectra written before them: how many spectra lay past the
    // stop cannot be known, and no total is claimed.
    const std::string tail =
        "; spectra whose data lay past there are lost, their number cannot be known, and the file "
        "checksum cannot be tested";
    ASSERT_GE(told[0].size(), tail.size());
    EXPECT_EQ(told[0].substr(told[0].size() - tail.size()), tail) << told[0];
    EXPECT_EQ(told[0].find("no spectrum"), std::string::npos) << told[0];
    // A count of 0 here does not mean that nothing is missing. It has to be read together with
    // SpectraCountUnknown, which says that the number could not be found out.
    EXPECT_EQ(sink.SpectraLost(), 0u);
    EXPECT_TRUE(sink.SpectraCountUnknown());

    // The data blocks of spectra 2 and 3 before the stop, only their summaries behind it: they
    // are written from their own blocks, in their places.
    for (KloSpectrumDescription& s : d.spectra) s.blocks.session = 0;
    const TarnexImage summariesBehind = BuildKloAnalysis(d);
    const fs::path behind = WriteCut(summariesBehind, "summaries-behind.d",
                                     summariesBehind.sessions.at(1).blocks.at(0).offset + 10);
    // The same sink goes on collecting, so the first message is dropped to let the checks below
    // count only those of the second open.
    told.clear();
    const Analysis own = OpenKloAnalysis(behind.string());
    std::vector<int32_t> numbers;
    for (const KloSpectrumSummary& entry : *Reader(own)->SpectrumList())
        numbers.push_back(entry.spectrumNumber);
    // All three are listed although just one summary is left: spectra 2 and 3 are found through
    // their data blocks and placed by their numbers.
    EXPECT_EQ(numbers, (std::vector<int32_t>{1, 2, 3}));
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0],
              (behind / "analysis.klo").string() +
                  ": no spectrum summary names spectra 2-3, whose data blocks are there; spectra 2-3 "
                  "are written from their own data blocks alone, without the retention time, "
                  "polarity and scan mode the summaries hold, and with the MS level and precursor m/z "
                  "their line data hold (where they hold none, the MS level is not known and is not "
                  "written)");
}

TEST_F(KloReadAnalysis, OpeningLeavesTheFolderUntouched) {
    for (bool killed : {false, true}) {
        SCOPED_TRACE(killed);
        KloAnalysisDescription d;
        d.summaryForm = KloSummaryForm::SingleBlocks;
        d.spectra = {Spectrum(1, 100), Spectrum(2, 200)};
        // The spectra hold data: in a session still being written, spectra without any are ones not
        // written yet.
        for (KloSpectrumDescription& s : d.spectra) s.blocks.linePayload = KloLinePayload({});
        d.killLastSession = killed;
        // Moves spectrum 2 into a second session, so that the session left unfinished is not the
        // one holding spectrum 1.
        if (killed) d.secondSessionFrom = 1;
        const fs::path folder = Write(d);
        const fs::path file = folder / "analysis.klo";
        // Content and time of change are both recorded, since rewriting the same bytes would show
        // only in the time.
        const std::vector<uint8_t> before = ReadBytes(file);
        const auto mtime = fs::last_write_time(file);
        {
            // The analysis lives only within these braces. The checks after them must see the
            // state once it has been closed, when the container has to be out of the cache again.
            const Analysis analysis = OpenKloAnalysis(folder.string());
            // At least one rather than exactly two, because the same check serves the round whose
            // last session is unfinished.
            EXPECT_GE(Reader(analysis)->SpectrumList()->size(), 1u);
        }
        EXPECT_FALSE(Tarnex::CTarnex::IsCached(file.string()));
        EXPECT_EQ(ReadBytes(file), before);
        EXPECT_EQ(fs::last_write_time(file), mtime);
        // The one entry is the analysis file itself, so opening and closing leave no extra file
        // beside it. A default directory iterator marks the end of the listing.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    }
}

}  // namespace
