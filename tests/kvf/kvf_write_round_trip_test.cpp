// KVF analyses written through the data-access write interfaces (the creator registered for
// format 16) and read back through the data-access read view: segments keep their spectra,
// and spectra, parameters and meta information come back with their values.
//
// Scans are written raw: a test program's compressor registry is empty.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backends/kvf/container/kvf_analysis_meta_info.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_factory_serialization.h"
#include "omra/src/omradef/read_interfaces.h"
#include "omra/src/omrageneric/factory_registry.h"
#include "omra/src/omrageneric/parameter_definition_entry_impl.h"
#include "tests/kvf/kvf_bytes_object.h"
#include "tests/kvf/kvf_test_errors.h"
#include "tests/kvf/kvf_write_front_end_fixture.h"
#include "tests/support/calibration_blobs.h"

namespace lumivane {
namespace test {
namespace {

using namespace QORV::OMRA;
using QORV::GVL::GENERIC::CGuid;
using SpectrumList = std::vector<std::shared_ptr<const READ::IMSSpectrum>>;

// Parameter ids of the definitions the meta information carries.
constexpr int32_t kShotsId = 1;
constexpr int32_t kEnergyId = 2;
constexpr int32_t kLabelId = 3;
// Definitions() has no entry for this id: the list stored under it must read back through its
// stored type alone.
constexpr int32_t kVoltagesId = 4;

// The id appears twice for each entry, as the map key and inside the record, and both must agree.
// The first template argument is the value type, the second the id type.
WRITE::ParameterDefinitionMap Definitions() {
    WRITE::ParameterDefinitionMap definitions;
    definitions[kShotsId] = ParameterDefinitionEntryImpl<int32_t, int32_t>::Create(
        ParameterDefinitionRecord<int32_t>(kShotsId, "Shots"));
    definitions[kEnergyId] = ParameterDefinitionEntryImpl<double, int32_t>::Create(
        ParameterDefinitionRecord<double>(kEnergyId, "Collision Energy"));
    definitions[kLabelId] = ParameterDefinitionEntryImpl<std::string, int32_t>::Create(
        ParameterDefinitionRecord<std::string>(kLabelId, "Label"));
    return definitions;
}

// The standard Linear calibration (m/z = 100 + 0.5 index) as a transformator.
READ::CalibrationTransformatorPtr StandardLinear() {
    // The blob is kept in a local variable because begin and end must come from the same object;
    // two calls of the helper would give iterators into two different vectors.
    const std::vector<uint8_t> blob = StandardLinearCalibrationBlob();
    return GetTransformatorSerializationFactory()->DeserializeFromBlob({blob.begin(), blob.end()});
}

// A spectrum parameter with the calibration, a time and the three key codes.
std::shared_ptr<WRITE::IMSSpectrumParameter> Parameter(WRITE::IAcquiredData& analysis, double seconds,
                                                       int32_t polarity, int32_t acquisitionMode,
                                                       int32_t scanMode) {
    // The checks in the helpers are EXPECT and not ASSERT, since ASSERT returns without a value
    // and does not compile in a function that returns one.
    auto parameter = analysis.CreateSpectrumParameter();
    // Each parameter gets a transformator of its own, deserialized anew, so the spectra of a test
    // share no calibration object.
    EXPECT_EQ(parameter->SetCalibrationTransformator(StandardLinear()), 2);
    EXPECT_EQ(parameter->SetTimeStamp(seconds), 2);
    EXPECT_EQ(parameter->SetKeyCode0(polarity), 2);
    EXPECT_EQ(parameter->SetKeyCode1(acquisitionMode), 2);
    EXPECT_EQ(parameter->SetKeyCode2(scanMode), 2);
    return parameter;
}

// T selects the SetIntensities overload and with it the element type that the scan is stored in,
// which the type checks after reading depend on.
template <class T>
std::shared_ptr<WRITE::IMSSpectrumRawData> Profile(WRITE::IAcquiredData& analysis,
                                                   const std::vector<T>& values) {
    auto raw = analysis.CreateSpectrumRawData();
    EXPECT_EQ(raw->SetIntensities(values), 2);
    return raw;
}

// Positions are point indices, not masses: with the calibration above, position 4 reads back as
// m/z 102.
std::shared_ptr<WRITE::IMSSpectrumReducedData> Lines(WRITE::IAcquiredData& analysis,
                                                     const std::vector<double>& positions,
                                                     const std::vector<double>& intensities) {
    auto lines = analysis.CreateSpectrumReducedData();
    EXPECT_EQ(lines->SetColumn1(positions), 2);
    EXPECT_EQ(lines->SetColumn2(intensities), 2);
    return lines;
}

// T selects the GetIntensities overload, so a test can ask for the values in the type it wrote and
// compare them exactly.
template <class T>
std::vector<T> Intensities(const READ::IMSSpectrumData& data) {
    std::vector<T> values;
    data.GetIntensities(values);
    return values;
}

class KvfWriteRoundTripTest : public KvfWriteFrontEndTest {
protected:
    // To be called after the writing block has ended, because the analysis is finished only when
    // its last reference goes.
    std::shared_ptr<const READ::IAcquiredData> Open() { return READ::IAcquiredData::Open(Folder()); }

    // The answer of GetSpectra differs with the content: the tests that write one spectrum expect
    // 1, those that write several expect 256. A test with a single spectrum therefore has to pass
    // 1.
    SpectrumList Spectra(const READ::IAcquiredData& data, int32_t expectedCode = 256) {
        SpectrumList spectra;
        EXPECT_EQ(data.GetSpectra(spectra), expectedCode);
        return spectra;
    }
};

// Writes five spectra in an order that differs from the order of the segments. The numbers are
// checked through the container reader, the segment contents through the read view.
TEST_F(KvfWriteRoundTripTest, SegmentsKeepTheirSpectra) {
    {
        const auto analysis = NewAnalysis();
        ASSERT_NE(analysis, nullptr);
        SetMinimalMetaInfo(*analysis);

        // The two segments carry the same parameter id with the values 1 and 2, which is how the
        // reading half tells them apart.
        auto first = analysis->CreateSegment();
        EXPECT_EQ(first->SetParameterValues(std::vector<std::pair<int32_t, std::vector<int32_t>>>{{7, {1}}}),
                  2);
        auto second = analysis->CreateSegment();
        EXPECT_EQ(second->SetParameterValues(std::vector<std::pair<int32_t, std::vector<int32_t>>>{{7, {2}}}),
                  2);
        CGuid firstKey;
        CGuid secondKey;
        ASSERT_EQ(analysis->AddSegment(firstKey, first), 2);
        ASSERT_EQ(analysis->AddSegment(secondKey, second), 2);
        EXPECT_FALSE(firstKey.IsNil());
        EXPECT_FALSE(secondKey.IsNil());
        // Distinct keys are a precondition for the rest: with equal ones the spectra could not be
        // sent to different segments.
        EXPECT_NE(firstKey, secondKey);

        // The segments in turn, then one without a key, which lands in the segment added last.
        CGuid spectrum = CGuid::Create();
        const std::vector<float> profile{1.0f, 2.0f};
        // The second segment gets the first spectrum, so a writer that ignored the key or filled
        // the segments in order would show up in the numbers below.
        EXPECT_EQ(analysis->AddSpectrum(spectrum, secondKey, Parameter(*analysis, 1.0, 0, 2, 0),
                                        Profile(*analysis, profile)),
                  2);
        // The guid was a real one before the call and is nil after it: AddSpectrum overwrites the
        // argument, and callers get no usable identifier for the spectrum.
        EXPECT_TRUE(spectrum.IsNil());
        EXPECT_EQ(analysis->AddSpectrum(spectrum, firstKey, Parameter(*analysis, 2.0, 0, 2, 0),
                                        Lines(*analysis, {4.0}, {9.0})),
                  2);
        EXPECT_EQ(analysis->AddSpectrum(spectrum, secondKey, Parameter(*analysis, 3.0, 0, 2, 0),
                                        Profile(*analysis, profile), Lines(*analysis, {4.0}, {9.0})),
                  2);
        EXPECT_EQ(analysis->AddSpectrum(spectrum, firstKey, Parameter(*analysis, 4.0, 0, 2, 0),
                                        Profile(*analysis, profile)),
                  2);
        // The call before this one used the first key, so landing in segment 1 shows that a
        // keyless spectrum follows the segment added last and not the one used last.
        EXPECT_EQ(
            analysis->AddSpectrum(spectrum, Parameter(*analysis, 5.0, 0, 2, 0), Profile(*analysis, profile)),
            2);
    }
    // In call order: second key, first key, second key, first key, no key. The numbers are
    // 0-based, so the second segment is 1.
    EXPECT_EQ(SegmentOfEachSpectrum(), (std::vector<int32_t>{1, 0, 1, 0, 1}));

    const auto data = Open();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(Spectra(*data).size(), 5u);
    std::vector<std::shared_ptr<const READ::ISegment>> segments;
    ASSERT_EQ(data->GetSegments(segments), 2);
    ASSERT_EQ(segments.size(), 2u);
    for (int32_t i = 0; i < 2; ++i) {
        std::vector<std::pair<int32_t, std::vector<int32_t>>> values;
        EXPECT_EQ(segments[static_cast<size_t>(i)]->GetParameterValues(values), 2);
        // Segment 0 must hold the value 1 and segment 1 the value 2, which also proves that the
        // segments come back in the order they were added.
        EXPECT_EQ(values, (std::vector<std::pair<int32_t, std::vector<int32_t>>>{{7, {i + 1}}}));
    }
}

// One spectrum for each of the four intensity types, each with other key codes, so that a mix-up
// of spectra, types or codes changes at least one comparison.
TEST_F(KvfWriteRoundTripTest, ProfilesComeBackInTheirIntensityTypesWithMassesAndTimes) {
    // Twelve points, so index 10 (m/z 105) is among them.
    const std::vector<double> real64{0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5, 9.5, 10.5, 11.5};
    const std::vector<float> real32{1.25f, 2.5f,  3.75f,  5.0f,  6.25f,  7.5f,
                                    8.75f, 10.0f, 11.25f, 12.5f, 13.75f, 15.0f};
    // 4000000000 lies above 2147483647, the largest int32_t, and would come back negative if the
    // values passed through a signed type.
    const std::vector<uint32_t> uint32{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 4000000000u, 12};
    // Negative values show that the scan is not read as unsigned, and 2147483647 would be rounded
    // to 2147483648 by a detour through float.
    const std::vector<int32_t> int32{-5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 2147483647};
    // Times that a truncating conversion would store one microsecond short.
    const std::vector<double> seconds{1.001, 2.01, 4.004, 8.5};
    {
        const auto analysis = NewAnalysis();
        SetMinimalMetaInfo(*analysis);
        CGuid spectrum;
        // An empty precursor list marks an MS1 spectrum; without one the level is not given.
        auto ms1 = Parameter(*analysis, seconds[0], 0, 2, 0);
        // Returns 2 although the list is empty: here an empty list is information, unlike the
        // empty parameter lists that are answered with 0.
        EXPECT_EQ(ms1->SetDoubleList({}, 0.0), 2);
        EXPECT_EQ(analysis->AddSpectrum(spectrum, ms1, Profile(*analysis, real64)), 2);
        auto ms2 = Parameter(*analysis, seconds[1], 1, 2, 2);
        // Two precursors stand for two isolation steps, so the level is 3, the number of
        // precursors plus one. It is the last number of the expected key.
        EXPECT_EQ(ms2->SetDoubleList({500.25, 250.125}, 3.0), 2);
        EXPECT_EQ(analysis->AddSpectrum(spectrum, ms2, Profile(*analysis, real32)), 2);
        // No precursor list is set for this spectrum and the next, which is why their expected
        // level is 0 and not 1.
        EXPECT_EQ(analysis->AddSpectrum(spectrum, Parameter(*analysis, seconds[2], 0, 1, 1),
                                        Profile(*analysis, uint32)),
                  2);
        EXPECT_EQ(analysis->AddSpectrum(spectrum, Parameter(*analysis, seconds[3], 1, 0, 0),
                                        Profile(*analysis, int32)),
                  2);
    }

    const auto data = Open();
    const SpectrumList spectra = Spectra(*data);
    ASSERT_EQ(spectra.size(), 4u);

    // The reader names no element type for Int32 scans (Unknown here: it is not asked).
    struct Expected {
        DataElementType type;
        // The numbers are polarity, acquisition mode, scan mode and MS level, in the order of the
        // arguments of Parameter() with the level added.
        SpectrumTypeKey key;
    };
    // For index 1, Parameter() got 1, 2 and 2, and two precursors give level 3, hence (1, 2, 2,
    // 3).
    const std::vector<Expected> expected{{DataElementType::Real64, SpectrumTypeKey(0, 2, 0, 1)},
                                         {DataElementType::Real32, SpectrumTypeKey(1, 2, 2, 3)},
                                         {DataElementType::UInt32, SpectrumTypeKey(0, 1, 1, 0)},
                                         {DataElementType::Unknown, SpectrumTypeKey(1, 0, 0, 0)}};
    for (size_t i = 0; i < spectra.size(); ++i) {
        // Adds the spectrum index to the failure messages, since the checks in the loop look alike
        // for all spectra.
        SCOPED_TRACE(i);
        const auto parameter = spectra[i]->GetParameter();
        ASSERT_NE(parameter, nullptr);
        double time = -1.0;
        EXPECT_EQ(parameter->GetTimeStamp(time), 2);
        // Exact comparison on purpose: 1.001 s has to be stored as 1001000 microseconds and
        // divided back to the same double. One microsecond less would fail.
        EXPECT_EQ(time, seconds[i]);
        SpectrumTypeKey key;
        EXPECT_EQ(parameter->GetSpectrumKey(key), 2);
        EXPECT_EQ(key, expected[i].key);

        const auto raw = spectra[i]->GetRawData();
        ASSERT_NE(raw, nullptr);
        if (expected[i].type != DataElementType::Unknown) {
            EXPECT_EQ(raw->GetDataType(), expected[i].type);
        }
        std::vector<double> masses;
        raw->GetMasses(masses);
        // ASSERT, because the next line reads index 10 and a shorter vector would be read out of
        // bounds.
        ASSERT_EQ(masses.size(), 12u);
        // 100 + 0.5 x 10 = 105. The comparison allows the last few bits to differ, as the mass is
        // computed and not stored.
        EXPECT_DOUBLE_EQ(masses[10], 105.0);
        // A spectrum written without line data gives a null pointer, not an object with empty
        // columns.
        EXPECT_EQ(spectra[i]->GetReducedData(), nullptr);
    }
    // Each scan is read in the type it was written in, so no conversion can hide a changed value.
    EXPECT_EQ(Intensities<double>(*spectra[0]->GetRawData()), real64);
    EXPECT_EQ(Intensities<float>(*spectra[1]->GetRawData()), real32);
    EXPECT_EQ(Intensities<uint32_t>(*spectra[2]->GetRawData()), uint32);
    EXPECT_EQ(Intensities<int32_t>(*spectra[3]->GetRawData()), int32);

    std::vector<double> precursors;
    EXPECT_EQ(spectra[1]->GetParameter()->GetPrecursorMasses(precursors), 2);
    EXPECT_EQ(precursors, (std::vector<double>{500.25, 250.125}));
    // The empty list of the MS1 spectrum reads back as "no precursors", answered with 0, although
    // it did set the level to 1.
    EXPECT_EQ(spectra[0]->GetParameter()->GetPrecursorMasses(precursors), 0);

    std::map<double, int32_t> byTime;
    EXPECT_EQ(data->GetSpectrumIdIndexMap(byTime), 2);
    // The map leads from the time to the 0-based spectrum index. Its keys are doubles compared
    // exactly, so the times have to survive unrounded here too.
    EXPECT_EQ(byTime, (std::map<double, int32_t>{{1.001, 0}, {2.01, 1}, {4.004, 2}, {8.5, 3}}));
}

// Column numbers and read names are shifted against each other: column 3 holds the widths, and
// columns 4, 5 and 6 come back as peak values 3, 4 and 5.
TEST_F(KvfWriteRoundTripTest, LinesComeBackInTheRealLayoutWithTheirColumnsAndSummaries) {
    const std::vector<double> positions{10.0, 20.0, 30.5};
    const std::vector<double> intensities{7.25, 3.5, 1000.125};
    const std::vector<double> widths{0.5, 0.25, 0.125};
    const std::vector<double> values3{1.0, 2.0, 3.0};
    const std::vector<double> values4{-1.0, -2.0, -3.0};
    // 2e-10 would change if it were narrowed to float on the way, which the exact comparison after
    // reading would show.
    const std::vector<double> values5{1e10, 2e-10, 0.0};
    {
        const auto analysis = NewAnalysis();
        SetMinimalMetaInfo(*analysis);
        auto lines = Lines(*analysis, positions, intensities);
        EXPECT_EQ(lines->SetColumn3(widths), 2);
        EXPECT_EQ(lines->SetColumn4(values3), 2);
        EXPECT_EQ(lines->SetColumn5(values4), 2);
        EXPECT_EQ(lines->SetColumn6(values5), 2);
        // Not zero, so it cannot be confused with a field that was left alone.
        EXPECT_EQ(lines->SetDataInt(3), 2);
        // Wider than the positions, which run from 10 to 30.5. Reading 9 and 31 back proves that
        // the given range was kept and not recomputed from the column.
        EXPECT_EQ(lines->SetSecondRange(9.0, 31.0), 2);
        CGuid spectrum;
        // Profile and lines go in together; the reader must then offer both for this spectrum.
        EXPECT_EQ(analysis->AddSpectrum(spectrum, Parameter(*analysis, 0.5, 0, 2, 0),
                                        Profile(*analysis, std::vector<double>{1.0, 2.0}), lines),
                  2);
        // Summaries left unset are taken from the columns.
        EXPECT_EQ(analysis->AddSpectrum(spectrum, Parameter(*analysis, 1.5, 0, 2, 0),
                                        Lines(*analysis, {4.0}, {6.0})),
                  2);
    }

    const auto data = Open();
    const SpectrumList spectra = Spectra(*data);
    ASSERT_EQ(spectra.size(), 2u);
    const auto lines = spectra[0]->GetReducedData();
    ASSERT_NE(lines, nullptr);
    EXPECT_NE(spectra[0]->GetRawData(), nullptr);
    EXPECT_EQ(lines->GetDataType(), DataElementType::Real64);
    // One vector serves all the getters below. Each one has to replace the content, since appended
    // values would break the comparison.
    std::vector<double> column;
    lines->GetIndices(column);
    EXPECT_EQ(column, positions);
    lines->GetMasses(column);
    // Masses are computed from the positions: 100 + 0.5 x 10 = 105, for 20 it is 110, and for 30.5
    // it is 115.25.
    EXPECT_EQ(column, (std::vector<double>{105.0, 110.0, 115.25}));
    EXPECT_EQ(Intensities<double>(*lines), intensities);
    EXPECT_EQ(lines->GetPeakWidths(column), 2);
    EXPECT_EQ(column, widths);
    EXPECT_EQ(lines->GetPeakValues3(column), 2);
    EXPECT_EQ(column, values3);
    EXPECT_EQ(lines->GetPeakValues4(column), 2);
    EXPECT_EQ(column, values4);
    EXPECT_EQ(lines->GetPeakValues5(column), 2);
    EXPECT_EQ(column, values5);
    int32_t code = 0;
    EXPECT_EQ(lines->GetLineCode(code), 2);
    EXPECT_EQ(code, 3);
    double first = 0.0;
    double last = 0.0;
    EXPECT_EQ(lines->GetPositionRange(first, last), 2);
    EXPECT_EQ(std::make_pair(first, last), std::make_pair(9.0, 31.0));

    const auto defaulted = spectra[1]->GetReducedData();
    ASSERT_NE(defaulted, nullptr);
    EXPECT_EQ(spectra[1]->GetRawData(), nullptr);
    // The 0 is the answer of the getter and not the code: none was set for this spectrum. The
    // value in the variable is not looked at.
    EXPECT_EQ(defaulted->GetLineCode(code), 0);
    EXPECT_EQ(defaulted->GetPositionRange(first, last), 2);
    // With a single line at position 4, the range taken from the column starts and ends there.
    EXPECT_EQ(std::make_pair(first, last), std::make_pair(4.0, 4.0));
}

// Four value types are set on one parameter object and read back through the getter for each type.
TEST_F(KvfWriteRoundTripTest, ParameterValuesAreTypedThroughTheMetaInformationsDefinitions) {
    {
        const auto analysis = NewAnalysis();
        const auto metaInfo = analysis->CreateMetaInfo();
        EXPECT_EQ(metaInfo->SetParameterDefinitionCollection(Definitions()), 2);
        // The definitions reach the analysis before the spectrum whose parameter values refer to
        // them by id.
        EXPECT_EQ(analysis->SetMetaInfo(metaInfo), 2);

        auto parameter = Parameter(*analysis, 1.0, 0, 2, 0);
        // Every call uses another overload, and the calls add up: a later one must not drop what
        // an earlier one stored, as all four values are expected back.
        EXPECT_EQ(parameter->SetParameterValues(std::vector<std::pair<int32_t, int32_t>>{{kShotsId, 250}}),
                  2);
        EXPECT_EQ(parameter->SetParameterValues(std::vector<std::pair<int32_t, double>>{{kEnergyId, 35.5}}),
                  2);
        EXPECT_EQ(
            parameter->SetParameterValues(std::vector<std::pair<int32_t, std::string>>{{kLabelId, "A1"}}), 2);
        EXPECT_EQ(parameter->SetParameterValues(
                      std::vector<std::pair<int32_t, std::vector<double>>>{{kVoltagesId, {1.5, -2.5}}}),
                  2);
        CGuid spectrum;
        EXPECT_EQ(analysis->AddSpectrum(spectrum, parameter, Profile(*analysis, std::vector<double>{1.0})),
                  2);
    }

    const auto data = Open();
    const SpectrumList spectra = Spectra(*data, 1);
    ASSERT_EQ(spectra.size(), 1u);
    const auto parameter = spectra[0]->GetParameter();
    std::vector<std::pair<int32_t, int32_t>> ints;
    EXPECT_EQ(parameter->GetParameterValues(ints), 2);
    // The typed getter returns the entries of its own type only: the list holds the shots and none
    // of the other three parameters.
    EXPECT_EQ(ints, (std::vector<std::pair<int32_t, int32_t>>{{kShotsId, 250}}));
    std::vector<std::pair<int32_t, double>> doubles;
    EXPECT_EQ(parameter->GetParameterValues(doubles), 2);
    EXPECT_EQ(doubles, (std::vector<std::pair<int32_t, double>>{{kEnergyId, 35.5}}));
    std::vector<std::pair<int32_t, std::string>> texts;
    EXPECT_EQ(parameter->GetParameterValues(texts), 2);
    EXPECT_EQ(texts, (std::vector<std::pair<int32_t, std::string>>{{kLabelId, "A1"}}));
    std::vector<std::pair<int32_t, std::vector<double>>> vectors;
    EXPECT_EQ(parameter->GetParameterValues(vectors), 2);
    EXPECT_EQ(vectors, (std::vector<std::pair<int32_t, std::vector<double>>>{{kVoltagesId, {1.5, -2.5}}}));

    std::map<std::string, int32_t> names;
    EXPECT_EQ(data->GetMetaInfo()->GetParameterDefinitions(names), 2);
    // Definitions are listed by name. The voltages have none, so three names appear although four
    // parameters were written.
    EXPECT_EQ(names, (std::map<std::string, int32_t>{
                         {"Collision Energy", kEnergyId}, {"Label", kLabelId}, {"Shots", kShotsId}}));
}

// Sets texts and numbers through the numbered setters and reads them through the named getters,
// which pins down which numbered field means what to the reader.
TEST_F(KvfWriteRoundTripTest, MetaInformationComesBackAndTheObjectsTheFrontEndCannotSetAreAbsent) {
    // Declared outside the writing block, because it is compared after the analysis object is
    // gone.
    CGuid written;
    {
        const auto analysis = NewAnalysis();
        EXPECT_EQ(analysis->GetAnalysisGuid(written), 2);
        const auto metaInfo = analysis->CreateMetaInfo();
        // Kept as plain text: it is not the folder the analysis is written to, and it must come
        // back unchanged with its backslashes.
        EXPECT_EQ(metaInfo->SetAnalysisPath("D:\\Data\\run.d"), 2);
        // The umlaut checks that text outside ASCII survives the round trip.
        EXPECT_EQ(metaInfo->SetOperator("Dr. Ärzte"), 2);
        EXPECT_EQ(metaInfo->SetAcquisitionMethod("peptides.m"), 2);
        EXPECT_EQ(metaInfo->SetDescriptionText2("QTOF-9"), 2);
        EXPECT_EQ(metaInfo->SetDescriptionText4("AcqSoft"), 2);
        EXPECT_EQ(metaInfo->SetDescriptionText5("4.2"), 2);
        EXPECT_EQ(metaInfo->SetDescriptionText7("S-17"), 2);
        EXPECT_EQ(metaInfo->SetDescriptionText9("plasma"), 2);
        EXPECT_EQ(metaInfo->SetDescriptionText10("second run"), 2);
        // 300 does not fit into one byte, so a narrowed type code would be noticed. Of the four
        // numbers, the first and the third are read back below.
        EXPECT_EQ(metaInfo->SetDescriptionNumbers(300, 4, 12, 1), 2);
        EXPECT_EQ(metaInfo->SetMetaInfoNumber(77), 2);
        EXPECT_EQ(metaInfo->SetIonSourceType(5), 2);
        EXPECT_EQ(metaInfo->SetAcquisitionDateTime("2024-03-05T06:07:08+01:00"), 2);
        EXPECT_EQ(analysis->SetMetaInfo(metaInfo), 2);
        CGuid spectrum;
        EXPECT_EQ(analysis->AddSpectrum(spectrum, Parameter(*analysis, 1.0, 0, 2, 0),
                                        Profile(*analysis, std::vector<double>{1.0})),
                  2);
    }

    const auto data = Open();
    CGuid read;
    EXPECT_EQ(data->GetAnalysisGuid(read), 2);
    EXPECT_EQ(read, written);
    const auto metaInfo = data->GetMetaInfo();
    ASSERT_NE(metaInfo, nullptr);
    // Pairs each getter, as a pointer to member function, with the text given to the matching
    // setter. A new text field needs a setter call above and a row here.
    const std::vector<std::pair<int32_t (READ::IAcquiredDataMetaInfo::*)(std::string&) const, std::string>>
        texts{
            {&READ::IAcquiredDataMetaInfo::GetAnalysisName, "D:\\Data\\run.d"},
            {&READ::IAcquiredDataMetaInfo::GetOperatorName, "Dr. Ärzte"},
            {&READ::IAcquiredDataMetaInfo::GetAcquisitionMethod, "peptides.m"},
            {&READ::IAcquiredDataMetaInfo::GetInstrumentName, "QTOF-9"},
            {&READ::IAcquiredDataMetaInfo::GetAcquisitionSoftware, "AcqSoft"},
            {&READ::IAcquiredDataMetaInfo::GetAcquisitionSoftwareVersion, "4.2"},
            {&READ::IAcquiredDataMetaInfo::GetDescription, "S-17"},
            {&READ::IAcquiredDataMetaInfo::GetSampleName, "plasma"},
            {&READ::IAcquiredDataMetaInfo::GetSampleComment, "second run"},
        };
    for (const auto& [get, text] : texts) {
        std::string value;
        // The pointer to member needs the brackets: the call operator binds more tightly than .*,
        // so without them this would not compile.
        EXPECT_EQ(((*metaInfo).*get)(value), 2) << text;
        EXPECT_EQ(value, text);
    }
    READ::InstrumentKind kind;
    EXPECT_EQ(metaInfo->GetInstrumentKind(kind), 2);
    EXPECT_EQ(kind.code, 300);
    // The number 12 went in as an integer and comes out as a float; small whole numbers are exact
    // in float, so plain equality is fine.
    EXPECT_EQ(kind.value, 12.0f);
    int32_t number = 0;
    EXPECT_EQ(metaInfo->GetAnalysisNumber(number), 2);
    EXPECT_EQ(number, 77);
    EXPECT_EQ(metaInfo->GetIonSourceType(number), 2);
    EXPECT_EQ(number, 5);
    std::string date;
    EXPECT_EQ(metaInfo->GetAcquisitionDateTime(date), 2);
    // rfind with start 0 can match at index 0 only, so this asks whether the text begins with the
    // date. The time of day is left open, since the input carried an offset from UTC.
    EXPECT_EQ(date.rfind("2024-03-05T", 0), 0u) << date;
    // One tick per microsecond.
    EXPECT_EQ(metaInfo->GetMicrosecondsPerTick(number), 2);
    EXPECT_EQ(number, 1000000);

    // What the writer did not provide is reported as null, so callers of the read view must test
    // both pointers before use.
    EXPECT_EQ(data->GetInstrumentInfo(), nullptr);
    EXPECT_EQ(data->GetParameters(), nullptr);
}

// The records keep texts NUL-terminated: a text holding a NUL, trailing ones included, would read
// back without it. Every text setter refuses one and stores nothing; what was set before stays.
TEST_F(KvfWriteRoundTripTest, TextsHoldingNulsAreRefusedAndWhatWasSetReadsBack) {
    // The length is given explicitly: five letters and two NULs make 7. Built from the literal
    // alone, the string would end at the first NUL and the test would check nothing.
    const std::string trailing("Smith\0\0", 7);
    {
        const auto analysis = NewAnalysis();
        const auto metaInfo = analysis->CreateMetaInfo();
        EXPECT_EQ(metaInfo->SetParameterDefinitionCollection(Definitions()), 2);
        EXPECT_EQ(metaInfo->SetAnalysisPath("run.d"), 2);
        // Valid values are set first for the operator, the path and the label, so that there is
        // something a refused call could damage.
        EXPECT_EQ(metaInfo->SetOperator("Smith"), 2);
        auto parameter = Parameter(*analysis, 1.0, 0, 2, 0);
        EXPECT_EQ(
            parameter->SetParameterValues(std::vector<std::pair<int32_t, std::string>>{{kLabelId, "A1"}}), 2);

        using Texts = std::vector<std::pair<int32_t, std::string>>;
        using TextLists = std::vector<std::pair<int32_t, std::vector<std::string>>>;
        // This segment is never added to the analysis; it is there only for its setter for text
        // lists.
        const auto segment = analysis->CreateSegment();
        // The NULs stand at the end, in the middle, alone in the text, and in the second entry of
        // a list whose first entry is fine. One bad entry refuses the whole call.
        const std::vector<std::pair<const char*, std::function<void()>>> refused = {
            {"operator", [&] { (void)metaInfo->SetOperator(trailing); }},
            {"analysis path", [&] { (void)metaInfo->SetAnalysisPath(std::string("run.d\0", 6)); }},
            {"method", [&] { (void)metaInfo->SetAcquisitionMethod(std::string("a\0b", 3)); }},
            {"sample", [&] { (void)metaInfo->SetDescriptionText9(std::string(1, '\0')); }},
            {"text value",
             [&] {
                 (void)parameter->SetParameterValues(Texts{{kLabelId, trailing}});
             }},
            {"text list value",
             [&] {
                 (void)segment->SetParameterValues(TextLists{{kLabelId, {"a", std::string("b\0", 2)}}});
             }},
        };
        for (const auto& [name, call] : refused)
            EXPECT_EQ(ContentErrorCode(call), OmraError::KvfValueNotStorable) << name;

        // The same object is handed in after the refusals, which must leave it usable.
        EXPECT_EQ(analysis->SetMetaInfo(metaInfo), 2);
        CGuid spectrum;
        EXPECT_EQ(analysis->AddSpectrum(spectrum, parameter, Profile(*analysis, std::vector<double>{1.0})),
                  2);
    }

    const auto data = Open();
    std::string text;
    EXPECT_EQ(data->GetMetaInfo()->GetOperatorName(text), 2);
    EXPECT_EQ(text, "Smith");
    EXPECT_EQ(data->GetMetaInfo()->GetAnalysisName(text), 2);
    EXPECT_EQ(text, "run.d");
    const SpectrumList spectra = Spectra(*data, 1);
    ASSERT_EQ(spectra.size(), 1u);
    std::vector<std::pair<int32_t, std::string>> texts;
    EXPECT_EQ(spectra[0]->GetParameter()->GetParameterValues(texts), 2);
    // Had the refused text value been stored after all, the label would read "Smith" here instead
    // of "A1".
    EXPECT_EQ(texts, (std::vector<std::pair<int32_t, std::string>>{{kLabelId, "A1"}}));
}

// Covers an empty block, a large one and repeated types, and checks order, type and bytes through
// the container reader.
TEST_F(KvfWriteRoundTripTest, AnonymousDataComeBackInOrderWithTheirTypesAndBytes) {
    const CGuid typeA("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    const CGuid typeB("F0E1D2C3-B4A5-4968-8776-655443322110");
    // 70000 is more than 65535, so a block length kept in 16 bits would cut it short.
    std::vector<uint8_t> large(70000);
    // The cast keeps the low byte, for example 37 x 7 = 259 gives 3. As 7 is odd, the pattern
    // repeats only every 256 bytes, and shifted or swapped pieces are noticed.
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 7);
    const std::vector<BytesObject> appended{BytesObject(typeA, {1, 2, 3}), BytesObject(typeB, {}),
                                            BytesObject(typeA, large), BytesObject(typeB, {0, 0xFF})};
    {
        const auto analysis = NewAnalysis();
        const auto metaInfo = analysis->CreateMetaInfo();
        // The blocks lie behind the definition list, which must still read back.
        EXPECT_EQ(metaInfo->SetParameterDefinitionCollection(Definitions()), 2);
        // Each object is copied into a shared pointer, so the originals stay available for the
        // comparison after reading.
        for (const BytesObject& object : appended)
            EXPECT_EQ(metaInfo->AddAnonymousData(std::make_shared<BytesObject>(object)), 2);
        // Set after the blocks on purpose of the check below: a text that arrives later must not
        // disturb the blocks or the definitions.
        EXPECT_EQ(metaInfo->SetAnalysisPath("run.d"), 2);
        EXPECT_EQ(analysis->SetMetaInfo(metaInfo), 2);
        CGuid spectrum;
        EXPECT_EQ(analysis->AddSpectrum(spectrum, Parameter(*analysis, 1.0, 0, 2, 0),
                                        Profile(*analysis, std::vector<double>{1.0})),
                  2);
    }

    std::shared_ptr<const KVF::READ::IAnalysisMetaInfo> stored;
    ContainerReader()->GetAnalysisMetaInfo(stored);
    ASSERT_NE(stored, nullptr);
    KVF::AnonymousDataList blocks;
    stored->GetAnonymousData(blocks);
    // Must stop the test on a mismatch, because the loop indexes the originals by the block
    // number.
    ASSERT_EQ(blocks.size(), appended.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(i);
        // Blocks are numbered from 1 in the order they were added.
        EXPECT_EQ(blocks[i].first, i + 1);
        CGuid type;
        blocks[i].second->GetGuid(type);
        EXPECT_EQ(type, appended[i].GetTypeGuid());
        // Starts with a byte in it, so the empty block passes only if GetData clears the vector.
        std::vector<uint8_t> bytes{42};
        blocks[i].second->GetData(bytes);
        EXPECT_EQ(bytes, appended[i].Bytes());
        // Created with the type just read and no content, so bytes found in it afterwards can only
        // come from Deserialize.
        BytesObject read(type, {});
        // False is expected for the empty block and true for the other three. An empty block is
        // therefore no error, but callers cannot tell it by the return value alone.
        EXPECT_EQ(blocks[i].second->Deserialize(read), !bytes.empty());
        EXPECT_EQ(read.Bytes(), appended[i].Bytes());
    }

    std::map<std::string, int32_t> names;
    EXPECT_EQ(Open()->GetMetaInfo()->GetParameterDefinitions(names), 2);
    // Shots, collision energy and label: the blocks stored behind them did not damage the list.
    EXPECT_EQ(names.size(), 3u);
}

// The writer accepts a spectrum without meta information and finishes the analysis; it is the
// reader that refuses it.
TEST_F(KvfWriteRoundTripTest, AnalysisWithoutMetaInformationIsRefusedByTheReaderAfterItsWaits) {
    {
        const auto analysis = NewAnalysis();
        CGuid spectrum;
        EXPECT_EQ(analysis->AddSpectrum(spectrum, Parameter(*analysis, 1.0, 0, 2, 0),
                                        Profile(*analysis, std::vector<double>{1.0})),
                  2);
    }
    // Cleared after the writer is done, so sleeps found at the end belong to the attempt to open
    // the analysis.
    Hooks().sleeps.clear();
    const auto error = Thrown<COMRABaseException>([&] { (void)READ::IAcquiredData::Open(Folder()); });
    EXPECT_EQ(error.GetErrorCode(), OmraError::MetaInfoNotOpened);
    // The hooks record the sleeps. At least one is expected, as the reader waits for the meta
    // information before it gives up; the number and length of the waits are left open.
    EXPECT_FALSE(Hooks().sleeps.empty());
}

}  // namespace
}  // namespace test
}  // namespace lumivane
