/*
 * Presents a quick-information collection, whose columns hold one value per spectrum, through the
 * read interface. The constructor rejects an empty collection, so the other methods use
 * m_collection without a check. A column usually has a yes/no operation that says whether it
 * exists and a getter that fetches it. The getters read floats or microseconds into a local vector
 * and convert from there, while columns that already have the right type go straight into the
 * caller's vector. Only GetMzRanges combines two columns, the position ranges and the
 * transformators. The object keeps no results, so each call goes to the collection again.
 */
#include "backends/kvf/frontend/kvf_read_quick_info.h"

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

using ::QORV::OMRA::READ::kDelivered;
using ::QORV::OMRA::READ::kNoValue;

// A double, so the division keeps fractions: 1,500,000 microseconds become 1.5 seconds, not 1.
constexpr double kMicrosecondsPerSecond = 1000000.0;
// The calibration type a missing transformator is reported with: a transformator of undefined
// family.
constexpr int32_t kUndefinedCalibrationType = 5;

// Turns the collection's bool into the interface's code, so a plain true never leaves this class
// as 1 instead of 2.
int32_t Answer(bool yes) { return yes ? kDelivered : kNoValue; }

// A column of floats as doubles.
void Widen(const std::vector<float>& source, std::vector<double>& target) {
    // assign replaces whatever the target held, so an empty column empties it. Widening is exact,
    // yet the float nearest to 0.1 shows as about 0.100000001 when read as a double.
    target.assign(source.begin(), source.end());
}

}  // namespace

CKvfReadQuickInfo::CKvfReadQuickInfo(std::shared_ptr<READ::IQuickInfoCollection> collection)
    : m_collection(std::move(collection)) {
    // The check looks at the member because the parameter has already been moved from and would be
    // empty here.
    if (!m_collection) {
        throw COMRAContentException(OmraError::EmptySource, __FILE__, __LINE__,
                                    "CKvfReadQuickInfo::CKvfReadQuickInfo");
    }
}

// An empty collection makes the constructor throw, so this function never returns an object
// without a source.
std::shared_ptr<const ::QORV::OMRA::READ::IQuickInfo> CKvfReadQuickInfo::Create(
    std::shared_ptr<READ::IQuickInfoCollection> collection) {
    return std::make_shared<const CKvfReadQuickInfo>(std::move(collection));
}

// Const although the collection behind it may change: the constness covers the pointer held here,
// not the object it points to.
int32_t CKvfReadQuickInfo::Load() const {
    return Translated([&] {
        m_collection->Load();
        // The cast makes the lambda's result an int32_t whatever type the constant is declared
        // with.
        return static_cast<int32_t>(kDelivered);
    });
}

uint32_t CKvfReadQuickInfo::GetCount() const {
    return Translated([&] { return m_collection->GetEntryCount(); });
}

// Like the other yes/no operations, this one runs outside Translated, so a failure in the
// collection reaches the caller as it was thrown.
int32_t CKvfReadQuickInfo::HasTimes() const { return Answer(m_collection->HasTimes()); }

void CKvfReadQuickInfo::GetRetentionTimes(std::vector<double>& seconds) const {
    Translated([&] {
        std::vector<uint64_t> microseconds;
        m_collection->GetTimes(microseconds);
        // The caller's vector is cleared only after the read has succeeded. When GetTimes throws,
        // the earlier content is still there.
        seconds.clear();
        seconds.reserve(microseconds.size());
        for (uint64_t time : microseconds)
            seconds.push_back(static_cast<double>(time) / kMicrosecondsPerSecond);
    });
}

int32_t CKvfReadQuickInfo::HasSpectrumNumbers() const { return Answer(m_collection->HasSpectrumNumbers()); }

void CKvfReadQuickInfo::GetSpectrumNumbers(std::vector<int32_t>& numbers) const {
    Translated([&] { m_collection->GetSpectrumNumbers(numbers); });
}

int32_t CKvfReadQuickInfo::HasDataFlags() const { return Answer(m_collection->HasDataFlags()); }

void CKvfReadQuickInfo::GetDataFlags(std::vector<int32_t>& flags) const {
    Translated([&] { m_collection->GetDataFlags(flags); });
}

int32_t CKvfReadQuickInfo::HasPositionRanges() const { return Answer(m_collection->HasPositionRanges()); }

void CKvfReadQuickInfo::GetPositionRanges(std::vector<std::pair<double, double>>& ranges) const {
    Translated([&] {
        std::vector<std::pair<float, float>> positions;
        m_collection->GetPositionRanges(positions);
        // assign converts pair by pair, widening both floats, and replaces what the caller's
        // vector held.
        ranges.assign(positions.begin(), positions.end());
    });
}

int32_t CKvfReadQuickInfo::HasMzRanges() const {
    // The transformators are asked for only when there are position ranges. A yes speaks for the
    // presence of both columns, not for their having equal lengths, which GetMzRanges checks for
    // itself.
    return Answer(m_collection->HasPositionRanges() && m_collection->HasTransformators());
}

void CKvfReadQuickInfo::GetMzRanges(std::vector<std::pair<double, double>>& ranges) const {
    Translated([&] {
        std::vector<std::pair<float, float>> positions;
        m_collection->GetPositionRanges(positions);
        // Leaves before the transformators are fetched and without touching the output. A caller
        // that reuses a vector still sees its old ranges, so it should pass an empty one to
        // recognize this case.
        if (positions.empty()) return;
        std::vector<::QORV::OMRA::READ::CalibrationTransformatorPtr> transformators;
        m_collection->GetTransformators(transformators);
        // Ranges and transformators belong together by their place in the two vectors. With 3
        // ranges and 2 transformators there is no telling which spectrum lacks one, so nothing is
        // delivered.
        if (transformators.size() != positions.size()) return;
        std::vector<std::pair<double, double>> masses;
        masses.reserve(positions.size());
        for (std::size_t i = 0; i < positions.size(); ++i) {
            const auto& transformator = transformators[i];
            // One empty entry ends the whole call, even when the ranges before it were already
            // converted. Those sit in the local vector, so the caller's list does not change.
            if (!transformator) {
                throw COMRACalibrationException(OmraError::NoValidCalibrator, __FILE__, __LINE__,
                                                "MZ measurement intervals not available",
                                                kUndefinedCalibrationType);
            }
            // Both ends use the transformator of their own spectrum. The pair keeps the order of
            // the positions and is not sorted by mass.
            masses.emplace_back(transformator->DIndexToMass(static_cast<double>(positions[i].first)),
                                transformator->DIndexToMass(static_cast<double>(positions[i].second)));
        }
        // The output is replaced in a single step once each range is converted, so the caller gets
        // the full list or keeps the old one.
        ranges = std::move(masses);
    });
}

int32_t CKvfReadQuickInfo::HasFirstLineValues() const { return Answer(m_collection->HasFirstLineValues()); }

void CKvfReadQuickInfo::GetFirstLineValues(std::vector<double>& values) const {
    Translated([&] {
        // The collection delivers this column as floats and the interface wants doubles, hence the
        // local vector in between. The caller's vector is written only after the read has
        // succeeded.
        std::vector<float> column;
        m_collection->GetFirstLineValues(column);
        Widen(column, values);
    });
}

int32_t CKvfReadQuickInfo::HasHighestIntensities() const {
    return Answer(m_collection->HasHighestIntensities());
}

void CKvfReadQuickInfo::GetHighestIntensities(std::vector<double>& values) const {
    Translated([&] {
        std::vector<float> column;
        m_collection->GetHighestIntensities(column);
        Widen(column, values);
    });
}

int32_t CKvfReadQuickInfo::HasIntensitySums() const { return Answer(m_collection->HasIntensitySums()); }

void CKvfReadQuickInfo::GetIntensitySums(std::vector<double>& values) const {
    Translated([&] {
        std::vector<float> column;
        m_collection->GetIntensitySums(column);
        Widen(column, values);
    });
}

int32_t CKvfReadQuickInfo::HasPolarities() const { return Answer(m_collection->HasPolarities()); }

void CKvfReadQuickInfo::GetPolarities(std::vector<int32_t>& polarities) const {
    Translated([&] { m_collection->GetPolarities(polarities); });
}

int32_t CKvfReadQuickInfo::HasScanModes() const { return Answer(m_collection->HasScanModes()); }

void CKvfReadQuickInfo::GetScanModes(std::vector<int32_t>& scanModes) const {
    Translated([&] { m_collection->GetScanModes(scanModes); });
}

int32_t CKvfReadQuickInfo::HasConditionValues() const { return Answer(m_collection->HasConditionValues()); }

void CKvfReadQuickInfo::GetConditionValues(std::vector<double>& values) const {
    Translated([&] {
        std::vector<float> column;
        m_collection->GetConditionValues(column);
        Widen(column, values);
    });
}

int32_t CKvfReadQuickInfo::HasArrayCounts() const { return Answer(m_collection->HasArrayCounts()); }

void CKvfReadQuickInfo::GetArrayCounts(std::vector<int32_t>& counts) const {
    Translated([&] { m_collection->GetArrayCounts(counts); });
}

int32_t CKvfReadQuickInfo::HasPrecursorLists() const { return Answer(m_collection->HasPrecursorLists()); }

void CKvfReadQuickInfo::GetPrecursorLists(std::vector<std::vector<double>>& lists) const {
    Translated([&] {
        std::vector<std::vector<float>> column;
        m_collection->GetPrecursorLists(column);
        // Cleared after the read, so a failed read leaves the caller's lists alone. A spectrum
        // without precursors still gets its empty inner list, which keeps the outer position equal
        // to the spectrum's place in the column.
        lists.clear();
        lists.reserve(column.size());
        for (const std::vector<float>& precursors : column)
            lists.emplace_back(precursors.begin(), precursors.end());
    });
}

// Unlike the full columns, this result is sparse: a map from row to list, holding just the rows
// the collection reports.
int32_t CKvfReadQuickInfo::GetDisputedPrecursorLists(std::map<uint32_t, std::vector<double>>& lists) const {
    return Translated([&] {
        std::map<uint32_t, std::vector<float>> disputed;
        m_collection->GetDisputedPrecursorLists(disputed);
        lists.clear();
        for (const auto& [row, precursors] : disputed)
            lists.emplace(row, std::vector<double>(precursors.begin(), precursors.end()));
        // The answer depends on the number of rows, not on their content. A single row with an
        // empty list still gives 2.
        return Answer(!lists.empty());
    });
}

int32_t CKvfReadQuickInfo::HasTransformators() const { return Answer(m_collection->HasTransformators()); }

void CKvfReadQuickInfo::GetTransformators(
    std::vector<::QORV::OMRA::READ::CalibrationTransformatorPtr>& transformators) const {
    // Single entries may be empty, so a caller has to test a transformator before using it, as
    // GetMzRanges does.
    Translated([&] { m_collection->GetTransformators(transformators); });
}

int32_t CKvfReadQuickInfo::HasEnhancedMSMSData() const { return Answer(m_collection->HasEnhancedMSMS()); }

int32_t CKvfReadQuickInfo::GetEnhancedMSMSHead(int32_t& value, std::pair<int32_t, int32_t>& secondPair,
                                               std::pair<int32_t, int32_t>& firstPair, uint32_t index) const {
    // The second pair comes before the first in both signatures. The two have the same type, so
    // swapping them would compile and silently exchange the values.
    return Answer(m_collection->GetEnhancedMSMSHead(value, secondPair, firstPair, index));
}

int32_t CKvfReadQuickInfo::GetEnhancedMSMSValues1(std::vector<int32_t>& values, uint32_t index) const {
    return Answer(m_collection->GetEnhancedMSMSValues1(values, index));
}

int32_t CKvfReadQuickInfo::GetEnhancedMSMSArrays1(std::vector<std::vector<float>>& arrays,
                                                  uint32_t index) const {
    return Answer(m_collection->GetEnhancedMSMSArrays1(arrays, index));
}

int32_t CKvfReadQuickInfo::GetActivationCodes(std::vector<int32_t>& codes, uint32_t index) const {
    // The interface's name differs from the collection's here: these codes are the second of its
    // three value lists, between GetEnhancedMSMSValues1 and GetEnhancedMSMSValues3.
    return Answer(m_collection->GetEnhancedMSMSValues2(codes, index));
}

int32_t CKvfReadQuickInfo::GetEnhancedMSMSArrays2(std::vector<std::vector<float>>& arrays,
                                                  uint32_t index) const {
    return Answer(m_collection->GetEnhancedMSMSArrays2(arrays, index));
}

int32_t CKvfReadQuickInfo::GetEnhancedMSMSValues3(std::vector<int32_t>& values, uint32_t index) const {
    return Answer(m_collection->GetEnhancedMSMSValues3(values, index));
}

int32_t CKvfReadQuickInfo::GetEnhancedMSMSArrays3(std::vector<std::vector<float>>& arrays,
                                                  uint32_t index) const {
    return Answer(m_collection->GetEnhancedMSMSArrays3(arrays, index));
}

int32_t CKvfReadQuickInfo::GetEnhancedMSMSPairs(std::vector<std::pair<int32_t, int32_t>>& pairs,
                                                uint32_t index) const {
    return Answer(m_collection->GetEnhancedMSMSPairs(pairs, index));
}

int32_t CKvfReadQuickInfo::HasParameter(int32_t parameterId) const {
    return Answer(m_collection->HasParameter(parameterId));
}

int32_t CKvfReadQuickInfo::GetParameterValue(std::vector<double>& value, int32_t parameterId,
                                             uint32_t index) const {
    // The type of the output argument selects the collection's overload: a vector of doubles here,
    // a single double or a 32-bit integer in the two methods below. No conversion takes place
    // between them.
    return Answer(m_collection->GetParameterValue(value, parameterId, index));
}

int32_t CKvfReadQuickInfo::GetParameterValue(double& value, int32_t parameterId, uint32_t index) const {
    return Answer(m_collection->GetParameterValue(value, parameterId, index));
}

int32_t CKvfReadQuickInfo::GetParameterValue(int32_t& value, int32_t parameterId, uint32_t index) const {
    return Answer(m_collection->GetParameterValue(value, parameterId, index));
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
