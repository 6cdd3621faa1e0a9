/*
 * Builds the KVF analyses that tests read back, in two ways. One set of functions returns
 * descriptions as plain values, which a test can alter before they are turned into bytes. Most of
 * these start from a small three-spectrum analysis and replace or copy its spectra. The other set
 * writes straight into a folder through the project's own writer, where the analysis is finished
 * only once its last reference goes. Both ways use the calibration m/z = 100 + 0.5 * position, so
 * line positions and expected masses can be worked out by hand.
 */
#include "tests/app/kvf_test_analyses.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "backends/kvf/frontend/kvf_read_acq_data.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_factory.h"
#include "omra/src/omradef/data_format_id.h"
#include "omra/src/omradef/write_interfaces.h"
#include "omra/src/omrageneric/factory_registry.h"
#include "tests/kvf/kvf_table_bytes.h"
#include "tests/support/calibration_blobs.h"

namespace lumivane {
namespace test {

namespace {

// The shared base without spectra. Its calibration must agree with PositionOf, which inverts it:
// changing 100.0 or 0.5 here alone would shift the lines placed by m/z away from the precursors
// they are meant to match.
KvfAnalysisDescription LinearAnalysis() {
    KvfAnalysisDescription d;
    d.calibrationBlob = LinearCalibrationBlob(100.0, 0.5);
    d.timeStampBase = 100;
    d.operatorName = "Ann Smith";
    d.sampleName = "Sample";
    return d;
}

/// The line position of an m/z under the Linear calibration 100 / 0.5.
double PositionOf(double mz) { return (mz - 100.0) / 0.5; }

}  // namespace

// One MS1 followed by two MS2 of the same precursor, 500.25. Other builders pick these spectra by
// index or loop from index 1, so their order and number matter beyond this function.
KvfAnalysisDescription SmallAnalysis() {
    KvfAnalysisDescription d = LinearAnalysis();

    KvfSpectrumDescription ms1;
    ms1.retentionTicks = 12000;
    ms1.polarity = 0;
    ms1.profile = KvfProfileDescription{9, {0.0, 5.0, 10.0, 0.0, 20.0}, {}};
    // The positions stand for m/z 102, 500.25, 501 and 505. The second, at position 800.5, lies
    // exactly on the MS2 precursor and gives it the intensity 70; the third is a line of zero
    // intensity.
    ms1.lines = KvfLinesDescription{1, {4.0, PositionOf(500.25), 802.0, 810.0}, {50.0, 70.0, 0.0, 30.0}};

    KvfSpectrumDescription ms2a;
    ms2a.msLevel = 2;
    ms2a.precursors = {500.25f};
    ms2a.retentionTicks = 13000;
    ms2a.polarity = 1;
    ms2a.collisionEnergyForm = KvfCollisionEnergyForm::kTyped;
    ms2a.collisionEnergy = 35.9;
    ms2a.profile = KvfProfileDescription{10, {3.0, 0.0, 4.0}, {}};
    // Position 10 is m/z 105. The enhanced MS/MS test makes it the second precursor of an MS3 and
    // expects the intensity 9.5 from here.
    ms2a.lines = KvfLinesDescription{2, {10.0}, {9.5}};

    // Copying keeps the level and the precursor 500.25; the fields set below are the ones that
    // differ, among them the form in which the collision energy is stored.
    KvfSpectrumDescription ms2b = ms2a;
    ms2b.retentionTicks = 14000;
    ms2b.polarity = 255;
    ms2b.collisionEnergyForm = KvfCollisionEnergyForm::kLegacy;
    ms2b.collisionEnergy = 20.0;
    ms2b.profile = KvfProfileDescription{6, {7.0, 8.0}, {}};
    ms2b.lines = KvfLinesDescription{3, {20.25}, {11.0}};

    d.spectra = {ms1, ms2a, ms2b};
    return d;
}

// The small analysis with parameter values stored in condition records of its two MS2 spectra. The
// first MS2 gets single values and vectors, the second single values only, and the layout decides
// on padding, on leaving tables out and on adding second ones.
KvfAnalysisDescription ValueTableAnalysis(const KvfValueTableLayout& layout) {
    KvfAnalysisDescription d = SmallAnalysis();
    // The last number of a definition is 0 for a single value and 1 for a vector, and must match
    // the kind passed for the same id when the entries are added below.
    d.definitions = {{8, "Int_Parameter", 5, 0}, {9, "Text_Parameter", 11, 0}, {10, "Legacy_Text", 11, 0},
                     {11, "Int_Vector", 5, 1},   {12, "Double_Vector", 10, 1}, {13, "Text_Vector", 11, 1}};
    // The entry added last grown to a multiple of padTo: `used` bytes are its own.
    const auto pad = [&layout](VarTabBytes& table, std::size_t used, bool text) -> VarTabBytes& {
        // The test for 0 has to come first, as a remainder by 0 is undefined. An entry that
        // already fills a multiple of padTo gets no spare bytes.
        if (layout.padTo == 0 || used % layout.padTo == 0) return table;
        // One integer uses 8 + 4 = 12 bytes, so with padTo 8 it gets 4 spare bytes and grows to
        // 16. Entries flagged as text are padded with zeros whatever fill the layout names.
        return table.Spare(static_cast<uint16_t>(layout.padTo - used % layout.padTo), text ? 0 : layout.fill);
    };
    const auto ints = [&](uint16_t id, uint8_t kind, const std::vector<int32_t>& values, VarTabBytes& table) {
        pad(table.Int(id, kind, values), 8 + 4 * values.size(), false);
    };
    const auto doubles = [&](uint16_t id, uint8_t kind, const std::vector<double>& values,
                             VarTabBytes& table) {
        pad(table.Double(id, kind, values), 8 + 8 * values.size(), false);
    };
    const auto texts = [&](uint16_t id, uint8_t kind, const std::vector<std::string>& values,
                           VarTabBytes& table) {
        // Each text counts one byte more than its length: "x" and "yz" take 8 + 2 + 3 = 13 bytes,
        // and a single empty text takes 9.
        std::size_t used = 8;
        for (const std::string& text : values) used += text.size() + 1;
        pad(table.Strings(id, kind, values), used, true);
    };
    // Starts at 1 so that the MS1 stays without these condition records.
    for (std::size_t s = 1; s < d.spectra.size(); ++s) {
        KvfSpectrumDescription& spectrum = d.spectra[s];
        const bool second = s == 1;
        // Only the form is switched off. The number itself, 35.9 or 20, stays in the description
        // and goes into the double table below under kKvfCollisionEnergyId.
        spectrum.collisionEnergyForm = KvfCollisionEnergyForm::kNone;
        VarTabBytes intTable(0x0011);
        ints(8, 0, {second ? 1750 : -5}, intTable);
        // Here the last spectrum ends with its integer table alone, so it has no collision energy
        // entry, and the continue also skips the second tables.
        if (!second && layout.loneIntTable) {
            spectrum.conditionRecords = {intTable.Take()};
            continue;
        }
        if (second) ints(11, 1, {1, 2, 3}, intTable);
        VarTabBytes doubleTable(0x0012);
        doubles(kKvfCollisionEnergyId, 0, {spectrum.collisionEnergy}, doubleTable);
        if (second) doubles(12, 1, {1.5, 2.5}, doubleTable);
        VarTabBytes textTable(0x0013);
        texts(9, 0, {second ? "abc" : ""}, textTable);
        if (second) texts(13, 1, {"x", "yz"}, textTable);
        VarTabBytes legacyTexts(0x0002);
        // The sizes are 8 bytes, the text and one more: 15 for "legacy" and 12 for "old". They are
        // not flagged as text, so unlike the other strings their spare bytes take the layout's
        // fill.
        pad(legacyTexts.LegacyString(10, second ? "legacy" : "old"), second ? 15 : 12, false);
        spectrum.conditionRecords = {legacyTexts.Take(), intTable.Take(), doubleTable.Take(),
                                     textTable.Take()};
        // A second table of each tag follows the first four, repeating an id with another value,
        // so the value read back tells which table it came from. These carry 3 spare bytes
        // whatever padTo is.
        if (layout.secondTables) {
            spectrum.conditionRecords.push_back(
                VarTabBytes(0x0002).LegacyString(10, "other").Spare(3, 0xcd).Take());
            spectrum.conditionRecords.push_back(VarTabBytes(0x0011).Int(8, 0, {99}).Spare(3, 0xcd).Take());
            spectrum.conditionRecords.push_back(
                VarTabBytes(0x0012).Double(kKvfCollisionEnergyId, 0, {99.5}).Spare(3, 0xcd).Take());
            spectrum.conditionRecords.push_back(VarTabBytes(0x0013).Strings(9, 0, {"zz"}).Spare(3).Take());
        }
    }
    return d;
}

// Spectrum s is a copy of spectrum s % 3 of the small analysis, so a count of 7 ends with an MS1.
// A count of 0 gives an analysis without spectra.
KvfAnalysisDescription RepeatedSmallAnalysis(uint32_t count) {
    KvfAnalysisDescription d = SmallAnalysis();
    // A copy, because the list it comes from is emptied on the next line.
    const std::vector<KvfSpectrumDescription> three = d.spectra;
    d.spectra.clear();
    for (uint32_t s = 0; s < count; ++s) {
        KvfSpectrumDescription spectrum = three[s % three.size()];
        // Replaces the copied times, which would otherwise repeat every three spectra, with rising
        // ones 0.1 s apart.
        spectrum.retentionTicks = 1000u * (s + 1);
        d.spectra.push_back(spectrum);
    }
    return d;
}

// MS1, MS2, MS3, MS4 and again MS1, where the MS3 has neither profile nor lines. The MS4 thus has
// a direct parent without data of either kind.
KvfAnalysisDescription Ms4HistoryAnalysis() {
    KvfAnalysisDescription d = SmallAnalysis();
    const KvfSpectrumDescription ms1 = d.spectra[0];
    KvfSpectrumDescription ms3 = d.spectra[1];
    ms3.msLevel = 3;
    ms3.precursors = {500.25f, 505.0f};
    ms3.profile.reset();
    ms3.lines.reset();
    KvfSpectrumDescription ms4 = d.spectra[1];
    ms4.msLevel = 4;
    ms4.precursors = {500.25f, 505.0f, 510.0f};
    // The braces copy the old MS2 before the assignment replaces the list it is read from. The
    // small analysis's second MS2 is dropped.
    d.spectra = {ms1, d.spectra[1], ms3, ms4, ms1};
    // The spectra are copies that share times, so they are spaced anew from 12000 to 16000 in
    // their order.
    for (std::size_t s = 0; s < d.spectra.size(); ++s)
        d.spectra[s].retentionTicks = 12000 + 1000 * static_cast<uint32_t>(s);
    return d;
}

// Two cycles of an MS1 and a line-only MS2 of 350.5. Intensities in the second cycle are double
// those of the first, so the cycles can be told apart.
KvfAnalysisDescription BundledSampleAnalysis() {
    KvfAnalysisDescription d = LinearAnalysis();
    for (uint32_t cycle = 0; cycle < 2; ++cycle) {
        const double scale = 1.0 + cycle;
        KvfSpectrumDescription ms1;
        ms1.retentionTicks = 600000u + 100000u * cycle;  // 60 s and 70 s
        ms1.profile = KvfProfileDescription{9, {}, {}};
        for (uint32_t i = 0; i < 16; ++i) {
            // Two peaks, at points 4 and 11.
            const double peak = (i == 4 ? 400.0 : 0.0) + (i == 11 ? 900.0 : 0.0);
            // Neighbours of the peaks give them a shape: in the first cycle points 3 to 5 hold
            // 150, 400, 150 and points 10 to 12 hold 300, 900, 300.
            const double flank = (i == 3 || i == 5 ? 150.0 : 0.0) + (i == 10 || i == 12 ? 300.0 : 0.0);
            ms1.profile->values.push_back(scale * (peak + flank));
        }
        // The first two lines sit on the profile's peaks, at m/z 102 and 105.5. The third, at
        // position 501, is the precursor of the MS2 that follows.
        ms1.lines = KvfLinesDescription{
            1, {4.0, 11.0, PositionOf(350.5)}, {scale * 700.0, scale * 1500.0, scale * 80.0}};

        KvfSpectrumDescription ms2;
        ms2.msLevel = 2;
        ms2.precursors = {350.5f};
        ms2.retentionTicks = ms1.retentionTicks + 20000u;  // 2 s after its MS1
        ms2.collisionEnergyForm = KvfCollisionEnergyForm::kTyped;
        ms2.collisionEnergy = 25.0;
        // A spectrum description carries a profile from the start, so it must be removed to make
        // this spectrum line-only.
        ms2.profile.reset();
        ms2.lines =
            KvfLinesDescription{1, {PositionOf(120.25), PositionOf(233.75)}, {scale * 40.0, scale * 65.5}};
        d.spectra.push_back(ms1);
        d.spectra.push_back(ms2);
    }
    return d;
}

namespace {

// A new analysis "Sample" in `folder` through the project's own KVF writer; it is finished when
// the last reference to it goes.
std::shared_ptr<QORV::OMRA::WRITE::IAcquiredData> CreateWithKvfWriter(const std::filesystem::path& folder) {
    using namespace QORV::OMRA;
    // Has to come before the lookup below, which searches the registry for a creator of the KVF
    // format and throws if there is none.
    RegisterKvfOpeners();
    WriteFactoryRegistry::AcquiredDataCreator create;
    if (!GetWriteFactoryRegistry().FindAcquiredDataCreator(create, DataFormatId::Kvf))
        throw std::runtime_error("no KVF writer registered");
    const std::shared_ptr<WRITE::IAcquiredData> analysis = create(folder.string(), 0, 0);
    const auto metaInfo = analysis->CreateMetaInfo();
    metaInfo->SetAnalysisPath(folder.string());
    metaInfo->SetDescriptionText9("Sample");
    analysis->SetMetaInfo(metaInfo);
    return analysis;
}

}  // namespace

// Writes three MS1 spectra that differ in the summary values set on their lines: the first sets
// none, the second sets its own and the third sets zeros explicitly. This keeps a value left unset
// apart from one set to zero.
void WriteSetLineSummariesAnalysis(const std::filesystem::path& folder) {
    using namespace QORV::OMRA;
    // The analysis is finished when the last reference to it goes, at the end of this block.
    const std::shared_ptr<WRITE::IAcquiredData> analysis = CreateWithKvfWriter(folder);
    const std::vector<double> positions = {4.0, 11.0, 501.0};
    const std::vector<std::vector<double>> intensities = {
        {700.0, 1500.0, 80.0}, {570.0, 1140.0, 285.5}, {2100.0, 4500.0, 80.0}};
    for (std::size_t s = 0; s < intensities.size(); ++s) {
        const auto parameter = analysis->CreateSpectrumParameter();
        parameter->SetCalibrationTransformator(
            GetCompatibilityTransformatorSerializationFactory()->createTransformatorLinear(100.0, 0.5));
        parameter->SetTimeStamp(1.0 + static_cast<double>(s));
        parameter->SetKeyCode0(0);  // positive polarity
        parameter->SetKeyCode2(0);  // MS scan
        const auto lines = analysis->CreateSpectrumReducedData();
        lines->SetColumn1(positions);
        lines->SetColumn2(intensities[s]);
        // The values deliberately disagree with the lines: 600 is not the intensities' sum of
        // 1995.5, and 10 to 20 is not the positions' span of 4 to 501. A summary computed from the
        // lines would therefore show.
        if (s == 1) {
            lines->SetRange(100.0, 300.0);
            lines->SetDataFloat(600.0);
            lines->SetSecondRange(10.0, 20.0);
        } else if (s == 2) {
            lines->SetRange(0.0, 0.0);
            lines->SetDataFloat(0.0);
        }
        WRITE::CGuid spectrum;
        // The second spectrum is written without a profile, through the overload that takes lines
        // alone.
        if (s != 1) {
            const auto profile = analysis->CreateSpectrumRawData();
            profile->SetIntensities(std::vector<float>{0.0f, 5.0f, 10.0f * static_cast<float>(s + 1)});
            analysis->AddSpectrum(spectrum, parameter, profile, lines);
        } else {
            analysis->AddSpectrum(spectrum, parameter, lines);
        }
    }
}

double LargePrecursorMz(uint32_t k) { return 200.25 + 100.0 * k; }

// Point 2 of spectrum 3 is 1 + 2 + 6 = 9. The same point differs by 2 between neighbouring
// spectra, though values recur at other points: point 2 of spectrum 0 and point 0 of spectrum 1
// are both 3.
double LargeProfileIntensity(uint32_t s, uint32_t i) { return 1.0 + i + 2.0 * s; }

// Cycle 2 with k = 1 gives 1021. Values stay distinct between cycles only while k is below 10, as
// k = 10 of one cycle equals k = 0 of the next.
double LargeMs1LineIntensity(uint32_t cycle, uint32_t k) { return 1000.0 + 10.0 * cycle + k; }

// Spectrum s is place s % kLargeCycle of its cycle: place 0 is an MS1 and the others are MS2. A
// count that is no multiple of kLargeCycle cuts the last cycle short.
KvfAnalysisDescription CycledAnalysis(uint32_t count) {
    KvfAnalysisDescription d = LinearAnalysis();
    d.spectra.reserve(count);
    for (uint32_t s = 0; s < count; ++s) {
        const uint32_t cycle = s / kLargeCycle;
        const uint32_t place = s % kLargeCycle;
        KvfSpectrumDescription spectrum;
        spectrum.retentionTicks = 1000u * (s + 1);
        spectrum.profile = KvfProfileDescription{9, {}, {}};
        for (uint32_t i = 0; i < kLargeProfilePoints; ++i)
            spectrum.profile->values.push_back(LargeProfileIntensity(s, i));
        KvfLinesDescription lines;
        if (place == 0) {
            // Around each precursor m/z: the nearer line half an m/z below, a weaker one a
            // whole m/z above.
            for (uint32_t k = 0; k + 1 < kLargeCycle; ++k) {
                // For k = 0 the two lines lie at m/z 199.75 and 201.25, positions 199.5 and 202.5.
                // Precursors are 100 apart, so the positions rise throughout the list, and no line
                // falls on a precursor itself.
                lines.positions.push_back(PositionOf(LargePrecursorMz(k) - 0.5));
                lines.intensities.push_back(LargeMs1LineIntensity(cycle, k));
                lines.positions.push_back(PositionOf(LargePrecursorMz(k) + 1.0));
                lines.intensities.push_back(1.0);
            }
        } else {
            spectrum.msLevel = 2;
            // Place 1 takes precursor 0, which is 200.25. The quarter is held exactly by a float,
            // so the cast does not move the m/z.
            spectrum.precursors = {static_cast<float>(LargePrecursorMz(place - 1))};
            spectrum.collisionEnergyForm = KvfCollisionEnergyForm::kTyped;
            spectrum.collisionEnergy = 10.0 + place;
            lines.positions = {2.0, 6.0};
            lines.intensities = {5.0, 6.0};
        }
        spectrum.lines = lines;
        d.spectra.push_back(std::move(spectrum));
    }
    return d;
}

// The image is built on the first call and shared by later ones for the rest of the process, which
// spares tests the repeated work. A test that needs changes must alter a copy.
const KvfAnalysisImage& LargeAnalysisImage() {
    static const KvfAnalysisImage image = BuildKvfAnalysis(CycledAnalysis(kLargeSpectra));
    return image;
}

// Each spectrum must have a profile, lines or both. Ranges are looked up by the spectrum's index
// and apply only where it has lines. The callback runs after each spectrum is added, while the
// analysis is still open; it is finished when this function returns.
void WriteWithKvfWriter(const std::filesystem::path& folder, const std::vector<WrittenKvfSpectrum>& spectra,
                        const std::map<std::size_t, std::pair<double, double>>& positionRanges,
                        const std::function<void(std::size_t)>& written) {
    using namespace QORV::OMRA;
    const std::shared_ptr<WRITE::IAcquiredData> analysis = CreateWithKvfWriter(folder);
    for (std::size_t s = 0; s < spectra.size(); ++s) {
        const WrittenKvfSpectrum& spectrum = spectra[s];
        const auto parameter = analysis->CreateSpectrumParameter();
        parameter->SetCalibrationTransformator(
            GetCompatibilityTransformatorSerializationFactory()->createTransformatorLinear(100.0, 0.5));
        parameter->SetTimeStamp(spectrum.seconds);
        parameter->SetKeyCode0(0);
        // MS/MS spectra of any depth get 2 here; an MS3 differs from an MS2 only by its longer
        // precursor list.
        parameter->SetKeyCode2(spectrum.precursors.empty() ? 0 : 2);
        parameter->SetDoubleList(spectrum.precursors, 0.0);
        std::shared_ptr<WRITE::IMSSpectrumRawData> profile;
        if (spectrum.profile) {
            profile = analysis->CreateSpectrumRawData();
            profile->SetIntensities(*spectrum.profile);
        }
        std::shared_ptr<WRITE::IMSSpectrumReducedData> lines;
        if (spectrum.lines) {
            lines = analysis->CreateSpectrumReducedData();
            lines->SetColumn1(spectrum.lines->first);
            lines->SetColumn2(spectrum.lines->second);
            if (const auto range = positionRanges.find(s); range != positionRanges.end())
                lines->SetSecondRange(range->second.first, range->second.second);
        }
        WRITE::CGuid guid;
        if (profile && lines) {
            analysis->AddSpectrum(guid, parameter, profile, lines);
        } else if (profile) {
            analysis->AddSpectrum(guid, parameter, profile);
        } else {
            analysis->AddSpectrum(guid, parameter, lines);
        }
        // The callback may be empty, and calling an empty std::function would throw.
        if (written) written(s);
    }
}

namespace {

// Lines at positions 10 and 20 (m/z 105 and 110), and at 30 and 40 (m/z 115 and 120).
const std::pair<std::vector<double>, std::vector<double>> kMs1Lines{{10.0, 20.0}, {50.0, 70.0}};
// The second line, m/z 120 with intensity 33, is the one the MS3 spectra below name as their last
// precursor.
const std::pair<std::vector<double>, std::vector<double>> kMs2Lines{{30.0, 40.0}, {5.0, 33.0}};
const std::vector<float> kWrittenProfile{1.0f, 2.0f, 3.0f};

}  // namespace

// Makes one spectrum per list, its level being the list's length plus one, so an empty list gives
// an MS1. Intensities and times scale with the spectrum's number: the second has profile values
// 10, 12, 14, lines of 20 and 200.25, and 20000 ticks.
KvfAnalysisDescription KvfMsnAnalysis(const std::vector<std::vector<float>>& precursorLists) {
    KvfAnalysisDescription d = SmallAnalysis();
    d.spectra.clear();
    for (std::size_t i = 0; i < precursorLists.size(); ++i) {
        const auto s = static_cast<uint32_t>(i + 1);
        const double f = s;
        KvfSpectrumDescription spectrum;
        spectrum.msLevel = static_cast<uint32_t>(precursorLists[i].size() + 1);
        spectrum.precursors = precursorLists[i];
        spectrum.retentionTicks = 10000u * s;
        spectrum.polarity = 0;
        spectrum.profile = KvfProfileDescription{9, {5.0 * f, 6.0 * f, 7.0 * f}, {}};
        spectrum.lines = KvfLinesDescription{1, {400.0, 1000.0}, {10.0 * f, 100.0 * f + 0.25}};
        d.spectra.push_back(spectrum);
    }
    return d;
}

// The first MS1 has lines as well as a profile, the second a profile only. The MS2 spectra at 5
// and 6 s thus follow an MS1 without lines in which to find their precursors.
std::vector<WrittenKvfSpectrum> KvfMs1ProfileOnlyCycles() {
    return {{1.0, {}, kWrittenProfile, kMs1Lines},   {2.0, {105.0}, std::nullopt, kMs2Lines},
            {3.0, {110.0}, std::nullopt, kMs2Lines}, {4.0, {}, kWrittenProfile, std::nullopt},
            {5.0, {105.0}, std::nullopt, kMs2Lines}, {6.0, {110.0}, std::nullopt, kMs2Lines}};
}

// The MS3 at 4 s descends from the MS2 of 110, which has lines only. Among the spectra with a
// profile its direct parent is absent, and the MS2 before it is one of another precursor, 105.
std::vector<WrittenKvfSpectrum> KvfMs3OfLineOnlyMs2() {
    return {{1.0, {}, kWrittenProfile, kMs1Lines},
            {2.0, {105.0}, kWrittenProfile, kMs2Lines},
            {3.0, {110.0}, std::nullopt, kMs2Lines},
            {4.0, {110.0, 120.0}, kWrittenProfile, kMs2Lines},
            {5.0, {}, kWrittenProfile, kMs1Lines}};
}

// Here the line-only MS2 is the MS3's parent and comes right after the MS1. Among the spectra with
// a profile the MS3 therefore follows the MS1 directly, with an MS2 of another precursor after it.
std::vector<WrittenKvfSpectrum> KvfMs3AfterLineOnlyMs2BeforeMs2() {
    return {{1.0, {}, kWrittenProfile, kMs1Lines},
            {2.0, {105.0}, std::nullopt, kMs2Lines},
            {3.0, {105.0, 120.0}, kWrittenProfile, kMs2Lines},
            {4.0, {110.0}, kWrittenProfile, kMs2Lines},
            {5.0, {}, kWrittenProfile, kMs1Lines}};
}

}  // namespace test
}  // namespace lumivane
