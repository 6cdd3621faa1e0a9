// Voxen spectra written through the write registry's creators and read back through the Voxen
// readers: acquired TOF, FAST pasted and Vorm spectra, then processed spectra with peak lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "backends/voxen/writer/voxen_openers.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omradef/processed_read_interfaces.h"
#include "omra/src/omradef/read_interfaces.h"
#include "omra/src/omrageneric/factory_registry.h"
#include "tests/support/temp_folder.h"
#include "tests/support/voxen_analysis_builder.h"
#include "tests/voxen/scoped_voxen_definitions_folder.h"
#include "tests/voxen/voxen_write_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace QORV::OMRA;
using lumivane::test::DefinitionId;
using lumivane::test::ScopedVoxenDefinitionsFolder;
using lumivane::test::SetNumberByName;
using lumivane::test::SetTextByName;
using lumivane::test::TempFolder;

// One spectrum as the test writes it and expects it back.
struct WrittenSpectrum {
    // Doubles as the label of failure messages and as the ACQMETH text written and read back, so
    // each row needs a name of its own.
    const char* name;
    // Compared with the answer of GetAcquisitionMode after reading: 1 and 2 in the TOF rows, 5 in
    // the FAST pasted row, 6 in the Vorm rows.
    int32_t mode;      // SetKeyCode1
    int32_t polarity;  // SetKeyCode0: 0 positive, 1 negative
    // Used twice: the writer stores its calibration, and after reading its IndexToMass gives the
    // mass expected at each index.
    WRITE::CalibrationTransformatorPtr transformator;
    std::vector<int32_t> intensities;
    std::string folder;                     // "CurrSpecFile", or empty for a composed folder
    // The names are looked up in m_fastDefinitions, and the value type found there decides whether
    // a number is expected back as an integer or as a double.
    std::map<std::string, double> numbers;  // by parameter name
    double parent = 0.0;                    // precursor given as the "Parent" value; 0 for none
    // After reading, this is the key that finds the spectrum again, so the test does not depend on
    // the order in which the reader lists the spectra.
    WRITE::CGuid guid;                      // the GUID AddSpectrum answered
};

// The definitions a reader hands out for the analysis at `folder`.
WRITE::ParameterDefinitionMap ReadDefinitions(const fs::path& folder) {
    const auto analysis = READ::IAcquiredData::Open(folder.string());
    WRITE::ParameterDefinitionMap definitions;
    analysis->GetMetaInfo()->GetParameterDefinitionsAlt(definitions);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and this function
    // has one to return.
    EXPECT_FALSE(definitions.empty());
    return definitions;
}

using Tree = std::map<std::string, std::string>;

// Every folder and file below `root` with the bytes of each file, for telling that a step left
// the tree exactly as it was.
Tree TreeWithContents(const fs::path& root) {
    Tree tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // The index operator makes the entry before the kind is looked at, so a folder is recorded
        // too, with empty content. An empty folder left behind therefore counts as a change.
        std::string& content = tree[entry.path().string()];
        if (!entry.is_regular_file()) continue;
        // Binary mode keeps line ends and a Ctrl-Z byte as they are stored on platforms that
        // translate text files.
        std::ifstream in(entry.path(), std::ios::binary);
        content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return tree;
}

// The paths that came, went or changed their bytes between two trees.
std::set<std::string> Changed(const Tree& before, const Tree& after) {
    // With {x: "1", y: "2"} before and {x: "1", y: "3", z: ""} after, the first loop adds y and
    // the second adds z, so the answer is {y, z}. Two equal trees give an empty set.
    std::set<std::string> changed;
    for (const auto& [path, content] : before) {
        const auto found = after.find(path);
        if (found == after.end() || found->second != content) changed.insert(path);
    }
    // Paths in both trees were judged by the first loop, so here just the ones missing from
    // `before` are added.
    for (const auto& [path, content] : after) {
        if (before.count(path) == 0) changed.insert(path);
    }
    return changed;
}

// The first entry with the id decides, and an id that is not in the list gives false. T is deduced
// from the list and from the value, so callers must convert the value to the list's type first, as
// with std::string(s.name). The comparison is exact for doubles too, which suits test values such
// as 0.125 that binary holds without rounding.
template <class T>
bool HasValue(const std::vector<std::pair<int32_t, T>>& values, int32_t id, const T& value) {
    for (const auto& [key, v] : values) {
        if (key == id) return v == value;
    }
    return false;
}

// Gives each test a fresh temporary folder and two sets of parameter definitions to write with.
// The sets come from two small analyses that are built here and opened with the reader, so the
// tests look parameters up by name and use the ids the reader hands out.
class VoxenRoundTrip : public ::testing::Test {
protected:
    VoxenRoundTrip() : m_tables(LMV_VOXEN_TABLES_DIR) {
        // ASSERT cannot be used in a constructor, so a failed registration is recorded and the
        // set-up goes on.
        EXPECT_TRUE(RegisterVoxenOpeners());
        // Definitions of TOF spectra from the bundled sample, of FAST and Vorm spectra from an
        // analysis whose first spectrum is FAST pasted.
        lumivane::test::WriteVoxenAnalysis(m_temp.Path() / "tof", lumivane::test::BundledVoxenSample());
        // One spectrum with three values is enough, as this analysis is opened just for its
        // definitions.
        lumivane::test::VoxenAnalysisSpectrum fast;
        fast.relativePath = "0_A1/1/1SLin";
        fast.options.kind = lumivane::test::VoxenSpectrumKind::FastPasted;
        fast.options.fid = {1, 2, 3};
        fast.options.parent = 300.0;
        lumivane::test::WriteVoxenAnalysis(m_temp.Path() / "fast", {fast});
        m_tofDefinitions = ReadDefinitions(m_temp.Path() / "tof");
        m_fastDefinitions = ReadDefinitions(m_temp.Path() / "fast");
    }

    // Lies beside "tof" and "fast" and is not made by the fixture. The writers have to create it,
    // and the spectra behind the definitions do not turn up when a test reads its own analysis
    // back.
    fs::path Analysis() const { return m_temp.Path() / "Sample"; }

    // Declared first, so it is constructed before the other members and destroyed after them: it
    // is in place when the constructor body reads the definitions and outlives the temporary
    // files.
    ScopedVoxenDefinitionsFolder m_tables;
    TempFolder m_temp;
    // The tests look up texts here, such as ACQMETH and CurrSpecFile.
    WRITE::ParameterDefinitionMap m_tofDefinitions;
    // The tests look up numbers here, such as DataTyp, AQOP_m and Parent.
    WRITE::ParameterDefinitionMap m_fastDefinitions;
};

// Writes acquired spectra and reads them back, then adds processed spectra to the same analysis
// and reads those. The order matters, because the processed rows reuse the calibration, mode and
// polarity, and in one case the folder, of spectra written in the first part.
TEST_F(VoxenRoundTrip, AcquiredAndProcessedSpectraReadBack) {
    WriteFactoryRegistry::AcquiredDataCreator acquiredCreator;
    WriteFactoryRegistry::ProcessedDataCreator processedCreator;
    ASSERT_TRUE(
        GetWriteFactoryRegistry().FindAcquiredDataCreator(acquiredCreator, DataFormatId::VoxenFolder));
    ASSERT_TRUE(
        GetWriteFactoryRegistry().FindProcessedDataCreator(processedCreator, DataFormatId::VoxenFolder));

    const std::string a = Analysis().string();
    // The rows cover negative and large intensities, both polarities, and folders composed by the
    // writer as well as given in full. A given folder name carries the parent mass with four
    // decimals, 500.25 as 500.2500.FAST and 750.5 as 750.5000.Vorm, so keep the name and the
    // parent value in step when changing a row.
    std::vector<WrittenSpectrum> spectra = {
        {"TOF mode 1, positive",
         1,
         0,
         lumivane::test::TofTransformator(),
         {10, -20, 30, 2000000},
         "",
         {{"HPClOrd", 3}, {"Hpcgc0", 0.125}},
         0.0,
         {}},
        {"TOF mode 2, negative",
         2,
         1,
         lumivane::test::TofTransformator(),
         {0, 1, 2, 3, 4},
         "",
         {{"SEGNO", 2}},
         0.0,
         {}},
        {"FAST pasted",
         5,
         0,
         lumivane::test::LinearTransformator(100.0, 0.5),
         {7, 8, 9},
         a + "/0_A1/1/500.2500.FAST/1SLin",
         {{"DataTyp", 1}, {"AQOP_m", 0}},
         500.25,
         {}},
        {"Vorm",
         6,
         1,
         lumivane::test::LinearTransformator(200.0, 0.25),
         {4, 5, 6, 7},
         a + "/0_A1/1/750.5000.Vorm/1SRef",
         {{"DataTyp", 2}, {"AQOP_m", 0}},
         750.5,
         {}},
    };
    // A Vorm spectrum with its own calibration, over flight times the calibration covers.
    std::vector<int32_t> vormIntensities(1200);
    // The values run from 0 to 96 and start over: index 96 holds 96, index 97 holds 0 and the
    // last, index 1199, holds 35. A lost or shifted value breaks the pattern.
    for (std::size_t i = 0; i < vormIntensities.size(); ++i)
        vormIntensities[i] = static_cast<int32_t>(i % 97);
    spectra.push_back({"Vorm calibration",
                       6,
                       0,
                       lumivane::test::VormTransformator(),
                       vormIntensities,
                       a + "/0_A1/1/2000.0000.Vorm/1SRef",
                       {{"AQOP_m", 0}},
                       2000.0,
                       {}});

    {
        // The writer is held in this block alone, so the test lets go of it before the analysis is
        // opened for reading.
        const std::shared_ptr<WRITE::IAcquiredData> writer = acquiredCreator(a, 0, 0);
        ASSERT_NE(writer, nullptr);
        const auto meta = writer->CreateMetaInfo();
        // The tests take 2 as the answer of a call that did its work, here and in the setters and
        // getters below.
        ASSERT_EQ(meta->SetParameterDefinitionCollection(m_tofDefinitions), 2);
        // Both sets are handed over because a single spectrum draws on both: its texts are named
        // in the TOF set, its numbers and precursor in the FAST set.
        ASSERT_EQ(meta->SetParameterDefinitionCollection(m_fastDefinitions), 2);
        // Taken by non-const reference, as AddSpectrum stores the GUID in the row for the
        // comparison after reading.
        for (WrittenSpectrum& s : spectra) {
            SCOPED_TRACE(s.name);
            const auto parameter = writer->CreateSpectrumParameter();
            ASSERT_EQ(parameter->SetCalibrationTransformator(s.transformator), 2);
            ASSERT_EQ(parameter->SetKeyCode1(s.mode), 2);
            ASSERT_EQ(parameter->SetKeyCode0(s.polarity), 2);
            ASSERT_EQ(SetTextByName(*parameter, m_tofDefinitions, "ACQMETH", s.name), 2);
            for (const auto& [key, value] : s.numbers) {
                ASSERT_EQ(SetNumberByName(*parameter, m_fastDefinitions, key, value), 2) << key;
            }
            // 0.0 stands for no precursor, so the parameter is left unset instead of being written
            // as a mass of zero.
            if (s.parent != 0.0) {
                ASSERT_EQ(SetNumberByName(*parameter, m_fastDefinitions, "Parent", s.parent), 2);
            }
            // The two TOF rows give no folder, which leaves the choice of one to the writer.
            if (!s.folder.empty()) {
                ASSERT_EQ(SetTextByName(*parameter, m_tofDefinitions, "CurrSpecFile", s.folder), 2);
            }
            const auto data = writer->CreateSpectrumRawData();
            ASSERT_EQ(data->SetIntensities(s.intensities), 2);
            // Comes last, once the parameters and the intensities are complete, since this call
            // takes both.
            ASSERT_EQ(writer->AddSpectrum(s.guid, parameter, data), 2);
            EXPECT_FALSE(s.guid.IsNil());
        }
    }

    const auto analysis = READ::IAcquiredData::Open(a);
    std::vector<std::shared_ptr<const READ::IMSSpectrum>> read;
    analysis->GetSpectra(read);
    ASSERT_EQ(read.size(), spectra.size());
    std::map<READ::CGuid, int32_t> indices;
    // Maps a GUID to the position of its spectrum in `read`, which ties the written rows to the
    // spectra read.
    analysis->GetGuidIndexMap(indices);
    for (const WrittenSpectrum& s : spectra) {
        SCOPED_TRACE(s.name);
        // Checked before the lookup, so that a missing GUID is reported under the row's name and
        // not as an exception from at().
        ASSERT_EQ(indices.count(s.guid), 1u);
        const auto& spectrum = read.at(static_cast<std::size_t>(indices.at(s.guid)));
        const auto raw = spectrum->GetRawData();
        ASSERT_NE(raw, nullptr);
        std::vector<int32_t> intensities;
        raw->GetIntensities(intensities);
        EXPECT_EQ(intensities, s.intensities);
        std::vector<double> masses;
        raw->GetMasses(masses);
        // Without this check, an empty list of masses would pass the loop below with nothing
        // compared.
        ASSERT_EQ(masses.size(), s.intensities.size());
        for (std::size_t i = 0; i < masses.size(); ++i) {
            // EXPECT_DOUBLE_EQ allows four units in the last place, so the calibration read back
            // must give nearly the same double at every index, up to 1199 in the long Vorm row.
            EXPECT_DOUBLE_EQ(masses[i], s.transformator->IndexToMass(static_cast<int>(i))) << i;
        }

        const auto parameter = spectrum->GetParameter();
        // Starts at a value that no row expects, so a getter that leaves it untouched cannot pass
        // as positive polarity.
        int32_t polarity = -1;
        ASSERT_EQ(parameter->GetPolarity(polarity), 2);
        EXPECT_EQ(polarity, s.polarity);
        int32_t mode = -1;
        EXPECT_EQ(parameter->GetAcquisitionMode(mode), 2);
        EXPECT_EQ(mode, s.mode) << "the kind of spectrum the reader sees";
        std::vector<double> precursors;
        (void)parameter->GetPrecursorMasses(precursors);
        // Rows without a parent are not compared, and the getter's answer is ignored for that
        // reason. The others must give exactly one mass. Equality without a tolerance works
        // because 500.25, 750.5 and 2000.0 have exact binary forms.
        if (s.parent != 0.0) {
            EXPECT_EQ(precursors, std::vector<double>{s.parent});
        }
        std::vector<std::pair<int32_t, std::string>> texts;
        parameter->GetParameterValues(texts);
        // The id comes from the definitions given to the writer, so the reader must hand the text
        // back under that same id.
        EXPECT_TRUE(HasValue(texts, DefinitionId(m_tofDefinitions, "ACQMETH"), std::string(s.name)));
        std::vector<std::pair<int32_t, int32_t>> ints;
        std::vector<std::pair<int32_t, double>> doubles;
        parameter->GetParameterValues(ints);
        parameter->GetParameterValues(doubles);
        for (const auto& [key, value] : s.numbers) {
            // The reader takes the segment number from the folder name, and the writer keeps it
            // out of the parameter files.
            if (key == "SEGNO") continue;
            const auto entry = lumivane::test::DefinitionNamed(m_fastDefinitions, key);
            // The test table keeps its numbers as doubles, while the reader returns integers and
            // doubles in separate lists. The definition's type picks the list to search, and an
            // integer parameter is cast first, 3.0 to 3.
            if (entry->GetValueType() == ParameterValueTypeInt32) {
                EXPECT_TRUE(HasValue(ints, entry->GetId(), static_cast<int32_t>(value))) << key;
            } else {
                EXPECT_TRUE(HasValue(doubles, entry->GetId(), value)) << key;
            }
        }
    }

    // Processed spectra over the first TOF and the FAST spectrum, each with a peak list.
    struct ProcessedSpectrum {
        // 0 is the row "TOF mode 1, positive" and 2 is "FAST pasted". Inserting a row before these
        // in `spectra` shifts the meaning of the index.
        std::size_t written;  // index into `spectra`
        std::vector<double> intensities;
        // One map for each peak, from property name to value. Peaks of one list may carry
        // different properties: the second peak of the first row has a mass but no intensity.
        std::vector<std::map<std::string, double>> peaks;
        WRITE::CGuid guid;
    };
    std::vector<ProcessedSpectrum> processed = {
        {0, {1.5, 2.25, 1000.125, -3.0}, {{{"mass", 1234.5}, {"intensity", 88.0}}, {{"mass", 1300.25}}}, {}},
        {2, {0.001, 1.0e6, 42.0}, {{{"mass", 101.0}, {"meth", 2.0}}}, {}},
    };
    {
        const std::shared_ptr<WRITE::IProcessedData> writer = processedCreator(a);
        ASSERT_NE(writer, nullptr);
        ASSERT_EQ(writer->CreateMetaInfo()->SetParameterDefinitionCollection(m_tofDefinitions), 2);
        ASSERT_EQ(writer->CreateMetaInfo()->SetParameterDefinitionCollection(m_fastDefinitions), 2);
        // Runs parallel to `processed`. The first folder lies directly below the analysis; the
        // second is the one that already holds the acquired FAST spectrum, so acquired and
        // processed data share it.
        const std::vector<std::string> folders = {a + "/1Lin", spectra[2].folder};
        for (std::size_t k = 0; k < processed.size(); ++k) {
            ProcessedSpectrum& p = processed[k];
            const WrittenSpectrum& s = spectra[p.written];
            const auto parameter = writer->CreateSpectrumParameter();
            ASSERT_EQ(parameter->SetCalibrationTransformator(s.transformator), 2);
            ASSERT_EQ(parameter->SetKeyCode1(s.mode), 2);
            ASSERT_EQ(parameter->SetKeyCode0(s.polarity), 2);
            ASSERT_EQ(SetTextByName(*parameter, m_tofDefinitions, "CurrSpecFile", folders[k]), 2);
            const auto data = writer->CreateSpectrumProfileData();
            ASSERT_EQ(data->SetIntensities(p.intensities), 2);
            // Must come before AddPeakList, which needs the GUID stored here to attach the peak
            // list to this spectrum.
            ASSERT_EQ(writer->AddSpectrum(p.guid, parameter, data), 2);

            const auto peakList = writer->CreatePeakList();
            ASSERT_EQ(peakList->SetCreator("round trip"), 2);
            // Gives 10 and 11, so peak lists attached to the wrong spectrum are noticed when read
            // back.
            ASSERT_EQ(peakList->SetNumberOfSummedSpectra(static_cast<int32_t>(k) + 10), 2);
            ASSERT_EQ(peakList->SetAllPeaks(p.peaks), 2);
            WRITE::CGuid peakListGuid;
            ASSERT_EQ(writer->AddPeakList(peakListGuid, peakList, p.guid), 2);
            EXPECT_FALSE(peakListGuid.IsNil());
        }
    }

    // The processed reader is also taken from the registry, so the lookup by data format is tested
    // along with the reading.
    ReadFactoryRegistry::ProcessedDataOpener processedOpener;
    ASSERT_TRUE(GetReadFactoryRegistry().FindProcessedDataOpener(processedOpener, DataFormatId::VoxenFolder));
    const auto processedData = processedOpener(a);
    ASSERT_NE(processedData, nullptr);
    std::vector<std::shared_ptr<const READ::IMSProcSpectrum>> readProcessed;
    processedData->GetSpectra(readProcessed);
    std::map<READ::CGuid, int32_t> processedIndices;
    processedData->GetGuidIndexMap(processedIndices);
    for (std::size_t k = 0; k < processed.size(); ++k) {
        const ProcessedSpectrum& p = processed[k];
        SCOPED_TRACE(spectra[p.written].name);
        ASSERT_EQ(processedIndices.count(p.guid), 1u);
        const auto& spectrum = readProcessed.at(static_cast<std::size_t>(processedIndices.at(p.guid)));
        std::vector<double> intensities;
        spectrum->GetProfileData()->GetIntensities(intensities);
        // The loop below runs to the size that was read and indexes the expected values with it,
        // so a longer list would run past their end.
        ASSERT_EQ(intensities.size(), p.intensities.size());
        // The processed file holds integers scaled by a power of two, the largest magnitude at
        // 2^29 or more: one step of it is at most the largest magnitude / 2^29.
        double largest = 0.0;
        // Magnitudes are compared because a negative value could be the largest. The first
        // spectrum gives 1000.125 and so a tolerance of about 1.9e-6; the second gives 1.0e6 and
        // about 0.0019. The tolerance is the same for all points of a spectrum, small ones
        // included.
        for (const double v : p.intensities) largest = std::max(largest, std::fabs(v));
        for (std::size_t i = 0; i < intensities.size(); ++i) {
            EXPECT_NEAR(intensities[i], p.intensities[i], largest / std::ldexp(1.0, 29)) << i;
        }

        const auto peakList = spectrum->GetPeakList();
        ASSERT_NE(peakList, nullptr);
        std::string creator;
        EXPECT_EQ(peakList->GetCreator(creator), 2);
        EXPECT_EQ(creator, "round trip");
        int32_t shots = 0;
        EXPECT_EQ(peakList->GetNumberOfSummedSpectra(shots), 2);
        EXPECT_EQ(shots, static_cast<int32_t>(k) + 10);
        std::vector<std::map<std::string, double>> peaks;
        peakList->GetAllPeaks(peaks);
        // Whole maps are compared, so a property that was not given must stay absent: the peak at
        // 1300.25 may not come back with an intensity of 0.
        EXPECT_EQ(peaks, p.peaks);
    }
}

// The folder the processed-data writer makes for a spectrum of its own (parameter files and
// pdata/1, no fid), between acquired spectrum folders, is no spectrum folder: the acquired
// spectra are listed under their own positions, and nothing is said of it.
TEST_F(VoxenRoundTrip, ProcessedDataFolderIsNoSpectrumFolder) {
    WriteFactoryRegistry::AcquiredDataCreator acquiredCreator;
    WriteFactoryRegistry::ProcessedDataCreator processedCreator;
    ASSERT_TRUE(
        GetWriteFactoryRegistry().FindAcquiredDataCreator(acquiredCreator, DataFormatId::VoxenFolder));
    ASSERT_TRUE(
        GetWriteFactoryRegistry().FindProcessedDataCreator(processedCreator, DataFormatId::VoxenFolder));
    const std::string a = Analysis().string();
    // Positions 1 and 3 leave room for the processed folder at position 2, so it falls between the
    // two when the folders are listed in order.
    const std::vector<std::string> acquiredFolders = {a + "/0_A1/1/1SRef", a + "/0_A1/3/1SRef"};
    // Sized in advance, because AddSpectrum writes each GUID straight into its element.
    std::vector<WRITE::CGuid> guids(acquiredFolders.size());
    {
        const std::shared_ptr<WRITE::IAcquiredData> writer = acquiredCreator(a, 0, 0);
        ASSERT_EQ(writer->CreateMetaInfo()->SetParameterDefinitionCollection(m_tofDefinitions), 2);
        for (std::size_t k = 0; k < acquiredFolders.size(); ++k) {
            const auto parameter = writer->CreateSpectrumParameter();
            ASSERT_EQ(parameter->SetCalibrationTransformator(lumivane::test::TofTransformator()), 2);
            ASSERT_EQ(parameter->SetKeyCode1(1), 2);
            ASSERT_EQ(SetTextByName(*parameter, m_tofDefinitions, "CurrSpecFile", acquiredFolders[k]), 2);
            const auto data = writer->CreateSpectrumRawData();
            // The last value is 3 for the first folder and 4 for the second, so the two spectra
            // differ in content.
            ASSERT_EQ(data->SetIntensities(std::vector<int32_t>{1, 2, static_cast<int32_t>(k) + 3}), 2);
            ASSERT_EQ(writer->AddSpectrum(guids[k], parameter, data), 2);
        }
    }
    const fs::path processedFolder = fs::path(a) / "0_A1" / "2" / "1SRef";
    {
        const std::shared_ptr<WRITE::IProcessedData> writer = processedCreator(a);
        ASSERT_EQ(writer->CreateMetaInfo()->SetParameterDefinitionCollection(m_tofDefinitions), 2);
        const auto parameter = writer->CreateSpectrumParameter();
        ASSERT_EQ(parameter->SetCalibrationTransformator(lumivane::test::TofTransformator()), 2);
        ASSERT_EQ(parameter->SetKeyCode1(1), 2);
        ASSERT_EQ(SetTextByName(*parameter, m_tofDefinitions, "CurrSpecFile", processedFolder.string()), 2);
        const auto data = writer->CreateSpectrumProfileData();
        ASSERT_EQ(data->SetIntensities(std::vector<double>{1.5, 2.5, 3.5}), 2);
        WRITE::CGuid guid;
        ASSERT_EQ(writer->AddSpectrum(guid, parameter, data), 2);
    }
    // These three checks secure the premise: a folder with parameter files and processed data but
    // no fid. If the writer laid it out differently, the rest would test something else.
    ASSERT_TRUE(fs::exists(processedFolder / "acqus"));
    ASSERT_TRUE(fs::exists(processedFolder / "pdata" / "1" / "procs"));
    ASSERT_FALSE(fs::exists(processedFolder / "fid"));

    // Made before the analysis is opened, so that spectra reported as skipped during opening or
    // reading are collected.
    CSkippedSpectraCollector collector;
    const auto analysis = READ::IAcquiredData::Open(a);
    std::vector<std::shared_ptr<const READ::IMSSpectrum>> read;
    EXPECT_EQ(analysis->GetSpectra(read), 16);
    EXPECT_EQ(read.size(), acquiredFolders.size());
    EXPECT_TRUE(collector.Take().empty());
    std::map<READ::CGuid, int32_t> indices;
    analysis->GetGuidIndexMap(indices);
    // The second acquired spectrum has index 1 although its folder is at position 3, so the
    // processed folder takes up no index. The parentheses around the map keep its commas from
    // splitting the macro's arguments.
    EXPECT_EQ(indices, (std::map<READ::CGuid, int32_t>{{guids[0], 0}, {guids[1], 1}}));
}

// What the writers refuse is refused before anything is written, leaves no folder or file of its
// own and leaves an earlier spectrum of the same folder as it was; what they accept reads back as
// it was written.
TEST_F(VoxenRoundTrip, WriterInputsAreRefusedWithoutTraceOrReadBackEqual) {
    WriteFactoryRegistry::AcquiredDataCreator acquiredCreator;
    WriteFactoryRegistry::ProcessedDataCreator processedCreator;
    ASSERT_TRUE(
        GetWriteFactoryRegistry().FindAcquiredDataCreator(acquiredCreator, DataFormatId::VoxenFolder));
    ASSERT_TRUE(
        GetWriteFactoryRegistry().FindProcessedDataCreator(processedCreator, DataFormatId::VoxenFolder));
    const std::string a = Analysis().string();
    // Both writers work on the same analysis and stay open to the end of the test, also while it
    // is read back.
    const std::shared_ptr<WRITE::IAcquiredData> acquired = acquiredCreator(a, 0, 0);
    const std::shared_ptr<WRITE::IProcessedData> processed = processedCreator(a);
    for (const auto& definitions : {m_tofDefinitions, m_fastDefinitions}) {
        ASSERT_EQ(acquired->CreateMetaInfo()->SetParameterDefinitionCollection(definitions), 2);
        ASSERT_EQ(processed->CreateMetaInfo()->SetParameterDefinitionCollection(definitions), 2);
    }

    struct Case {
        const char* name;
        // -1 is also the starting value of `code` below, so one comparison covers both outcomes:
        // the expected error, or no error at all.
        int32_t refusedWith;  // the error code; -1: written and read back
        // The default applies when a row stops before this member. A row that writes {} here gets
        // an empty list and not {5, 6, 7}, which is how "no intensities" is made.
        std::vector<int32_t> intensities = {5, 6, 7};
        std::map<std::string, std::string> texts = {};  // given, and expected back when written
        // When false, AddSpectrum is given a null pointer in place of the data object.
        bool withData = true;
        bool processed = false;
        WRITE::CalibrationTransformatorPtr transformator = lumivane::test::TofTransformator();
    };
    // The largest finite double. Adding it to itself overflows to infinity, which is what the
    // calibration row below relies on.
    constexpr double kHuge = std::numeric_limits<double>::max();
    // The text rows mark the limits: a Ctrl-Z, a blank at the end and a line feed at the start are
    // refused, while angle brackets, a backslash and a line break inside the text must survive
    // unchanged. The escape \x1a ends before the full stop, which is no hex digit; a letter from a
    // to f in its place would be read as part of the number.
    const std::vector<Case> cases = {
        {"no intensities", OmraError::VoxenWriteFailed, {}},
        {"no data object", OmraError::VoxenWriteFailed, {5}, {}, false},
        {"processed without intensities", OmraError::VoxenWriteFailed, {}, {}, true, true},
        {"calibration whose last mass is infinite",
         OmraError::VoxenCalibrationNotStored,
         {5, 6, 7},
         {},
         true,
         false,
         lumivane::test::LinearTransformator(kHuge, kHuge)},
        {"Ctrl-Z in a text", OmraError::VoxenParameterNotSaved, {5}, {{"ACQMETH", "a\x1a.m"}}},
        {"a blank at a text's end", OmraError::VoxenParameterNotSaved, {5}, {{"OpId", "Smith "}}},
        {"a line feed at a text's start", OmraError::VoxenParameterNotSaved, {5}, {{"SMPNAM", "\nS1"}}},
        {"an instrument type", -1, {5}, {{"InstTyp", "14"}}},
        {"texts", -1, {5, 6, 7}, {{"OpId", "Dr. <Smith> & co"}, {"SMPNAM", "<S1 \\ 2\r\nrow 2>>"}}},
    };

    // The spectrum every refused one is aimed at a second time, in its folder.
    const std::string earlier = a + "/0_A1/1/1SLin";
    WRITE::CGuid earlierGuid;
    {
        const auto parameter = acquired->CreateSpectrumParameter();
        ASSERT_EQ(parameter->SetCalibrationTransformator(lumivane::test::TofTransformator()), 2);
        ASSERT_EQ(parameter->SetKeyCode1(1), 2);
        ASSERT_EQ(SetTextByName(*parameter, m_tofDefinitions, "CurrSpecFile", earlier), 2);
        const auto data = acquired->CreateSpectrumRawData();
        ASSERT_EQ(data->SetIntensities(std::vector<int32_t>{1, 2, 3}), 2);
        ASSERT_EQ(acquired->AddSpectrum(earlierGuid, parameter, data), 2);
    }

    // Points into `cases`, which is const and outlives the map, so the pointers stay valid.
    std::map<WRITE::CGuid, const Case*> written;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        const bool refused = c.refusedWith >= 0;
        // Numbered by row, so that no two cases share a folder: row 0 writes to case0/1/1SLin.
        const std::string fresh = a + "/case" + std::to_string(k) + "/1/1SLin";
        // A refused row runs twice, once where it could leave something new behind and once where
        // it could damage the earlier spectrum. An accepted row goes to its fresh folder alone,
        // since the earlier spectrum must still be there at the end.
        for (const std::string& folder :
             refused ? std::vector<std::string>{fresh, earlier} : std::vector<std::string>{fresh}) {
            SCOPED_TRACE(std::string(c.name) + " in " + folder);
            // Taken over the whole temporary folder and before the parameters are made, so files
            // left beside the analysis or written by a setter are noticed as well.
            const auto before = TreeWithContents(m_temp.Path());
            const auto parameter =
                c.processed ? processed->CreateSpectrumParameter() : acquired->CreateSpectrumParameter();
            ASSERT_EQ(parameter->SetCalibrationTransformator(c.transformator), 2);
            ASSERT_EQ(parameter->SetKeyCode1(1), 2);
            ASSERT_EQ(SetNumberByName(*parameter, m_fastDefinitions, "DataTyp", 1), 2);
            ASSERT_EQ(SetTextByName(*parameter, m_tofDefinitions, "CurrSpecFile", folder), 2);
            // The setters accept even the texts that are refused later: the refusal has to come
            // from AddSpectrum, as an exception with the expected code.
            for (const auto& [key, text] : c.texts) {
                ASSERT_EQ(SetTextByName(*parameter, m_tofDefinitions, key, text), 2) << key;
            }
            WRITE::CGuid guid;
            int32_t code = -1;
            try {
                if (c.processed) {
                    const auto data = processed->CreateSpectrumProfileData();
                    ASSERT_EQ(data->SetIntensities(c.intensities), 2);
                    // The comparison with 2 is reached when AddSpectrum returns; a refusal throws
                    // past it to the handler below.
                    EXPECT_EQ(processed->AddSpectrum(guid, parameter, c.withData ? data : nullptr), 2);
                } else {
                    const auto data = acquired->CreateSpectrumRawData();
                    ASSERT_EQ(data->SetIntensities(c.intensities), 2);
                    EXPECT_EQ(acquired->AddSpectrum(guid, parameter, c.withData ? data : nullptr), 2);
                }
            } catch (const COMRABaseException& error) {
                code = error.GetErrorCode();
            }
            EXPECT_EQ(code, c.refusedWith);
            if (refused) {
                // A refused spectrum gets no GUID, so a caller cannot take it for a written one.
                EXPECT_TRUE(guid.IsNil());
                EXPECT_EQ(Changed(before, TreeWithContents(m_temp.Path())), std::set<std::string>{});
            } else {
                written[guid] = &c;
            }
        }
    }

    const auto analysis = READ::IAcquiredData::Open(a);
    std::vector<std::shared_ptr<const READ::IMSSpectrum>> read;
    analysis->GetSpectra(read);
    // The added one is the earlier spectrum. With the two accepted rows three spectra are
    // expected, so a refused one that left a readable folder would raise the count.
    EXPECT_EQ(read.size(), written.size() + 1);
    std::map<READ::CGuid, int32_t> indices;
    analysis->GetGuidIndexMap(indices);
    EXPECT_EQ(indices.count(earlierGuid), 1u);
    // The first spectrum, written without an instrument type, reads as one without.
    READ::InstrumentKind kind;
    // One accepted row writes InstTyp 14 in its own folder. That value must not show up here as
    // the instrument of the whole analysis.
    EXPECT_EQ(analysis->GetMetaInfo()->GetInstrumentKind(kind), 0);
    std::string instrument;
    EXPECT_EQ(analysis->GetMetaInfo()->GetInstrumentName(instrument), 0);
    for (const auto& [guid, c] : written) {
        SCOPED_TRACE(c->name);
        ASSERT_EQ(indices.count(guid), 1u);
        const auto& spectrum = read.at(static_cast<std::size_t>(indices.at(guid)));
        std::vector<int32_t> intensities;
        spectrum->GetRawData()->GetIntensities(intensities);
        EXPECT_EQ(intensities, c->intensities);
        std::vector<std::pair<int32_t, std::string>> texts;
        spectrum->GetParameter()->GetParameterValues(texts);
        // These are the texts as they were given, so any quoting the writer applies in the file
        // must be undone by the reader.
        for (const auto& [key, text] : c->texts) {
            EXPECT_TRUE(HasValue(texts, DefinitionId(m_tofDefinitions, key), text)) << key;
        }
    }
}

}  // namespace
