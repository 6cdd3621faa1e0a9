// Writes one small analysis folder per layout the conversion tests build, for damage sweeps run by
// hand over the whole file of each layout. Disabled: run it with LMV_SWEEP_FIXTURES naming the
// folder to write into (each analysis folder below it is replaced):
//
//   LMV_SWEEP_FIXTURES=/tmp/fixtures build/tests/test_app --gtest_also_run_disabled_tests
//       --gtest_filter=SweepFixtures.DISABLED_WritesSweepFixtures
//
// WritesMsnHistoryFixtures (below) writes the MS(n) history shapes with a spectrum not written.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "backends/kvf/container/kvf_analysis_meta_info.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_factory.h"
#include "foundation/gvl/src/generic/heap_binary.h"
#include "omra/src/omrageneric/calibration_information.h"
#include "omra/src/omrageneric/factory_registry.h"
#include "omra/src/omrageneric/spectrum_type_key.h"
#include "tests/app/klo_test_analyses.h"
#include "tests/app/kvf_test_analyses.h"
#include "tests/support/klo_analysis_builder.h"
#include "tests/support/kvf_analysis_builder.h"
#include "tests/support/kvf_text_layouts.h"
#include "tests/support/msn_cycle_analyses.h"
#include "tests/support/voxen_analysis_builder.h"

namespace lumivane {
namespace test {
namespace {

namespace fs = std::filesystem;

// The whole numbers of the comma-separated list the environment variable `name` holds, or of
// `fallback` where it is not set or empty.
std::vector<std::size_t> NumbersFromEnvironment(const char* name, const std::string& fallback) {
    const char* set = std::getenv(name);
    const std::string text = set != nullptr && *set != '\0' ? set : fallback;
    std::vector<std::size_t> numbers;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        numbers.push_back(static_cast<std::size_t>(std::stoul(text.substr(at, comma - at))));
        at = comma + 1;
    }
    return numbers;
}

// `d` with its side files, finished into `finished`, and as a copy taken while it is acquired into
// `acquiring`: no lists of its own in analysis.kvf; where `betweenSpectra`, the writer's state
// between two spectra, both side files ending at a whole frame without their file-end record.
void WriteFinishedAndAcquiring(KvfAnalysisDescription d, const fs::path& finished, const fs::path& acquiring,
                               bool betweenSpectra) {
    d.withIndex = true;
    d.withTable = true;
    WriteKvfAnalysis(BuildKvfAnalysis(d), finished);
    d.withSpectrumTable = false;
    d.withQuickInfoList = false;
    d.conditionDataKinds = true;
    if (betweenSpectra) {
        d.indexFileEnd = false;
        d.tableFileEnd = false;
    }
    WriteKvfAnalysis(BuildKvfAnalysis(d), acquiring);
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The small KLO analysis with spectrum s's data blocks in session `sessions[s]` (0 the first).
KloAnalysisDescription KloInSessions(const std::vector<std::size_t>& sessions) {
    KloAnalysisDescription d = KloConversionAnalysis();
    for (std::size_t s = 0; s < d.spectra.size() && s < sessions.size(); ++s)
        d.spectra[s].blocks.session = sessions[s];
    return d;
}

// A KVF analysis with calib.bin: a reference calibration per spectrum type of the small analysis,
// stored in the meta information and in calib.bin as a writer leaves them.
struct KvfWithCalibrations {
    KvfAnalysisDescription description;
    std::vector<uint8_t> calibBin;
};

KvfWithCalibrations KvfSmallAnalysisWithCalibrations() {
    KvfWithCalibrations result{SmallAnalysis(), {}};
    QORV::OMRA::KVF::CAnalysisMetaInfoImpl writer;
    const QORV::OMRA::SpectrumTypeKey keys[] = {{0, 0, 0, 1}, {1, 0, 0, 2}};
    for (const QORV::OMRA::SpectrumTypeKey& key : keys) {
        auto information = QORV::OMRA::CreateCalibrationInformationCommon();
        information->SetSpectrumTypeKey(key);
        information->SetCalibrationTransformator(
            QORV::OMRA::GetCompatibilityTransformatorSerializationFactory()->createTransformatorLinear(100.0,
                                                                                                       0.5));
        writer.AddReferenceCalibrator(information);
    }
    for (const auto& block : writer.GetCalibrationBlocks())
        result.description.referenceCalibrationBlobs.push_back(block->blob);
    QORV::GVL::GENERIC::OHeapBinary calib;
    writer.WriteCalibrationInformationMap(calib);
    result.calibBin = calib.GetBytes();
    return result;
}

// The MS(n) history shapes of the history fixtures: each spectrum's precursor list, outermost
// first (empty for an MS1 spectrum), in acquisition order.
struct MsnShape {
    std::string name;
    std::vector<std::vector<float>> lists;
};

std::vector<MsnShape> MsnShapes() {
    std::vector<std::vector<float>> cycles;
    for (int cycle = 0; cycle < 3; ++cycle)
        cycles.insert(cycles.end(), {{}, {300.0f}, {445.12f}, {500.0f}, {600.0f}});
    return {
        {"ms1-ms2-ms3", {{}, {445.12f}, {445.12f, 600.0f}}},
        {"ms1-ms2-ms3-ms1", {{}, {445.12f}, {445.12f, 600.0f}, {}}},
        {"ms1-two-ms2-ms3-ms1", {{}, {445.12f}, {500.0f}, {500.0f, 600.0f}, {}}},
        {"two-cycles-two-ms2", {{}, {445.12f}, {500.0f}, {}, {445.12f}, {500.0f}}},
        {"ms1-ms2-ms3-ms2-ms3-ms1", {{}, {445.12f}, {445.12f, 600.0f}, {500.0f}, {500.0f, 600.0f}, {}}},
        // Two MS1 before the MS2: the MS2's parent is the second.
        {"ms1-ms1-ms2-ms3", {{}, {}, {445.12f}, {445.12f, 600.0f}}},
        {"three-cycles-four-ms2", cycles},
        // An MS3 whose precursors match no MS2 of its history.
        {"ms3-of-no-ms2", {{}, {445.12f}, {512.3f, 600.0f}}},
        {"ms3-of-no-ms2-ms1", {{}, {445.12f}, {512.3f, 600.0f}, {}}},
        // An MS4 with no MS3 before it: two levels below the MS2 of its first precursor.
        {"ms4-ms1", {{}, {500.0f}, {445.12f}, {445.12f, 600.0f, 700.0f}, {}}},
    };
}

// Writes, per MS(n) history shape, the complete analysis and one variant per spectrum and reason
// it is not written in one of the exports, all of them valid files, and the two variants whose
// MS1 spectra hold one kind of data and the others the other kind:
//   <root>/klo-<shape>/complete, s<N>-no-line-block, s<N>-no-profile-block, s<N>-no-blocks,
//   ms1-profile-only (every MS1 without a line block, every other spectrum without a profile
//   block), ms1-line-only (the other way round);
//   <root>/kvf-<shape>/complete.d, s<N>-flags-0.d (neither profile nor lines), s<N>-profile-only.d,
//   s<N>-line-only.d, ms1-profile-only.d, ms1-line-only.d.
// Run it with LMV_MSN_FIXTURES naming the folder to write into (each shape's folder is replaced):
//
//   LMV_MSN_FIXTURES=/tmp/msn build/tests/test_app --gtest_also_run_disabled_tests
//       --gtest_filter=SweepFixtures.DISABLED_WritesMsnHistoryFixtures
TEST(SweepFixtures, DISABLED_WritesMsnHistoryFixtures) {
    const char* target = std::getenv("LMV_MSN_FIXTURES");
    ASSERT_NE(target, nullptr) << "LMV_MSN_FIXTURES names the folder to write the analyses into";
    const fs::path root(target);
    const auto fresh = [](const fs::path& folder) {
        fs::create_directories(folder);
        return folder;
    };
    for (const MsnShape& shape : MsnShapes()) {
        const fs::path klo = root / ("klo-" + shape.name);
        const fs::path kvf = root / ("kvf-" + shape.name);
        fs::remove_all(klo);
        fs::remove_all(kvf);

        const KloAnalysisDescription kloComplete = KloMsnAnalysis(shape.lists);
        WriteKloAnalysis(BuildKloAnalysis(kloComplete), fresh(klo / "complete"));
        const KvfAnalysisDescription kvfComplete = KvfMsnAnalysis(shape.lists);
        WriteKvfAnalysis(BuildKvfAnalysis(kvfComplete), fresh(kvf / "complete.d"));

        // The KLO variant `kloName` and the KVF variant `kvfName` whose spectra keep the data
        // `kept` gives each: (lines, profile).
        using Kept = std::function<std::pair<bool, bool>(std::size_t)>;
        const auto variant = [&](const std::string& kloName, const std::string& kvfName, const Kept& kept) {
            KloAnalysisDescription d = kloComplete;
            KvfAnalysisDescription k = kvfComplete;
            for (std::size_t s = 0; s < shape.lists.size(); ++s) {
                const auto [lines, profile] = kept(s);
                if (!lines) d.spectra[s].blocks.linePayload.reset();
                if (!profile) d.spectra[s].blocks.profilePayload.reset();
                if (!lines) k.spectra[s].lines.reset();
                if (!profile) k.spectra[s].profile.reset();
            }
            WriteKloAnalysis(BuildKloAnalysis(d), fresh(klo / kloName));
            WriteKvfAnalysis(BuildKvfAnalysis(k), fresh(kvf / kvfName));
        };
        for (std::size_t s = 0; s < shape.lists.size(); ++s) {
            const std::string n = "s" + std::to_string(s + 1);
            const auto only = [s](bool lines, bool profile) {
                return [=](std::size_t t) {
                    return t == s ? std::make_pair(lines, profile) : std::make_pair(true, true);
                };
            };
            variant(n + "-no-line-block", n + "-profile-only.d", only(false, true));
            variant(n + "-no-profile-block", n + "-line-only.d", only(true, false));
            variant(n + "-no-blocks", n + "-flags-0.d", only(false, false));
        }
        const auto isMs1 = [&](std::size_t s) { return shape.lists[s].empty(); };
        variant("ms1-profile-only", "ms1-profile-only.d",
                [&](std::size_t s) { return std::make_pair(!isMs1(s), isMs1(s)); });
        variant("ms1-line-only", "ms1-line-only.d",
                [&](std::size_t s) { return std::make_pair(isMs1(s), !isMs1(s)); });
    }
}

TEST(SweepFixtures, DISABLED_WritesSweepFixtures) {
    const char* target = std::getenv("LMV_SWEEP_FIXTURES");
    ASSERT_NE(target, nullptr) << "LMV_SWEEP_FIXTURES names the folder to write the analyses into";
    const fs::path root(target);
    const auto fresh = [&](const std::string& name) {
        const fs::path folder = root / name;
        fs::remove_all(folder);
        fs::create_directories(folder);
        return folder;
    };
    const auto klo = [&](const std::string& name, const KloAnalysisDescription& d) {
        const fs::path folder = fresh(name);
        WriteKloAnalysis(BuildKloAnalysis(d), folder);
        return folder;
    };

    // KLO: every spectrum's blocks in one, two or three sessions.
    klo("klo-one-session", KloConversionAnalysis());
    klo("klo-two-sessions", KloInSessions({0, 1, 1}));
    klo("klo-three-sessions", KloInSessions({0, 1, 2}));
    // The records and summaries in session 1 only, every spectrum's data behind it.
    klo("klo-data-in-session-2", KloInSessions({1, 1, 1}));
    klo("klo-data-in-sessions-2-3", KloInSessions({1, 1, 2}));
    {
        KloAnalysisDescription d = KloConversionAnalysis();
        for (KloSpectrumDescription& s : d.spectra) s.blocks.compress = true;
        klo("klo-compressed", d);
        // The summaries compressed too, as a single block per spectrum and as the collection.
        d.compressSummaries = true;
        klo("klo-compressed-summaries", d);
        d.summaryForm = KloSummaryForm::SingleBlocks;
        klo("klo-compressed-single-summaries", d);
        d.summaryForm = KloSummaryForm::Collection;
        d.compressSummaries = false;
        d.spectra.at(1).blocks.session = 1;
        d.spectra.at(2).blocks.session = 1;
        klo("klo-compressed-two-sessions", d);
    }
    klo("klo-profiles", KloWithEveryProfile());
    // Spectra numbered from 0 in the file, each with a profile.
    {
        KloAnalysisDescription d = KloNumberedFrom(0);
        d.spectra.at(1).blocks.profilePayload = KloWithEveryProfile().spectra.at(1).blocks.profilePayload;
        klo("klo-numbered-from-0", d);
        d = KloNumberedFrom(7);
        klo("klo-numbered-from-7", d);
    }
    // Layout choices a writer may make: list-layout directories, spare room behind every block, a
    // session type other than 0.
    {
        KloAnalysisDescription d = KloInSessions({0, 1, 1});
        d.listDirectories = true;
        klo("klo-list-directories", d);
        d = KloInSessions({0, 0, 1});
        d.reserve = 40;
        klo("klo-spare-room", d);
        d = KloConversionAnalysis();
        d.sessionType = 3;
        klo("klo-session-type", d);
    }
    {
        KloAnalysisDescription d = KloWithEveryProfile();
        for (std::size_t s = 1; s < d.spectra.size(); ++s) d.spectra[s].blocks.profileSession = 1;
        klo("klo-profiles-in-session-2", d);
    }
    // Summaries in one 0x13C block per spectrum, the last two in a session of their own; the older
    // 0x20 summaries; the older 0x10 and 0x11 data blocks.
    {
        KloAnalysisDescription d = KloConversionAnalysis();
        d.summaryForm = KloSummaryForm::SingleBlocks;
        d.secondSessionFrom = 1;
        klo("klo-single-summaries", d);
        d = KloConversionAnalysis();
        d.summaryForm = KloSummaryForm::OldQuick;
        klo("klo-old-summaries", d);
        d = KloConversionAnalysis();
        for (KloSpectrumDescription& s : d.spectra) s.blocks.oldBlocks = true;
        klo("klo-old-blocks", d);
    }
    // An MS1 without profile data before an MS2 of it with some; an MS(n) history of three.
    klo("klo-ms1-without-profile", KloMs1WithoutProfileBeforeMs2());
    klo("klo-ms3-history", KloMs3History());
    // MS1, two MS2 spectra, an MS3 of the second, MS1: a history whose scans nest.
    klo("klo-msn-nested", KloMsnAnalysis({{}, {445.12f}, {500.0f}, {500.0f, 600.0f}, {}}));
    // MS1, MS2, MS3, MS1; and MS1, MS2, an MS3 of no MS2, the MS1 with four spectrum codes, so that
    // its summary item still fits its layout when its precursor list's length takes them.
    klo("klo-msn-cycle", KloMsnAnalysis({{}, {445.12f}, {445.12f, 600.0f}, {}}));
    {
        KloAnalysisDescription d = KloMsnAnalysis({{}, {445.12f}, {512.3f, 600.0f}});
        const float codes[] = {0.0f, 0.0f, 1.0f, 0.0f};
        d.spectra.at(0).codeBytes.assign(reinterpret_cast<const uint8_t*>(codes),
                                         reinterpret_cast<const uint8_t*>(codes) + sizeof codes);
        klo("klo-ms3-of-no-ms2-codes", d);
    }
    {
        // The same with each spectrum's precursor list in its line data too.
        KloAnalysisDescription d = KloMs3History();
        const std::vector<std::vector<float>> lists = {{}, {445.12f}, {445.12f, 600.0f}};
        for (std::size_t s = 0; s < d.spectra.size(); ++s) {
            KloLinePayloadDescription payload;
            payload.constant = 1.0f;
            payload.lines = {{150.5f + 100.0f * static_cast<float>(s), 20.0f}};
            payload.items.push_back(KloPrecursorListItem(lists[s]));
            d.spectra[s].blocks.linePayload = KloLinePayload(payload);
        }
        klo("klo-ms3-history-own-lists", d);
    }
    // With extension.kvf: the enhanced MS/MS records of the three spectra.
    WriteFile(klo("klo-extension", KloConversionAnalysis()) / "extension.kvf", KloMsmsExtension());

    // KVF: the small analysis with every side file, finished; and while acquired (no spectrum
    // table or quick-information list in analysis.kvf: the index and analysis.kvf_xtr stand for
    // them).
    {
        KvfWithCalibrations kvf = KvfSmallAnalysisWithCalibrations();
        kvf.description.withIndex = true;
        kvf.description.withTable = true;
        fs::path folder = fresh("kvf-side-files.d");
        WriteKvfAnalysis(BuildKvfAnalysis(kvf.description), folder);
        WriteFile(folder / "calib.bin", kvf.calibBin);
        WriteFile(folder / "extension.kvf", KloMsmsExtension());

        // Finished, without side files: analysis.kvf's own spectrum table and quick-information
        // list are read.
        kvf.description.withIndex = false;
        kvf.description.withTable = false;
        folder = fresh("kvf-own-lists.d");
        WriteKvfAnalysis(BuildKvfAnalysis(kvf.description), folder);
        WriteFile(folder / "calib.bin", kvf.calibBin);

        // The same with quick-information entries that hold the calibration's bytes as 40-byte
        // blobs, as the maker's writer leaves them, and a fourth spectrum whose condition value
        // 0.5 leaves it out of the conversion.
        {
            KvfAnalysisDescription d = kvf.description;
            KvfSpectrumDescription leftOut = d.spectra.front();
            leftOut.retentionTicks = d.spectra.back().retentionTicks + 1000;
            leftOut.conditionValue = 0.5f;
            d.spectra.push_back(leftOut);
            for (KvfSpectrumDescription& spectrum : d.spectra) {
                spectrum.quickInfoBlob.assign(d.calibrationBlob.begin() + 4, d.calibrationBlob.end());
                spectrum.quickInfoBlob.resize(40);
            }
            folder = fresh("kvf-own-lists-blobs.d");
            WriteKvfAnalysis(BuildKvfAnalysis(d), folder);
            WriteFile(folder / "calib.bin", kvf.calibBin);
        }

        kvf.description.withIndex = true;
        kvf.description.withTable = true;
        kvf.description.withSpectrumTable = false;
        kvf.description.withQuickInfoList = false;
        folder = fresh("kvf-acquiring.d");
        WriteKvfAnalysis(BuildKvfAnalysis(kvf.description), folder);
        WriteFile(folder / "calib.bin", kvf.calibBin);
    }
    // KVF: the large analysis without side files, its quick-information entries rebuilt with
    // 40-byte blobs behind their values (as the maker's writer leaves the calibration's bytes)
    // and appended to analysis.kvf, whose directory names the new list.
    {
        KvfAnalysisImage image = LargeAnalysisImage();
        image.index.clear();
        image.table.clear();
        const auto u16At = [&image](uint64_t at) {
            return static_cast<uint16_t>(image.analysis[at] | image.analysis[at + 1] << 8);
        };
        // The calibration's bytes behind its head, from the first spectrum's calibration block
        // (its 12-byte head, then the stored calibration), padded to 40 bytes.
        std::vector<uint8_t> calibration;
        {
            const auto u32At = [&image](uint64_t at) {
                uint32_t value = 0;
                std::memcpy(&value, image.analysis.data() + at, 4);
                return value;
            };
            const uint64_t condition = image.spectra.at(0).condition;
            for (uint64_t at = condition + 40; at + 8 <= condition + u32At(condition); at += u32At(at)) {
                if (u16At(at + 4) != 0x0006) continue;
                calibration.assign(image.analysis.begin() + static_cast<std::ptrdiff_t>(at + 12 + 4),
                                   image.analysis.begin() + static_cast<std::ptrdiff_t>(at + u32At(at)));
                break;
            }
            calibration.resize(40);
        }
        const uint64_t list = image.quickInfoList;
        std::vector<uint8_t> record(image.analysis.begin() + static_cast<std::ptrdiff_t>(list),
                                    image.analysis.begin() + static_cast<std::ptrdiff_t>(list + 20));
        const uint64_t end =
            list + (image.analysis[list] | image.analysis[list + 1] << 8 | image.analysis[list + 2] << 16 |
                    uint64_t{image.analysis[list + 3]} << 24);
        for (uint64_t at = list + u16At(list + 8); at < end;) {
            const uint16_t length = u16At(at);
            std::vector<uint8_t> entry(image.analysis.begin() + static_cast<std::ptrdiff_t>(at),
                                       image.analysis.begin() + static_cast<std::ptrdiff_t>(at + length));
            entry.insert(entry.end(), calibration.begin(), calibration.end());
            PatchU16(entry, 0, static_cast<uint16_t>(entry.size()));
            PatchU16(entry, 4, length);
            record.insert(record.end(), entry.begin(), entry.end());
            at += length;
        }
        PatchU32(record, 0, static_cast<uint32_t>(record.size()));
        PatchU64(image.analysis, 20, image.analysis.size());
        image.analysis.insert(image.analysis.end(), record.begin(), record.end());
        WriteKvfAnalysis(image, fresh("kvf-large-own-lists.d"));
    }
    // KVF: the small analysis with its description and definition texts as a writer may lay them
    // out: empty texts at the next text's offset and as a zero byte in turn, each text padded.
    {
        KvfAnalysisDescription d = SmallAnalysis();
        d.withIndex = true;
        d.withTable = true;
        d.descriptionRecord = KvfDescriptionRecordLaidOut(
            {"", "Instrument", "Ann Smith", "AcquisitionControl", "4.1", "", "", "", "Sample One", "Comment"},
            KvfTextLayout::kMixed);
        d.definitionsRecord = KvfDefinitionsRecordLaidOut(
            {{7, 10, 0, {"Collision_Energy_Act", "", "Collision Energy", "", "%.1f", "eV"}},
             {9, 5, 0, {"Scan_Count_Set", "Acquisition", "", "", "", ""}}},
            KvfTextLayout::kMixed);
        WriteKvfAnalysis(BuildKvfAnalysis(d), fresh("kvf-text-layouts.d"));
        // The texts stored last field first: the comment before the name, the label last.
        d.descriptionRecord =
            KvfDescriptionRecordLaidOut({"Run 12", "Instrument", "Ann Smith", "AcquisitionControl", "4.1", "",
                                         "", "", "Sample One", "Comment"},
                                        KvfTextLayout::kReversed);
        d.definitionsRecord = KvfDefinitionsRecordLaidOut(
            {{7, 10, 0, {"Collision_Energy_Act", "", "Collision Energy", "", "%.1f", "eV"}},
             {9, 5, 0, {"Scan_Count_Set", "Acquisition", "", "", "", ""}}},
            KvfTextLayout::kReversed);
        WriteKvfAnalysis(BuildKvfAnalysis(d), fresh("kvf-text-reversed.d"));
    }

    // KVF: spectrum 2's line record without peaks as a writer leaves it when its columns differ in
    // length: the column header alone, under a size that still counts the columns. No side files.
    {
        KvfAnalysisDescription d = SmallAnalysis();
        d.spectra.at(1).lines = KvfLinesDescription{2, {}, {}};
        KvfAnalysisImage image = BuildKvfAnalysis(d);
        uint32_t size = 0;
        std::memcpy(&size, image.analysis.data() + image.spectra[1].line, 4);
        PatchU32(image.analysis, image.spectra[1].line, size + 88);
        PatchU32(image.analysis, image.spectra[1].line + 52 + 4, 0);
        PatchU32(image.analysis, image.spectra[1].line + 52 + 8, 0);
        WriteKvfAnalysis(image, fresh("kvf-empty-line.d"));
    }

    // KVF analyses of this project's writer whose spectra lack one kind of data: an MS1 with
    // profile data only among MS2 spectra with line data only; an MS3 of an MS2 with line data only.
    // The writer makes the folder.
    for (const auto& [name, spectra] :
         {std::make_pair("kvf-writer-ms1-profile-only.d", KvfMs1ProfileOnlyCycles()),
          std::make_pair("kvf-writer-ms3-of-line-only.d", KvfMs3OfLineOnlyMs2())}) {
        fs::remove_all(root / name);
        WriteWithKvfWriter(root / name, spectra);
    }

    // KVF MS(n) histories with their side files, finished and as an acquiring copy (its own
    // analysis.kvf_xtr, no lists in analysis.kvf): an MS1, MS2, MS3 without data, MS4, MS1; and 25
    // and 250 spectra in cycles of an MS1 and four MS2.
    for (const auto& [name, description] :
         {std::make_pair(std::string("kvf-ms4-history"), Ms4HistoryAnalysis()),
          std::make_pair(std::string("kvf-cycles-25"), CycledAnalysis(25)),
          std::make_pair(std::string("kvf-cycles-250"), CycledAnalysis(250))}) {
        WriteFinishedAndAcquiring(description, fresh(name + "-side-files.d"), fresh(name + "-acquiring.d"),
                                  false);
    }

    // KVF: an MS1, two MS2, an MS1, two MS2, an extension record on each MS2 (extension numbers 1 to
    // 4 on spectra 2, 3, 5 and 6), with its side files: finished, and as the writer's state between
    // two spectra (no lists of its own, side files without their file-end records).
    {
        KvfAnalysisDescription d = CycledAnalysis(3);
        const std::vector<KvfSpectrumDescription> cycle = d.spectra;
        d.spectra.insert(d.spectra.end(), cycle.begin(), cycle.end());
        for (std::size_t s = 0; s < d.spectra.size(); ++s) {
            d.spectra[s].retentionTicks = 1000u * static_cast<uint32_t>(s + 1);
            if (d.spectra[s].msLevel == 1) continue;
            KvfSubEntry entry;
            entry.typeGuid[0] = 0x42;
            entry.payload = {1, 2, static_cast<uint8_t>(s)};
            d.spectra[s].extensionEntries = {entry};
        }
        WriteFinishedAndAcquiring(d, fresh("kvf-extensions-side-files.d"),
                                  fresh("kvf-extensions-acquiring.d"), true);
    }

    // KVF: typed and legacy value tables whose entries are padded to 16 bytes, no side files.
    WriteKvfAnalysis(BuildKvfAnalysis(ValueTableAnalysis({16, 0x00, false})), fresh("kvf-value-tables.d"));
    // The same unpadded, with a second table of each kind behind them, with room to spare.
    WriteKvfAnalysis(BuildKvfAnalysis(ValueTableAnalysis({0, 0, false, true})), fresh("kvf-second-tables.d"));

    // Voxen: the bundled sample's two spectrum folders, cycles of three at two depths; the
    // cycle again with its middle folder skipped (it has no PDATA/1/PROCS), so that the spectrum
    // after it is written under its own place.
    WriteVoxenAnalysis(fresh("voxen-two-folders"), BundledVoxenSample());
    WriteVoxenAnalysis(fresh("voxen-cycle"), CycledVoxenAnalysis(1, 8));
    // Three cycles: an MS1 spectrum and its two MS/MS spectra, nested in its scan.
    WriteVoxenAnalysis(fresh("voxen-three-cycles"), CycledVoxenAnalysis(3, 8));
    {
        const fs::path folder = fresh("voxen-cycle-middle-skipped");
        WriteVoxenAnalysis(folder, CycledVoxenAnalysis(1, 8));
        fs::remove(folder / "0_A1" / "1" / "2SLin" / "PDATA" / "1" / "PROCS");
    }
}

// Writes the analyses of the MS(n) nesting sweeps, with the byte ranges each sweep damages in
// <root>/regions.txt (one line each: fixture, file, first and last offset, what the range holds):
//   klo-ms3-of-no-ms2 (MS1; MS2 of 445.12; MS3 of 512.3 and 600, the MS1 with four spectrum
//   codes), klo-ms1-ms2-ms3-ms1 (the same MS1 and MS2, an MS3 of 445.12 > 600, an MS1): each
//   spectrum's summary item, the summary collection block and each line block's header; the same
//   for klo-two-ms3-cycles (MS1; MS2 of 455.12; MS3 of 455.12 > 327.25; MS2 of 301.5; MS3 of
//   301.5 > 150.5; MS1) and klo-two-ms2-cycles (MS1; MS2 of 445.12; MS1; MS2 of 445.12; MS1);
//   kvf-orphan-ms3.d (MS1; MS2 of 111.125 with no data; MS3 of 111.125 > 104; MS2 of 112.375;
//   MS3 of 112.375 > 108.5; MS1) and kvf-ms1-ms1-no-data.d (MS1; MS1 with no data; MS2; MS3);
//   voxen-thirty (six cycles of one MS1 and four MS2 folders).
// Run it with LMV_NESTING_FIXTURES naming the folder to write into:
//
//   LMV_NESTING_FIXTURES=/tmp/nesting build/tests/test_app --gtest_also_run_disabled_tests
//       --gtest_filter=SweepFixtures.DISABLED_WritesNestingFixtures
TEST(SweepFixtures, DISABLED_WritesNestingFixtures) {
    const char* target = std::getenv("LMV_NESTING_FIXTURES");
    ASSERT_NE(target, nullptr) << "LMV_NESTING_FIXTURES names the folder to write the analyses into";
    const fs::path root(target);
    fs::create_directories(root);
    std::ofstream regions(root / "regions.txt", std::ios::trunc);
    const auto region = [&](const std::string& fixture, const std::string& file, uint64_t first,
                            uint64_t last, const std::string& what) {
        regions << fixture << ' ' << file << " 0x" << std::hex << first << "-0x" << last << std::dec << ' '
                << what << '\n';
    };
    const auto fresh = [&](const std::string& name) {
        fs::remove_all(root / name);
        fs::create_directories(root / name);
        return root / name;
    };

    const auto kloWithRegions = [&](const std::string& name, const std::vector<std::vector<float>>& lists) {
        KloAnalysisDescription d = KloMsnAnalysis(lists);
        const float codes[] = {0.0f, 0.0f, 1.0f, 0.0f};
        d.spectra.at(0).codeBytes.assign(reinterpret_cast<const uint8_t*>(codes),
                                         reinterpret_cast<const uint8_t*>(codes) + sizeof codes);
        const TarnexImage image = BuildKloAnalysis(d);
        WriteKloAnalysis(image, fresh(name));
        const auto word = [&](uint32_t at) {
            uint32_t value = 0;
            for (int i = 3; i >= 0; --i) value = value << 8 | image.bytes.at(at + static_cast<uint32_t>(i));
            return value;
        };
        for (const TarnexBlockInfo& block : image.sessions.at(0).blocks) {
            const uint32_t type = word(block.offset + 12);
            if (type == kKloSummaryCollection) {
                region(name, "analysis.klo", block.offset, block.offset + 48 + block.storedSize - 1,
                       "summary-collection-block");
                uint32_t at = block.offset + 52;
                for (uint32_t i = 0; i < word(block.offset + 48); at += 4 + word(at), ++i)
                    region(name, "analysis.klo", at, at + 3 + word(at),
                           "summary-item-" + std::to_string(i + 1));
            }
            if (type == kKloAnalysisData && word(block.offset + 40) == 2000)
                region(name, "analysis.klo", block.offset, block.offset + 47,
                       "line-block-header-" + std::to_string(word(block.offset + 36)));
        }
    };
    kloWithRegions("klo-ms3-of-no-ms2", {{}, {445.12f}, {512.3f, 600.0f}});
    kloWithRegions("klo-ms1-ms2-ms3-ms1", {{}, {445.12f}, {445.12f, 600.0f}, {}});
    kloWithRegions("klo-two-ms3-cycles", {{}, {455.12f}, {455.12f, 327.25f}, {301.5f}, {301.5f, 150.5f}, {}});
    kloWithRegions("klo-two-ms2-cycles", {{}, {445.12f}, {}, {445.12f}, {}});

    // Spectrum 2 without any data (data flags 0) in both KVF shapes.
    for (const auto& [name, lists] :
         {std::make_pair("kvf-orphan-ms3.d",
                         std::vector<std::vector<float>>{
                             {}, {111.125f}, {111.125f, 104.0f}, {112.375f}, {112.375f, 108.5f}, {}}),
          std::make_pair("kvf-ms1-ms1-no-data.d",
                         std::vector<std::vector<float>>{{}, {}, {445.12f}, {445.12f, 600.0f}})}) {
        KvfAnalysisDescription d = KvfMsnAnalysis(lists);
        d.spectra[1].profile.reset();
        d.spectra[1].lines.reset();
        WriteKvfAnalysis(BuildKvfAnalysis(d), fresh(name));
    }

    std::vector<VoxenAnalysisSpectrum> thirty;
    for (int c = 1; c <= 6; ++c) {
        for (int k = 0; k < 5; ++k) {
            VoxenAnalysisSpectrum spectrum;
            spectrum.relativePath = "0_A" + std::to_string(c) + "/1/" + std::to_string(k + 1) + "SLin";
            spectrum.options.fid.resize(8);
            for (std::size_t i = 0; i < 8; ++i)
                spectrum.options.fid[i] =
                    static_cast<std::int32_t>(1 + i * 37 + static_cast<std::size_t>(c * 5 + k));
            spectrum.options.polari = "1";
            if (k != 0) {
                spectrum.options.kind = VoxenSpectrumKind::FastPasted;
                spectrum.options.parent = 300.0 + 10.0 * c + 0.25 * k;
            }
            thirty.push_back(spectrum);
        }
    }
    WriteVoxenAnalysis(fresh("voxen-thirty"), thirty);
}

// Writes the analyses whose conversions measure the cost of the mzXML scan order, per size N of
// LMV_COST_SPECTRA (a comma-separated list; default 1000,3000,10000,20000):
//   <root>/kvf-<N>-ms2a-without-data.d, kvf-<N>-every-spectrum.d, klo-<N>-ms2a-without-lines,
//   klo-<N>-every-spectrum (tests/support/msn_cycle_analyses.h gives the cycles). Run it with
// LMV_COST_FIXTURES naming the folder to write into:
//
//   LMV_COST_FIXTURES=/tmp/cost build/tests/test_app --gtest_also_run_disabled_tests
//       --gtest_filter=SweepFixtures.DISABLED_WritesMsnCycleAnalyses
TEST(SweepFixtures, DISABLED_WritesMsnCycleAnalyses) {
    const char* target = std::getenv("LMV_COST_FIXTURES");
    ASSERT_NE(target, nullptr) << "LMV_COST_FIXTURES names the folder to write the analyses into";
    const fs::path root(target);
    const std::vector<std::size_t> spectra =
        NumbersFromEnvironment("LMV_COST_SPECTRA", "1000,3000,10000,20000");
    const auto fresh = [&](const std::string& name) {
        fs::remove_all(root / name);
        fs::create_directories(root / name);
        return root / name;
    };
    for (const std::size_t n : spectra) {
        const std::string size = std::to_string(n);
        WriteKvfAnalysis(BuildKvfAnalysis(KvfMsnCycles(n, true)),
                         fresh("kvf-" + size + "-ms2a-without-data.d"));
        WriteKvfAnalysis(BuildKvfAnalysis(KvfMsnCycles(n, false)),
                         fresh("kvf-" + size + "-every-spectrum.d"));
        WriteKloAnalysis(BuildKloAnalysis(KloMsnCycles(n, true)),
                         fresh("klo-" + size + "-ms2a-without-lines"));
        WriteKloAnalysis(BuildKloAnalysis(KloMsnCycles(n, false)), fresh("klo-" + size + "-every-spectrum"));
    }
}

// The cycled analysis (CycledAnalysis) with `points` profile points per spectrum, and lines behind
// its own up to `ms1Lines` in each MS1 and `ms2Lines` in each MS2.
KvfAnalysisDescription CycledAnalysisOfSize(uint32_t count, uint32_t points, uint32_t ms1Lines,
                                            uint32_t ms2Lines) {
    KvfAnalysisDescription d = CycledAnalysis(count);
    for (uint32_t s = 0; s < count; ++s) {
        KvfSpectrumDescription& spectrum = d.spectra[s];
        spectrum.profile->values.clear();
        for (uint32_t i = 0; i < points; ++i) spectrum.profile->values.push_back(LargeProfileIntensity(s, i));
        KvfLinesDescription& lines = *spectrum.lines;
        const uint32_t wanted = spectrum.msLevel == 1 ? ms1Lines : ms2Lines;
        const double last = *std::max_element(lines.positions.begin(), lines.positions.end());
        for (uint32_t k = 1; lines.positions.size() < wanted; ++k) {
            lines.positions.push_back(last + 3.0 * k);
            lines.intensities.push_back(10.0 + (s * 31 + k * 17) % 1000);
        }
    }
    return d;
}

// Writes, per size N of LMV_CYCLED_SPECTRA (a comma-separated list; default 250,1000,10000), the
// cycled analysis (CycledAnalysis) three ways, for the cost measurements of the open paths:
//   <root>/kvf-cycles-N.d (finished, no side files), kvf-cycles-N-side-files.d (finished, with
//   them), kvf-cycles-N-acquiring.d (the writer's state between two spectra: no lists of its own in
//   analysis.kvf, both side files ending at a whole frame without their file-end record);
//   and the same with 200 profile points, 50 lines in each MS1 and 15 in each MS2:
//   kvf-cycles-N-p200.d, kvf-cycles-N-p200-side-files.d, kvf-cycles-N-p200-acquiring.d.
// Run it with LMV_CYCLED_FIXTURES naming the folder to write into:
//
//   LMV_CYCLED_FIXTURES=/tmp/cycled LMV_CYCLED_SPECTRA=1000 build/tests/test_app
//       --gtest_also_run_disabled_tests --gtest_filter=SweepFixtures.DISABLED_WritesCycledKvfCopies
TEST(SweepFixtures, DISABLED_WritesCycledKvfCopies) {
    const char* target = std::getenv("LMV_CYCLED_FIXTURES");
    ASSERT_NE(target, nullptr) << "LMV_CYCLED_FIXTURES names the folder to write the analyses into";
    const fs::path root(target);
    const auto fresh = [&](const std::string& name) {
        fs::remove_all(root / name);
        fs::create_directories(root / name);
        return root / name;
    };
    for (const std::size_t size : NumbersFromEnvironment("LMV_CYCLED_SPECTRA", "250,1000,10000")) {
        const auto n = static_cast<uint32_t>(size);
        for (const auto& [suffix, description] :
             {std::make_pair(std::string(), CycledAnalysis(n)),
              std::make_pair(std::string("-p200"), CycledAnalysisOfSize(n, 200, 50, 15))}) {
            const std::string name = "kvf-cycles-" + std::to_string(n) + suffix;
            WriteKvfAnalysis(BuildKvfAnalysis(description), fresh(name + ".d"));
            WriteFinishedAndAcquiring(description, fresh(name + "-side-files.d"),
                                      fresh(name + "-acquiring.d"), true);
        }
    }
}

// Writes the analyses whose conversions measure the cost of a summary whose precursor list holds
// a value no m/z can be, per length N of LMV_PRECURSOR_VALUES (a comma-separated list; default
// 1000,4000,16000): <root>/klo-<N>-precursors-nan, spectrum 2's list N values long, the last NaN
// (KloLongPrecursorList), every block matching its checksum. Run it with LMV_PRECURSOR_FIXTURES
// naming the folder to write into:
//
//   LMV_PRECURSOR_FIXTURES=/tmp/precursors build/tests/test_app --gtest_also_run_disabled_tests
//       --gtest_filter=SweepFixtures.DISABLED_WritesLongPrecursorLists
TEST(SweepFixtures, DISABLED_WritesLongPrecursorLists) {
    const char* target = std::getenv("LMV_PRECURSOR_FIXTURES");
    ASSERT_NE(target, nullptr) << "LMV_PRECURSOR_FIXTURES names the folder to write the analyses into";
    const fs::path root(target);
    for (const std::size_t length : NumbersFromEnvironment("LMV_PRECURSOR_VALUES", "1000,4000,16000")) {
        const fs::path folder = root / ("klo-" + std::to_string(length) + "-precursors-nan");
        fs::remove_all(folder);
        fs::create_directories(folder);
        WriteKloAnalysis(BuildKloAnalysis(KloLongPrecursorList(length)), folder);
    }
}

// Writes one analysis per line of the file LMV_MSN_SHAPES into the folder LMV_MSN_SHAPES_OUT. A
// line is `<name> <kvf|klo> <spectra>`, the spectra separated by ';', each its precursor m/z values
// separated by ',' (none for an MS1; "-" stands for an MS1 too), with a trailing '!' for a spectrum
// without the data a line export writes (a KVF spectrum without any data, data flags 0; a KLO
// spectrum without its line block) or '^' for one without profile data (a KVF spectrum of lines
// only, a KLO spectrum without its profile block). The KVF analyses are written as <name>.d with
// their side files.
//
//   LMV_MSN_SHAPES=shapes.txt LMV_MSN_SHAPES_OUT=/tmp/shapes build/tests/test_app
//       --gtest_also_run_disabled_tests --gtest_filter=SweepFixtures.DISABLED_WritesMsnShapes
TEST(SweepFixtures, DISABLED_WritesMsnShapes) {
    const char* shapes = std::getenv("LMV_MSN_SHAPES");
    const char* target = std::getenv("LMV_MSN_SHAPES_OUT");
    ASSERT_NE(shapes, nullptr) << "LMV_MSN_SHAPES names the file of shapes";
    ASSERT_NE(target, nullptr) << "LMV_MSN_SHAPES_OUT names the folder to write the analyses into";
    std::ifstream in(shapes);
    std::string name, format, spectra;
    while (in >> name >> format >> spectra) {
        std::vector<std::vector<float>> lists;
        std::vector<char> without;
        std::size_t at = 0;
        while (at <= spectra.size()) {
            const std::size_t semicolon = std::min(spectra.find(';', at), spectra.size());
            std::string text = spectra.substr(at, semicolon - at);
            at = semicolon + 1;
            const char lacks =
                !text.empty() && (text.back() == '!' || text.back() == '^') ? text.back() : ' ';
            if (lacks != ' ') text.pop_back();
            std::vector<float> list;
            for (std::size_t from = 0; !text.empty() && text != "-" && from <= text.size();) {
                const std::size_t comma = std::min(text.find(',', from), text.size());
                list.push_back(std::stof(text.substr(from, comma - from)));
                from = comma + 1;
            }
            lists.push_back(list);
            without.push_back(lacks);
        }
        const fs::path folder = fs::path(target) / (format == "kvf" ? name + ".d" : name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        if (format == "kvf") {
            KvfAnalysisDescription d = KvfMsnAnalysis(lists);
            d.withIndex = true;
            d.withTable = true;
            for (std::size_t s = 0; s < lists.size(); ++s) {
                if (without[s] != ' ') d.spectra[s].profile.reset();
                if (without[s] == '!') d.spectra[s].lines.reset();
            }
            WriteKvfAnalysis(BuildKvfAnalysis(d), folder);
        } else {
            KloAnalysisDescription d = KloMsnAnalysis(lists);
            for (std::size_t s = 0; s < lists.size(); ++s) {
                if (without[s] == '!') d.spectra[s].blocks.linePayload.reset();
                if (without[s] == '^') d.spectra[s].blocks.profilePayload.reset();
            }
            WriteKloAnalysis(BuildKloAnalysis(d), folder);
        }
    }
}

}  // namespace
}  // namespace test
}  // namespace lumivane
