/*
 * Builds in-memory acquired data from plain descriptions, so that readers can be tested through
 * the data-access interfaces without files on disk. A test puts a description under a path in a
 * process-wide, mutex-guarded catalogue. An opener registered for two formats looks the path up,
 * records the request and builds an analysis, which creates its spectra, segments, meta
 * information and quick information up front. Getters answer with a status and an output argument,
 * and what a description leaves out is reported as no value. Descriptions can also ask for
 * failures: withheld values, thrown data errors and lost records.
 */
#include "tests/support/fake_acquired_data.h"

#include <cstddef>
#include <mutex>
#include <string>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/transformation/calibration_transformator_linear.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omrageneric/factory_registry.h"

namespace lumivane {
namespace test {

namespace READ = QORV::OMRA::READ;
using QORV::OMRA::COMRABaseException;
using QORV::OMRA::DataElementType;
using QORV::OMRA::SpectrumTypeKey;

namespace {

using READ::Delivered;

/// A parameter collection that delivers only its double values.
class FakeValues : public virtual READ::IParameterValueCollection {
public:
    explicit FakeValues(std::vector<std::pair<int32_t, double>> values) : m_values(std::move(values)) {}

    // The overloads for the other value types empty the caller's list before reporting no value,
    // so entries left from an earlier call can't be taken for this collection's.
    int32_t GetParameterValues(
        std::vector<std::pair<int32_t, std::vector<std::string>>>& values) const override {
        values.clear();
        return READ::kNoValue;
    }
    int32_t GetParameterValues(std::vector<std::pair<int32_t, std::vector<double>>>& values) const override {
        values.clear();
        return READ::kNoValue;
    }
    int32_t GetParameterValues(std::vector<std::pair<int32_t, std::vector<int32_t>>>& values) const override {
        values.clear();
        return READ::kNoValue;
    }
    int32_t GetParameterValues(std::vector<std::pair<int32_t, std::string>>& values) const override {
        values.clear();
        return READ::kNoValue;
    }
    // The list is handed over in the order the description gave it, with repeated ids kept. An
    // empty list is still copied, which clears the caller's, and the status then follows from the
    // emptiness.
    int32_t GetParameterValues(std::vector<std::pair<int32_t, double>>& values) const override {
        values = m_values;
        return Delivered(!values.empty());
    }
    int32_t GetParameterValues(std::vector<std::pair<int32_t, int32_t>>& values) const override {
        values.clear();
        return READ::kNoValue;
    }

private:
    std::vector<std::pair<int32_t, double>> m_values;
};

// Keeps its own copy of the description, so the parameter view stays valid after the description
// it was built from is gone.
class FakeParameter : public READ::IMSSpectrumParameter, public FakeValues {
public:
    explicit FakeParameter(const FakeSpectrumDescription& spectrum)
        : FakeValues(spectrum.parameterValues), m_spectrum(spectrum) {
        // Without a calibration the pointer stays null, and GetCalibrationTransformator then hands
        // out null together with the status for nothing delivered.
        if (!spectrum.withoutCalibration) m_calibration = MakeLinearTransformator(spectrum.c0, spectrum.c1);
    }

    int32_t GetCalibrationTransformator(READ::CalibrationTransformatorPtr& transformator) const override {
        transformator = m_calibration;
        return Delivered(transformator != nullptr);
    }
    int32_t GetPrecursorMasses(std::vector<double>& masses) const override {
        // Withheld is checked first and has its own status, so a reader can tell precursors that
        // exist but are not given out from a spectrum that has none. Precursors set in the
        // description beside this flag are not shown.
        if (m_spectrum.precursorsWithheld) {
            masses.clear();
            return READ::kWithheld;
        }
        masses = m_spectrum.precursors;
        return Delivered(!masses.empty());
    }
    int32_t GetTimeStamp(double& seconds) const override {
        // The two ways of having no time differ in the output as well as the status: a withheld
        // time overwrites the argument with 0.0, while a missing one leaves the caller's value as
        // it was.
        if (m_spectrum.retentionTimeWithheld) {
            seconds = 0.0;
            return READ::kWithheld;
        }
        if (!m_spectrum.retentionTime) return READ::kNoValue;
        seconds = *m_spectrum.retentionTime;
        return READ::kDelivered;
    }
    int32_t QueryCondition(int32_t) const override { return READ::kNoValue; }
    int32_t GetPolarity(int32_t& polarity) const override { return Optional(m_spectrum.polarity, polarity); }
    int32_t GetScanMode(int32_t& scanMode) const override { return Optional(m_spectrum.scanMode, scanMode); }
    int32_t GetAcquisitionMode(int32_t& acquisitionMode) const override {
        // The output is written even though the status says there is no value, so a reader that
        // ignores the status picks up 255 and not its own initial value.
        acquisitionMode = 255;
        return READ::kNoValue;
    }
    int32_t GetSpectrumKey(SpectrumTypeKey& key) const override {
        key = SpectrumTypeKey();
        return READ::kNoValue;
    }
    int32_t QueryIndexedValue1(int32_t, int32_t) const override { return READ::kNoValue; }
    int32_t QueryIndexedValue2(int32_t, int32_t) const override { return READ::kNoValue; }
    int32_t QueryIndexedValue3(int32_t, int32_t) const override { return READ::kNoValue; }

private:
    // An unset value leaves the output untouched, so the caller's initial value survives. A set
    // value is delivered whatever it is, 0 included.
    static int32_t Optional(const std::optional<int32_t>& value, int32_t& out) {
        if (!value) return READ::kNoValue;
        out = *value;
        return READ::kDelivered;
    }

    // A copy and not a reference: the getters read it long after the constructor's argument may
    // have ended.
    FakeSpectrumDescription m_spectrum;
    READ::CalibrationTransformatorPtr m_calibration;
};

/// Intensities at fractional indices, m/z through the Linear calibration.
class FakeData : public virtual READ::IMSSpectrumData {
public:
    // The two vectors are moved into the members before the body runs, so the body has to work
    // with m_indices, not with the emptied parameter.
    FakeData(std::vector<double> intensities, std::vector<double> indices,
             const FakeSpectrumDescription& spectrum)
        : m_intensities(std::move(intensities)), m_indices(std::move(indices)) {
        // An override is taken as it stands, with no check of its length against the intensities
        // or indices. That lets a test describe arrays that disagree.
        if (spectrum.massesOverride) {
            m_masses = *spectrum.massesOverride;
        } else {
            m_masses.reserve(m_indices.size());
            // One m/z for each index, not for each intensity. With c0 = 100, c1 = 0.5 and indices
            // 0, 1 and 3 the masses are 100, 100.5 and 101.5. The sum is worked out here directly,
            // so the masses are present even when the spectrum has no calibration.
            for (double index : m_indices) m_masses.push_back(spectrum.c0 + spectrum.c1 * index);
        }
        // Has to come after the masses are computed, since they are derived from the indices. The
        // result is a spectrum with m/z values but an empty index array.
        if (spectrum.withoutIndices) m_indices.clear();
    }

    DataElementType GetDataType() const override { return DataElementType::Real64; }
    void GetIntensities(std::vector<double>& intensities) const override { intensities = m_intensities; }
    void GetIntensities(std::vector<float>& intensities) const override { Convert(intensities); }
    void GetIntensities(std::vector<uint32_t>& intensities) const override { Convert(intensities); }
    void GetIntensities(std::vector<int32_t>& intensities) const override { Convert(intensities); }
    void GetMasses(std::vector<double>& masses) const override { masses = m_masses; }
    void GetIndices(std::vector<double>& indices) const override { indices = m_indices; }
    // Takes the first and last mass without searching, so low and high are the true limits when
    // the masses ascend. An override in another order gives its end values. An empty spectrum
    // gives 0.0 for both.
    void GetMassRange(double& low, double& high) const override {
        low = m_masses.empty() ? 0.0 : m_masses.front();
        high = m_masses.empty() ? 0.0 : m_masses.back();
    }

private:
    // Casts value by value. For the integer types this cuts off the fraction, so 12.9 becomes 12,
    // and the described intensities must fit the target type because the language leaves an
    // out-of-range conversion undefined.
    template <class T>
    void Convert(std::vector<T>& out) const {
        out.clear();
        for (double value : m_intensities) out.push_back(static_cast<T>(value));
    }

    std::vector<double> m_intensities;
    std::vector<double> m_indices;
    std::vector<double> m_masses;
};

class FakeProfile : public READ::IMSSpectrumRawData, public FakeData {
public:
    // The count is read from the description separately from the arrays, so it can contradict them
    // on purpose.
    FakeProfile(std::vector<double> intensities, std::vector<double> indices,
                const FakeSpectrumDescription& spectrum)
        : FakeData(std::move(intensities), std::move(indices), spectrum), m_rawCount(spectrum.rawCount) {}
    int32_t GetRawCount(uint32_t& count) const override {
        // A described count wins over the real number of points: five intensities with a raw count
        // of 8 report 8. A described 0 is also used, and gives the status for nothing delivered
        // even when intensities exist.
        if (m_rawCount) {
            count = *m_rawCount;
            return Delivered(count != 0);
        }
        // The intensities are private to FakeData, so their number is found by fetching a copy
        // through the public getter.
        std::vector<double> intensities;
        GetIntensities(intensities);
        count = static_cast<uint32_t>(intensities.size());
        return Delivered(count != 0);
    }

private:
    std::optional<uint32_t> m_rawCount;
};

class FakeLines : public READ::IMSSpectrumReducedData, public FakeData {
public:
    using FakeData::FakeData;
    int32_t GetLineCode(int32_t& code) const override {
        // As with the acquisition mode of a parameter view, 255 is written beside the no-value
        // status.
        code = 255;
        return READ::kNoValue;
    }
    int32_t GetPeakWidths(std::vector<double>& values) const override { return Nothing(values); }
    int32_t GetPeakValues3(std::vector<double>& values) const override { return Nothing(values); }
    int32_t GetPeakValues4(std::vector<double>& values) const override { return Nothing(values); }
    int32_t GetPeakValues5(std::vector<double>& values) const override { return Nothing(values); }
    // Positions are the same numbers as the m/z limits here. The status is delivered even for a
    // spectrum without lines, which then reports 0.0 to 0.0.
    int32_t GetPositionRange(double& first, double& last) const override {
        GetMassRange(first, last);
        return READ::kDelivered;
    }

private:
    static int32_t Nothing(std::vector<double>& values) {
        values.clear();
        return READ::kNoValue;
    }
};

// Profile points sit at whole indices counted from zero: a count of 3 gives 0.0, 1.0, 2.0. With
// the linear formula in FakeData the first point therefore lies at c0 and neighbours are c1 apart.
std::vector<double> ProfileIndices(std::size_t count) {
    std::vector<double> indices(count);
    for (std::size_t i = 0; i < count; ++i) indices[i] = static_cast<double>(i);
    return indices;
}

// Builds its three views once, in the constructor, and hands out the same objects on each request.
// A view the description leaves out is a null pointer.
class FakeSpectrum : public READ::IMSSpectrum {
public:
    FakeSpectrum(const FakeSpectrumDescription& spectrum, int32_t index)
        : m_index(index),
          m_parameter(MakeFakeParameter(spectrum)),
          m_profile(MakeFakeProfileData(spectrum)),
          m_lines(MakeFakeLineData(spectrum)),
          m_dataFailure(spectrum.dataFailure),
          m_lost(spectrum.lost) {}

    int32_t GetIndex(int32_t& index) const override {
        index = m_index;
        return READ::kDelivered;
    }
    // Does not raise the data failure, so a spectrum whose arrays throw can still be asked for its
    // parameters. A lost spectrum gives null here too, because its whole record counts as
    // unreadable.
    std::shared_ptr<const READ::IMSSpectrumParameter> GetParameter() const override {
        if (m_lost) {
            ReportLost();
            return nullptr;
        }
        return m_parameter;
    }
    std::shared_ptr<const READ::IMSSpectrumRawData> GetRawData() const override {
        // The failure comes before the check for a lost record: with both described, the call
        // throws and no loss is reported.
        RaiseDataFailure();
        if (m_lost) {
            ReportLost();
            return nullptr;
        }
        return m_profile;
    }
    std::shared_ptr<const READ::IMSSpectrumReducedData> GetReducedData() const override {
        RaiseDataFailure();
        if (m_lost) {
            ReportLost();
            return nullptr;
        }
        return m_lines;
    }

private:
    void RaiseDataFailure() const {
        // The described text is passed as the exception's last argument, so a test can choose the
        // message that the reader has to cope with.
        if (m_dataFailure) throw COMRABaseException(0, "fake", 0, *m_dataFailure);
    }
    // Runs on each request for a view of a lost spectrum, so asking for parameters, raw data and
    // lines makes three rounds of reports.
    void ReportLost() const {
        // The text counts spectra from one while m_index counts from zero: index 0 is named as
        // spectrum 1.
        const std::string damage =
            "fake analysis: the record of spectrum " + std::to_string(m_index + 1) + " cannot be read";
        // One general damage message is followed by a loss for lines and another for profiles.
        // Both kinds are reported whichever view was asked for, and whether or not the description
        // had that kind of data.
        QORV::OMRA::ReportDamage(damage + "; the spectrum is lost");
        QORV::OMRA::ReportSpectrumDataLost(QORV::OMRA::SpectrumDataKind::Line, damage);
        QORV::OMRA::ReportSpectrumDataLost(QORV::OMRA::SpectrumDataKind::Profile, damage);
    }

    int32_t m_index;
    std::shared_ptr<const READ::IMSSpectrumParameter> m_parameter;
    std::shared_ptr<const READ::IMSSpectrumRawData> m_profile;
    std::shared_ptr<const READ::IMSSpectrumReducedData> m_lines;
    std::optional<std::string> m_dataFailure;
    bool m_lost;
};

/// A spectrum built on each request that finds none of its views held; the builds are counted.
class FakeBuiltSpectrum : public READ::IMSSpectrum {
public:
    // The counter vector is shared by the spectra of an analysis and with the description, which
    // is how the test reads the counts. It must not be null, since it is used at once.
    FakeBuiltSpectrum(const FakeSpectrumDescription& spectrum, int32_t index,
                      std::shared_ptr<std::vector<int>> builds)
        : m_description(spectrum), m_index(index), m_builds(std::move(builds)) {
        // Grows the vector just far enough for this index, with new entries at zero: an empty
        // vector and index 2 give three zeros. Existing entries keep their counts, so several
        // analyses opened from one description add up in the same vector.
        if (m_builds->size() <= static_cast<std::size_t>(index))
            m_builds->resize(static_cast<std::size_t>(index) + 1);
    }

    int32_t GetIndex(int32_t& index) const override {
        index = m_index;
        return READ::kDelivered;
    }
    std::shared_ptr<const READ::IMSSpectrumParameter> GetParameter() const override {
        const std::shared_ptr<const FakeSpectrum> built = Built();
        // The returned pointer shares ownership of the whole built spectrum while pointing at its
        // parameter view. A caller that holds the view thus keeps the spectrum alive, and later
        // requests find it. For a lost spectrum the stored pointer is null, so the result tests as
        // null.
        return {built, built->GetParameter().get()};
    }
    std::shared_ptr<const READ::IMSSpectrumRawData> GetRawData() const override {
        const std::shared_ptr<const FakeSpectrum> built = Built();
        // The view is fetched twice, first to test it and then to point at it. The raw pointer
        // stays valid because the built spectrum owns the view too. A lost spectrum stops after
        // the first fetch, so its loss is reported once per request, and a described data failure
        // is thrown by that first fetch.
        return built->GetRawData()
                   ? std::shared_ptr<const READ::IMSSpectrumRawData>(built, built->GetRawData().get())
                   : nullptr;
    }
    std::shared_ptr<const READ::IMSSpectrumReducedData> GetReducedData() const override {
        const std::shared_ptr<const FakeSpectrum> built = Built();
        // Same pattern as GetRawData: a missing view must come back as a plain null that owns
        // nothing, otherwise a caller holding it would keep the built spectrum alive.
        return built->GetReducedData()
                   ? std::shared_ptr<const READ::IMSSpectrumReducedData>(built, built->GetReducedData().get())
                   : nullptr;
    }

private:
    // Reuses the spectrum while some caller still holds one of its views, and otherwise builds and
    // counts a new one. Asking for raw data and then lines counts one build if the raw data is
    // still held, and two if it was dropped in between.
    std::shared_ptr<const FakeSpectrum> Built() const {
        if (std::shared_ptr<const FakeSpectrum> held = m_built.lock()) return held;
        auto built = std::make_shared<const FakeSpectrum>(m_description, m_index);
        ++(*m_builds)[static_cast<std::size_t>(m_index)];
        // Stored as a weak reference, so this object does not keep the build alive. The local
        // pointer holds it until the caller has taken over ownership.
        m_built = built;
        return built;
    }

    FakeSpectrumDescription m_description;
    int32_t m_index;
    std::shared_ptr<std::vector<int>> m_builds;
    // Mutable because the const getters refresh it. A shared pointer here would hold the first
    // build for good, and the count could not rise above one.
    mutable std::weak_ptr<const FakeSpectrum> m_built;
};

// A segment's values do not depend on the spectrum type: the overloads that take a key ignore it
// and forward to the ones without. The overloads declared here would hide the inherited ones,
// which is why those are also brought in by a using declaration.
class FakeSegment : public READ::ISegment, public FakeValues {
public:
    using FakeValues::FakeValues;
    using FakeValues::GetParameterValues;

    int32_t GetSegmentVector(std::vector<SpectrumTypeKey>& keys) const override {
        // Replaces the caller's list with exactly one default key, so a reader that loops over the
        // keys makes one pass over each segment.
        keys.assign(1, SpectrumTypeKey());
        return READ::kDelivered;
    }
    int32_t GetParameterValues(std::vector<std::pair<int32_t, std::vector<std::string>>>& values,
                               const SpectrumTypeKey&) const override {
        // The qualified name picks the base overload for the same value type, so the clearing and
        // the status stay defined in one place.
        return FakeValues::GetParameterValues(values);
    }
    int32_t GetParameterValues(std::vector<std::pair<int32_t, std::vector<double>>>& values,
                               const SpectrumTypeKey&) const override {
        return FakeValues::GetParameterValues(values);
    }
    int32_t GetParameterValues(std::vector<std::pair<int32_t, std::vector<int32_t>>>& values,
                               const SpectrumTypeKey&) const override {
        return FakeValues::GetParameterValues(values);
    }
    int32_t GetParameterValues(std::vector<std::pair<int32_t, std::string>>& values,
                               const SpectrumTypeKey&) const override {
        return FakeValues::GetParameterValues(values);
    }
    int32_t GetParameterValues(std::vector<std::pair<int32_t, double>>& values,
                               const SpectrumTypeKey&) const override {
        return FakeValues::GetParameterValues(values);
    }
    int32_t GetParameterValues(std::vector<std::pair<int32_t, int32_t>>& values,
                               const SpectrumTypeKey&) const override {
        return FakeValues::GetParameterValues(values);
    }
};

class FakeMetaInfo : public READ::IAcquiredDataMetaInfo {
public:
    // Takes the description by value and moves it in, so the object owns its texts and maps.
    explicit FakeMetaInfo(FakeMetaInfoDescription meta) : m_meta(std::move(meta)) {}

    int32_t GetParameterDefinitions(std::map<std::string, int32_t>& definitions) const override {
        definitions = m_meta.parameterDefinitions;
        return Delivered(!definitions.empty());
    }
    int32_t GetParameterDefinitionsAlt(
        std::map<int32_t, std::shared_ptr<const QORV::OMRA::IParameterDefinitionEntry>>& definitions)
        const override {
        definitions.clear();
        return READ::kNoValue;
    }
    int32_t GetMicrosecondsPerTick(int32_t& microseconds) const override {
        // Writes -1 together with the no-value status, so the output is not a usable tick length.
        microseconds = -1;
        return READ::kNoValue;
    }
    int32_t GetAnalysisName(std::string& text) const override { return Text(std::string(), text); }
    int32_t GetOperatorName(std::string& text) const override { return Text(m_meta.operatorName, text); }
    int32_t GetAcquisitionDateTime(std::string& text) const override {
        return Text(m_meta.acquisitionDateTime, text);
    }
    int32_t GetInstrumentKind(READ::InstrumentKind& kind) const override {
        // An unset kind is written as the default-constructed one, and the status is what tells it
        // from a kind that was really described.
        kind = m_meta.instrumentKind.value_or(READ::InstrumentKind());
        return Delivered(m_meta.instrumentKind.has_value());
    }
    int32_t GetInstrumentName(std::string& text) const override { return Text(m_meta.instrumentName, text); }
    int32_t GetDescription(std::string& text) const override { return Text(std::string(), text); }
    int32_t GetAnalysisNumber(int32_t& number) const override {
        number = 0;
        return READ::kNoValue;
    }
    int32_t GetAcquisitionSoftware(std::string& text) const override {
        return Text(m_meta.acquisitionSoftware, text);
    }
    int32_t GetAcquisitionSoftwareVersion(std::string& text) const override {
        return Text(m_meta.acquisitionSoftwareVersion, text);
    }
    int32_t GetAcquisitionMethod(std::string& text) const override { return Text(std::string(), text); }
    int32_t GetSampleName(std::string& text) const override { return Text(m_meta.sampleName, text); }
    int32_t GetSampleComment(std::string& text) const override { return Text(m_meta.sampleComment, text); }
    int32_t GetIonSourceType(int32_t& type) const override {
        // An unset type and a described type of 0 both write 0. They differ in the status, which
        // follows from whether the field was set.
        type = m_meta.ionSourceType.value_or(0);
        return Delivered(m_meta.ionSourceType.has_value());
    }
    int32_t HasCalibration() const override { return READ::kNoValue; }
    int32_t GetReferenceCalibrators(
        std::map<SpectrumTypeKey, std::shared_ptr<QORV::OMRA::ICalibrationInformationCommon>>& calibrators)
        const override {
        calibrators.clear();
        return READ::kNoValue;
    }

private:
    // An empty text counts as not delivered, so a description can't express a field that is
    // present but empty. The output is overwritten in both cases.
    static int32_t Text(const std::string& value, std::string& out) {
        out = value;
        return Delivered(!out.empty());
    }

    FakeMetaInfoDescription m_meta;
};

// Answers the per-spectrum columns for the whole analysis. For most columns the Has method gives
// the status and the Get method just fills the list, which is empty where there is no column.
class FakeQuickInfo : public READ::IQuickInfo {
public:
    FakeQuickInfo(FakeQuickInfoDescription quick, uint32_t count)
        : m_quick(std::move(quick)), m_count(count) {}

    int32_t Load() const override { return READ::kDelivered; }
    // The number of described spectra, set on construction. The columns are not checked against
    // it, so a test can give one that is too short or too long.
    uint32_t GetCount() const override { return m_count; }
    int32_t HasTimes() const override { return READ::kNoValue; }
    void GetRetentionTimes(std::vector<double>& seconds) const override { seconds.clear(); }
    int32_t HasSpectrumNumbers() const override { return READ::kNoValue; }
    void GetSpectrumNumbers(std::vector<int32_t>& numbers) const override { numbers.clear(); }
    // A column exists when its list is not empty. It is not derived from the spectra: a test that
    // wants flags matching them can fill the list with DataFlagsOf.
    int32_t HasDataFlags() const override { return Delivered(!m_quick.dataFlags.empty()); }
    void GetDataFlags(std::vector<int32_t>& flags) const override { flags = m_quick.dataFlags; }
    int32_t HasPositionRanges() const override { return READ::kNoValue; }
    void GetPositionRanges(std::vector<std::pair<double, double>>& ranges) const override { ranges.clear(); }
    int32_t HasMzRanges() const override { return READ::kNoValue; }
    void GetMzRanges(std::vector<std::pair<double, double>>& ranges) const override { ranges.clear(); }
    int32_t HasFirstLineValues() const override { return READ::kNoValue; }
    void GetFirstLineValues(std::vector<double>& values) const override { values.clear(); }
    int32_t HasHighestIntensities() const override { return READ::kNoValue; }
    void GetHighestIntensities(std::vector<double>& values) const override { values.clear(); }
    int32_t HasIntensitySums() const override { return READ::kNoValue; }
    void GetIntensitySums(std::vector<double>& values) const override { values.clear(); }
    int32_t HasPolarities() const override { return READ::kNoValue; }
    void GetPolarities(std::vector<int32_t>& polarities) const override { polarities.clear(); }
    int32_t HasScanModes() const override { return READ::kNoValue; }
    void GetScanModes(std::vector<int32_t>& scanModes) const override { scanModes.clear(); }
    int32_t HasConditionValues() const override { return Delivered(!m_quick.conditionValues.empty()); }
    void GetConditionValues(std::vector<double>& values) const override { values = m_quick.conditionValues; }
    int32_t HasArrayCounts() const override { return READ::kNoValue; }
    void GetArrayCounts(std::vector<int32_t>& counts) const override { counts.clear(); }
    int32_t HasPrecursorLists() const override { return Delivered(!m_quick.precursorLists.empty()); }
    void GetPrecursorLists(std::vector<std::vector<double>>& lists) const override {
        lists = m_quick.precursorLists;
    }
    // Unlike the other columns this has no separate Has method: one call fills the map and gives
    // the status.
    int32_t GetDisputedPrecursorLists(std::map<uint32_t, std::vector<double>>& lists) const override {
        lists = m_quick.disputedPrecursorLists;
        return Delivered(!lists.empty());
    }
    int32_t HasTransformators() const override { return READ::kNoValue; }
    void GetTransformators(std::vector<READ::CalibrationTransformatorPtr>& transformators) const override {
        transformators.clear();
    }
    // Follows its own flag and not the presence of heads or activation codes, so a description can
    // claim the data and then deliver none, or the reverse.
    int32_t HasEnhancedMSMSData() const override { return Delivered(m_quick.enhancedMSMS); }
    int32_t GetEnhancedMSMSHead(int32_t& group, std::pair<int32_t, int32_t>& ownKey,
                                std::pair<int32_t, int32_t>& parentKey, uint32_t index) const override {
        // An index past the described heads reports no value and leaves the three outputs as they
        // were. With two heads, index 2 is the first to be refused.
        if (index >= m_quick.enhancedHeads.size()) return READ::kNoValue;
        const FakeEnhancedHead& head = m_quick.enhancedHeads[index];
        group = head.group;
        ownKey = head.ownKey;
        parentKey = head.parentKey;
        return READ::kDelivered;
    }
    int32_t GetEnhancedMSMSValues1(std::vector<int32_t>& values, uint32_t) const override {
        return Nothing(values);
    }
    int32_t GetEnhancedMSMSArrays1(std::vector<std::vector<float>>& arrays, uint32_t) const override {
        return Nothing(arrays);
    }
    int32_t GetActivationCodes(std::vector<int32_t>& codes, uint32_t index) const override {
        // The index check must come before the access. An index past the end and a spectrum with
        // an empty code list both leave the caller with an empty list.
        if (index >= m_quick.activationCodes.size()) return Nothing(codes);
        codes = m_quick.activationCodes[index];
        return Delivered(!codes.empty());
    }
    int32_t GetEnhancedMSMSArrays2(std::vector<std::vector<float>>& arrays, uint32_t) const override {
        return Nothing(arrays);
    }
    int32_t GetEnhancedMSMSValues3(std::vector<int32_t>& values, uint32_t) const override {
        return Nothing(values);
    }
    int32_t GetEnhancedMSMSArrays3(std::vector<std::vector<float>>& arrays, uint32_t) const override {
        return Nothing(arrays);
    }
    int32_t GetEnhancedMSMSPairs(std::vector<std::pair<int32_t, int32_t>>& pairs, uint32_t) const override {
        return Nothing(pairs);
    }
    int32_t HasParameter(int32_t) const override { return READ::kNoValue; }
    int32_t GetParameterValue(std::vector<double>& value, int32_t, uint32_t) const override {
        return Nothing(value);
    }
    // The two scalar overloads leave the output untouched, whereas the vector overload above
    // clears it.
    int32_t GetParameterValue(double&, int32_t, uint32_t) const override { return READ::kNoValue; }
    int32_t GetParameterValue(int32_t&, int32_t, uint32_t) const override { return READ::kNoValue; }

private:
    template <class T>
    static int32_t Nothing(std::vector<T>& values) {
        values.clear();
        return READ::kNoValue;
    }

    FakeQuickInfoDescription m_quick;
    uint32_t m_count;
};

// Builds everything in the constructor and does not keep the description, so later changes to it
// don't reach an open analysis. The one link that remains is the shared build counter of the
// counted spectra.
class FakeAcquiredData : public READ::IAcquiredData {
public:
    explicit FakeAcquiredData(const FakeAnalysisDescription& description) {
        for (std::size_t i = 0; i < description.spectra.size(); ++i) {
            const auto index = static_cast<int32_t>(i);
            // A build counter in the description selects the spectra that are built on request and
            // counted. Without one, each spectrum is built here once and held for the life of the
            // analysis.
            if (description.spectrumBuilds) {
                m_spectra.push_back(std::make_shared<FakeBuiltSpectrum>(description.spectra[i], index,
                                                                        description.spectrumBuilds));
            } else {
                m_spectra.push_back(std::make_shared<FakeSpectrum>(description.spectra[i], index));
            }
        }
        if (description.metaInfo) m_metaInfo = std::make_shared<FakeMetaInfo>(*description.metaInfo);
        if (description.quickInfo) {
            // The count is taken from the spectra, not from the quick information, so the two
            // agree even when the described columns don't.
            m_quickInfo = std::make_shared<FakeQuickInfo>(*description.quickInfo,
                                                          static_cast<uint32_t>(description.spectra.size()));
        }
        for (const auto& values : description.segments)
            m_segments.push_back(std::make_shared<FakeSegment>(values));
    }

    READ::CGuid GetSecondaryGuid() const override { return READ::CGuid(); }
    int32_t QueryCapability(int32_t) const override { return READ::kNotProvided; }
    int32_t GetAnalysisGuid(READ::CGuid& guid) const override {
        guid = READ::CGuid();
        return READ::kNoValue;
    }
    bool IsBeingAcquired() const override { return false; }
    int32_t Refresh() const override { return READ::kNoValue; }
    std::shared_ptr<const READ::IAcquiredDataMetaInfo> GetMetaInfo() const override { return m_metaInfo; }
    std::shared_ptr<const READ::IInstrumentInfo> GetInstrumentInfo() const override { return {}; }
    std::shared_ptr<const READ::IAcquiredDataParameter> GetParameters() const override { return {}; }
    std::shared_ptr<const READ::IQuickInfo> GetQuickInfo() const override { return m_quickInfo; }
    std::shared_ptr<const READ::IExtensionObject> GetExtensionObject() const override { return {}; }
    int32_t GetSegments(std::vector<std::shared_ptr<const READ::ISegment>>& segments) const override {
        segments = m_segments;
        return Delivered(!segments.empty());
    }
    int32_t GetSegmentsSinceRefresh(
        std::vector<std::shared_ptr<const READ::ISegment>>& segments) const override {
        segments.clear();
        return READ::kNoValue;
    }
    int32_t GetSpectra(std::vector<std::shared_ptr<const READ::IMSSpectrum>>& spectra) const override {
        // Copies the shared pointers, not the spectra. Callers of one analysis see the same
        // objects, which may outlive the analysis.
        spectra = m_spectra;
        return Delivered(!spectra.empty());
    }
    int32_t RefreshAndGetSpectra(
        std::vector<std::shared_ptr<const READ::IMSSpectrum>>& spectra) const override {
        return GetSpectra(spectra);
    }
    // Leaves the caller's list as it was, unlike GetSegmentsSinceRefresh, which clears it.
    int32_t GetSpectraSinceLast(std::vector<std::shared_ptr<const READ::IMSSpectrum>>&) const override {
        return READ::kNoValue;
    }
    int32_t GetSpectrumIdIndexMap(std::map<double, int32_t>& idToIndex) const override {
        idToIndex.clear();
        return READ::kNoValue;
    }
    int32_t GetGuidIndexMap(std::map<READ::CGuid, int32_t>& guidToIndex) const override {
        guidToIndex.clear();
        return READ::kNoValue;
    }
    READ::AnalysisKind GetAnalysisKind() const override { return READ::AnalysisKind(); }

private:
    std::vector<std::shared_ptr<const READ::IMSSpectrum>> m_spectra;
    std::shared_ptr<const READ::IAcquiredDataMetaInfo> m_metaInfo;
    std::shared_ptr<const READ::IQuickInfo> m_quickInfo;
    std::vector<std::shared_ptr<const READ::ISegment>> m_segments;
};

// The mutex guards both the entries and the list of opened paths. Whoever touches either must hold
// it.
struct CatalogueState {
    std::mutex mutex;
    std::map<std::string, FakeAnalysisDescription> entries;
    std::vector<std::string> opened;
};

// Created on first use, so it is ready even if a test fills it during static initialisation.
// Creating it is thread-safe by the language, but using its contents is not, and the caller has to
// lock.
CatalogueState& Catalogue() {
    static CatalogueState state;
    return state;
}

// Makes a path absolute and resolves dots in the text alone, so the file need not exist and links
// are not followed. From a working directory /work, "data/../a.d" and "a.d" both become
// "/work/a.d". A trailing slash is kept and gives a different key. A relative path depends on the
// working directory at the time of the call.
std::string CatalogueKey(const std::filesystem::path& path) {
    return std::filesystem::absolute(path).lexically_normal().string();
}

}  // namespace

// One entry per spectrum, in order: 1 for a profile, 2 for lines, 3 for both and 0 for neither.
// What counts is that the array is set, so an empty profile still gives its bit.
std::vector<int32_t> DataFlagsOf(const std::vector<FakeSpectrumDescription>& spectra) {
    std::vector<int32_t> flags;
    for (const FakeSpectrumDescription& spectrum : spectra)
        flags.push_back((spectrum.profile ? 1 : 0) | (spectrum.lineIntensities ? 2 : 0));
    return flags;
}

// The functional constants carry the two coefficients that FakeData also uses for its masses, so a
// reader that converts indices and one that takes the masses should agree. The physical constants
// stay as created.
qorv::calibration::ICalibrationTransformatorPtr MakeLinearTransformator(double c0, double c1) {
    auto functional = qorv::calibration::Constants::CreateCalibrationConstantsFunctionalLinear();
    functional->SetC0(c0);
    functional->SetC1(c1);
    return std::make_shared<qorv::calibration::Transformation::CalibrationTransformatorLinear>(
        functional, qorv::calibration::Constants::CreateCalibrationConstantsPhysicalLinear());
}

std::shared_ptr<const READ::IAcquiredData> MakeFakeAcquiredData(const FakeAnalysisDescription& description) {
    return std::make_shared<FakeAcquiredData>(description);
}

std::shared_ptr<const READ::IMSSpectrumRawData> MakeFakeProfileData(const FakeSpectrumDescription& spectrum) {
    // No profile gives a null view, while a profile that is set but empty gives a view with zero
    // points. Readers may treat the two differently.
    if (!spectrum.profile) return {};
    return std::make_shared<FakeProfile>(*spectrum.profile, ProfileIndices(spectrum.profile->size()),
                                         spectrum);
}

std::shared_ptr<const READ::IMSSpectrumReducedData> MakeFakeLineData(
    const FakeSpectrumDescription& spectrum) {
    if (!spectrum.lineIntensities) return {};
    // Line positions come from the description, unlike those of a profile, and may be fractional.
    // Their number decides how many masses are computed, whatever the number of intensities.
    return std::make_shared<FakeLines>(*spectrum.lineIntensities, spectrum.lineIndices, spectrum);
}

std::shared_ptr<const READ::IMSSpectrumParameter> MakeFakeParameter(const FakeSpectrumDescription& spectrum) {
    return std::make_shared<FakeParameter>(spectrum);
}

void FakeCatalogue::Add(const std::filesystem::path& path, const FakeAnalysisDescription& description) {
    std::lock_guard<std::mutex> lock(Catalogue().mutex);
    // Stores a copy and replaces an earlier entry under the same normalised path. Analyses that
    // are already open keep what they were built from.
    Catalogue().entries[CatalogueKey(path)] = description;
}

// Forgets the opened paths along with the entries, so one test's requests don't show up in the
// next one's list. The registered openers stay in place.
void FakeCatalogue::Clear() {
    std::lock_guard<std::mutex> lock(Catalogue().mutex);
    Catalogue().entries.clear();
    Catalogue().opened.clear();
}

std::shared_ptr<const READ::IAcquiredData> FakeCatalogue::Find(const std::string& path) {
    // Held to the end, through the reports and the building of the analysis. The mutex is not
    // recursive, so nothing called from here may enter the catalogue again.
    std::lock_guard<std::mutex> lock(Catalogue().mutex);
    // Recorded before the lookup and exactly as asked for, not normalised. A failed open is
    // therefore seen as well, and a test can check the spelling the reader used.
    Catalogue().opened.push_back(path);
    const auto found = Catalogue().entries.find(CatalogueKey(path));
    if (found == Catalogue().entries.end()) return {};
    // Reports a loss for the file as a whole, on each open. It removes nothing: the analysis still
    // holds all the described spectra, and the lost ones are meant to be in addition to them.
    if (const std::size_t lost = found->second.lostSpectra; lost > 0) {
        QORV::OMRA::ReportDamage("fake analysis: " + std::to_string(lost) + " spectra cannot be read");
        QORV::OMRA::ReportSpectraLost(lost);
    }
    return MakeFakeAcquiredData(found->second);
}

// Returns a copy made under the lock, in the order of the requests. A path opened twice appears
// twice.
std::vector<std::string> FakeCatalogue::OpenedPaths() {
    std::lock_guard<std::mutex> lock(Catalogue().mutex);
    return Catalogue().opened;
}

bool RegisterFakeOpeners() {
    QORV::OMRA::ReadFactoryRegistry& registry = QORV::OMRA::GetReadFactoryRegistry();
    // Both results are stored before they are combined, so the second format is registered even if
    // the first registration is refused. The function returns true when both succeeded.
    const bool kvf = registry.RegisterAcquiredDataOpener(FakeCatalogue::Find, QORV::OMRA::DataFormatId::Kvf);
    const bool voxen =
        registry.RegisterAcquiredDataOpener(FakeCatalogue::Find, QORV::OMRA::DataFormatId::VoxenFolder);
    return kvf && voxen;
}

}  // namespace test
}  // namespace lumivane
