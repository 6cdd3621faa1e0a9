/*
 * Keeps the raw values or index results of a wrapped transformator within a pair of bounds. Calls
 * are passed on to the wrapped object, and the clamp sits on the side where the bounded quantity
 * appears: raw arguments are clamped before the conversion, raw and index results after it. The
 * two checkers share the bounds, the clamps and most of the serialization through their base
 * class, and differ in what they clamp and in how they write their data. The clamps read the
 * bounds afresh, so a changed bound takes effect with the next conversion. A wrapped transformator
 * has to be present before converting.
 */
#include "calibration-core/src/transformation/boundscheckers/calibration_transformator_bounds_checkers.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "calibration-core/src/serialization/transformator_text_writer.h"
#include "calibration-core/src/utilities/index_rounding.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Transformation {

// ---------------------------------------------------------------------------------------------
// Shared part

BoundsCheckerBase::BoundsCheckerBase(const char* className, const char* boundsLabel, double lower,
                                     double upper, ICalibrationTransformatorPtr decorated)
    : ChainDecoratorBase(className, std::move(decorated)),
      m_lowerBound(lower),
      m_upperBound(upper),
      m_boundsLabel(boundsLabel) {}

bool BoundsCheckerBase::EqualTo(const ICalibrationTransformatorPtr& otherDecorated, double otherLower,
                                double otherUpper) const {
    // The wrapped chains are compared first, through their own IsEqual; the bounds count only when
    // those match.
    if (!Inner("IsEqual").IsEqual(otherDecorated)) {
        return false;
    }
    // The comparison is exact, without a tolerance, and a NaN bound equals nothing, not even the
    // same bound in a clone.
    return m_lowerBound == otherLower && m_upperBound == otherUpper;
}

// The lower test runs first and the upper test sees its result, which settles crossed bounds: with
// lower 10 and upper 5, the value 3 becomes 10 and then 5. NaN fails both comparisons and is
// returned as it is.
double BoundsCheckerBase::Clamp(double value) const noexcept {
    if (value < m_lowerBound) {
        value = m_lowerBound;
    }
    if (value > m_upperBound) {
        value = m_upperBound;
    }
    return value;
}

void BoundsCheckerBase::Clamp(std::vector<double>& values) const noexcept {
    for (double& value : values) {
        value = Clamp(value);
    }
}

int BoundsCheckerBase::TruncatedLower() const noexcept {
    // The fraction is dropped, so a lower bound of 2.7 admits index 2 and one of -3.7 starts at
    // -3. The second argument is the limit that leaves this side open for a NaN bound.
    return TruncateBound(m_lowerBound, std::numeric_limits<std::int32_t>::min());
}

int BoundsCheckerBase::TruncatedUpper() const noexcept {
    return TruncateBound(m_upperBound, std::numeric_limits<std::int32_t>::max());
}

// Keeps the order of Clamp, lower before upper, so that crossed bounds end at the upper bound for
// integers too.
int BoundsCheckerBase::ClampIndex(int value) const noexcept {
    const int lower = TruncatedLower();
    const int upper = TruncatedUpper();
    if (value < lower) {
        value = lower;
    }
    if (value > upper) {
        value = upper;
    }
    return value;
}

void BoundsCheckerBase::ClampIndex(std::vector<int>& values) const noexcept {
    for (int& value : values) {
        value = ClampIndex(value);
    }
}

std::pair<double, double> BoundsCheckerBase::monotonicMassRange(double mass) const {
    return Inner("monotonicMassRange").monotonicMassRange(mass);
}

std::string BoundsCheckerBase::ToString() const {
    std::ostringstream os;
    // The prefix is fetched from the wrapped transformator, so it is asked for only when there is
    // one; a default-constructed index checker can still be printed.
    os << ClassName() << "[ " << (m_decorated ? GetSerializationPrefix() : std::string()) << "\n";
    if (m_decorated) {
        os << m_decorated->ToString();
    }
    os << m_boundsLabel << " bounds: [" << m_lowerBound << "," << m_upperBound << "]\n";
    os << "] \n";
    return os.str();
}

void BoundsCheckerBase::SerializeToBlob(std::vector<unsigned char>& blob) const {
    InnerSerialization("SerializeToBlob").SerializeToBlob(blob);
}
std::uint16_t BoundsCheckerBase::GetLegacyCalibrationType() const {
    return InnerSerialization("GetLegacyCalibrationType").GetLegacyCalibrationType();
}
void BoundsCheckerBase::SerializeToString(std::string& text) const {
    // shared_from_this needs a checker that is already owned by a shared_ptr. The template writes
    // the head from this object and, when no HPC layer supplies the data, calls back into its
    // SerializeDataToString.
    SerializeTransformatorTemplate(shared_from_this(), text);
}
std::string BoundsCheckerBase::GetSerializationPrefix() const {
    return InnerSerialization("GetSerializationPrefix").GetSerializationPrefix();
}

// ---------------------------------------------------------------------------------------------
// Raw bounds checker

namespace {
constexpr const char* kRawName = "CalibrationTransformatorRawBoundsChecker";
constexpr const char* kIndexName = "CalibrationTransformatorIndexBoundsChecker";
}  // namespace

// The clone separates the checker from the caller's object: later changes to that object do not
// reach the conversions made here.
CalibrationTransformatorRawBoundsChecker::CalibrationTransformatorRawBoundsChecker(
    const ICalibrationTransformatorPtr& transformator, double lower, double upper)
    : BoundsCheckerBase(kRawName, "raw", lower, upper, CloneShared(transformator)) {}

ICloneablePtr CalibrationTransformatorRawBoundsChecker::Clone() const {
    return std::make_shared<CalibrationTransformatorRawBoundsChecker>(*this);
}

bool CalibrationTransformatorRawBoundsChecker::IsEqual(ICalibrationTransformatorPtr other) const {
    // The cast gives null for an empty pointer and for anything that is not a raw checker, so a
    // checker does not equal the bare transformator it wraps.
    const auto same = std::dynamic_pointer_cast<ICalibrationTransformatorRawBoundsChecker>(other);
    if (!same) {
        return false;
    }
    return EqualTo(same->GetDecoratedTransformator(), same->GetLowerBound(), same->GetUpperBound());
}

void CalibrationTransformatorRawBoundsChecker::MassToRaw(std::vector<double>& values) const {
    // Converts in place first and clamps afterwards, because the vector holds raw values only
    // after the conversion.
    BoundsCheckerBase::MassToRaw(values);
    Clamp(values);
}
void CalibrationTransformatorRawBoundsChecker::MassToRaw(const std::vector<double>& masses,
                                                         std::vector<double>& raws) const {
    BoundsCheckerBase::MassToRaw(masses, raws);
    Clamp(raws);
}
double CalibrationTransformatorRawBoundsChecker::MassToRaw(double mass) const {
    return Clamp(BoundsCheckerBase::MassToRaw(mass));
}
void CalibrationTransformatorRawBoundsChecker::RawToMass(std::vector<double>& values) const {
    // The opposite order to MassToRaw: the vector holds raw values only before the conversion.
    // With bounds 100 and 200, a raw value of 250 yields the mass that belongs to 200.
    Clamp(values);
    BoundsCheckerBase::RawToMass(values);
}
void CalibrationTransformatorRawBoundsChecker::RawToMass(const std::vector<double>& raws,
                                                         std::vector<double>& masses) const {
    // The caller's raws are const, so the clamp works on a copy; the same holds for the other
    // two-vector forms that take raw values.
    std::vector<double> clamped(raws);
    Clamp(clamped);
    BoundsCheckerBase::RawToMass(clamped, masses);
}
double CalibrationTransformatorRawBoundsChecker::RawToMass(double raw) const {
    return BoundsCheckerBase::RawToMass(Clamp(raw));
}

void CalibrationTransformatorRawBoundsChecker::IndexToRaw(const std::vector<int>& indices,
                                                          std::vector<double>& raws) const {
    // The indices go in unclamped, since the bounds of this checker are raw values and apply to
    // the result alone.
    BoundsCheckerBase::IndexToRaw(indices, raws);
    Clamp(raws);
}
double CalibrationTransformatorRawBoundsChecker::IndexToRaw(int index) const {
    return Clamp(BoundsCheckerBase::IndexToRaw(index));
}
void CalibrationTransformatorRawBoundsChecker::DIndexToRaw(std::vector<double>& values) const {
    BoundsCheckerBase::DIndexToRaw(values);
    Clamp(values);
}
void CalibrationTransformatorRawBoundsChecker::DIndexToRaw(const std::vector<double>& indices,
                                                           std::vector<double>& raws) const {
    BoundsCheckerBase::DIndexToRaw(indices, raws);
    Clamp(raws);
}
double CalibrationTransformatorRawBoundsChecker::DIndexToRaw(double index) const {
    return Clamp(BoundsCheckerBase::DIndexToRaw(index));
}
void CalibrationTransformatorRawBoundsChecker::RawToIndex(const std::vector<double>& raws,
                                                          std::vector<int>& indices) const {
    std::vector<double> clamped(raws);
    Clamp(clamped);
    BoundsCheckerBase::RawToIndex(clamped, indices);
}
int CalibrationTransformatorRawBoundsChecker::RawToIndex(double raw) const {
    // Clamping the raw argument bounds the index indirectly: a raw value outside the bounds gets
    // the index of the nearest bound.
    return BoundsCheckerBase::RawToIndex(Clamp(raw));
}
void CalibrationTransformatorRawBoundsChecker::RawToDIndex(std::vector<double>& values) const {
    Clamp(values);
    BoundsCheckerBase::RawToDIndex(values);
}
void CalibrationTransformatorRawBoundsChecker::RawToDIndex(const std::vector<double>& raws,
                                                           std::vector<double>& indices) const {
    std::vector<double> clamped(raws);
    Clamp(clamped);
    BoundsCheckerBase::RawToDIndex(clamped, indices);
}
double CalibrationTransformatorRawBoundsChecker::RawToDIndex(double raw) const {
    return BoundsCheckerBase::RawToDIndex(Clamp(raw));
}

void CalibrationTransformatorRawBoundsChecker::SerializeDataToString(std::string& text) const {
    // Asks for the complete text, not just the data, so the result nests: after this checker's own
    // head and HPC section follows a second text with its own "V3.0CCalibrator" head. The index
    // checker below takes only the data part.
    InnerSerialization("SerializeDataToString").SerializeToString(text);
}

// ---------------------------------------------------------------------------------------------
// Index bounds checker

CalibrationTransformatorIndexBoundsChecker::CalibrationTransformatorIndexBoundsChecker()
    : BoundsCheckerBase(kIndexName, "index", 0.0, 0.0, nullptr) {}

CalibrationTransformatorIndexBoundsChecker::CalibrationTransformatorIndexBoundsChecker(
    const ICalibrationTransformatorPtr& transformator, double lower, double upper)
    : BoundsCheckerBase(kIndexName, "index", lower, upper, CloneShared(transformator)) {}

ICloneablePtr CalibrationTransformatorIndexBoundsChecker::Clone() const {
    return std::make_shared<CalibrationTransformatorIndexBoundsChecker>(*this);
}

bool CalibrationTransformatorIndexBoundsChecker::IsEqual(ICalibrationTransformatorPtr other) const {
    const auto same = std::dynamic_pointer_cast<ICalibrationTransformatorIndexBoundsChecker>(other);
    if (!same) {
        return false;
    }
    return EqualTo(same->GetDecoratedTransformator(), same->GetLowerBound(), same->GetUpperBound());
}

void CalibrationTransformatorIndexBoundsChecker::MassToIndex(const std::vector<double>& masses,
                                                             std::vector<int>& indices) const {
    // The wrapped conversion already delivers whole indices, so they are clamped against the
    // truncated bounds.
    BoundsCheckerBase::MassToIndex(masses, indices);
    ClampIndex(indices);
}
int CalibrationTransformatorIndexBoundsChecker::MassToIndex(double mass) const {
    // Clamps the fractional index before rounding, so the bounds act with their fractions: with
    // bounds 0 and 100, a fractional index of 100.7 becomes 100.0 and then 100.
    return RoundToIndex(Clamp(Inner("MassToIndex").MassToDIndex(mass)));
}
void CalibrationTransformatorIndexBoundsChecker::MassToDIndex(std::vector<double>& values) const {
    BoundsCheckerBase::MassToDIndex(values);
    Clamp(values);
}
void CalibrationTransformatorIndexBoundsChecker::MassToDIndex(const std::vector<double>& masses,
                                                              std::vector<double>& indices) const {
    BoundsCheckerBase::MassToDIndex(masses, indices);
    Clamp(indices);
}
double CalibrationTransformatorIndexBoundsChecker::MassToDIndex(double mass) const {
    return Clamp(BoundsCheckerBase::MassToDIndex(mass));
}

// Measures the window of massWidth around mass in index units. A window that sticks out at one end
// is shifted inside at full width, and one wider than the whole range is scaled in proportion.
double CalibrationTransformatorIndexBoundsChecker::MassWidthToIndexWidth(double mass,
                                                                         double massWidth) const {
    const double a = mass - massWidth / 2.0;
    const double b = mass + massWidth / 2.0;
    double m1 = IndexToMass(TruncatedLower());
    double m2 = IndexToMass(TruncatedUpper());
    // Mass may fall as the index rises, so the two ends are put in ascending order for the
    // comparisons below.
    if (m1 > m2) {
        std::swap(m1, m2);
    }
    double result = 0.0;
    if (m1 <= a && b <= m2) {
        // The window lies fully inside. The absolute value is needed because the difference is
        // negative when mass falls with the index.
        result = std::fabs(MassToDIndex(b) - MassToDIndex(a));
    } else if (m1 + massWidth > m2) {
        // The window is wider than the mass range of the bounds: spread the bounds' index span.
        // Bounds within one index (m1 == m2) or less than one index apart hold no width.
        if (m1 == m2) {
            return 1.0;
        }
        // With bounds 0 and 101 at masses 100 and 200, a width of 150 gives (101 - 0 - 1) * 150 /
        // 100 = 150. This case is tested before the two shifts because a window this wide would
        // run past the opposite end after shifting and be cut by the clamp in MassToDIndex.
        result = ((m_upperBound - m_lowerBound) - 1.0) * massWidth / std::fabs(m2 - m1);
        if (result < 0.0) {
            return 1.0;
        }
    } else if (m1 > a) {
        // Sticks out below: with the range 100 to 200, mass 102 and width 10, the window 97 to 107
        // is measured as 100 to 110.
        result = std::fabs(MassToDIndex(m1 + massWidth) - MassToDIndex(m1));
    } else {
        // Sticks out above: mass 198 with width 10 covers 193 to 203 and is measured as 190 to
        // 200.
        result = std::fabs(MassToDIndex(m2) - MassToDIndex(m2 - massWidth));
    }
    // Also catches bounds exactly one index apart, where the scaled span is zero.
    return result == 0.0 ? 1.0 : result;
}

double CalibrationTransformatorIndexBoundsChecker::IndexToRaw(int index) const {
    // Uses the wrapped fractional conversion with the index as a double. Nothing is clamped,
    // because the index is an argument here and not a result.
    return Inner("IndexToRaw").DIndexToRaw(static_cast<double>(index));
}
void CalibrationTransformatorIndexBoundsChecker::RawToIndex(const std::vector<double>& raws,
                                                            std::vector<int>& indices) const {
    BoundsCheckerBase::RawToIndex(raws, indices);
    ClampIndex(indices);
}
int CalibrationTransformatorIndexBoundsChecker::RawToIndex(double raw) const {
    // The wrapped result is already whole, so the truncated bounds apply: with an upper bound of
    // 50.9, an index of 60 becomes 50.
    return ClampIndex(BoundsCheckerBase::RawToIndex(raw));
}
void CalibrationTransformatorIndexBoundsChecker::RawToDIndex(std::vector<double>& values) const {
    BoundsCheckerBase::RawToDIndex(values);
    Clamp(values);
}
void CalibrationTransformatorIndexBoundsChecker::RawToDIndex(const std::vector<double>& raws,
                                                             std::vector<double>& indices) const {
    // The raw input is left alone and only the output vector is clamped, so no copy is needed
    // here.
    BoundsCheckerBase::RawToDIndex(raws, indices);
    Clamp(indices);
}
double CalibrationTransformatorIndexBoundsChecker::RawToDIndex(double raw) const {
    return Clamp(BoundsCheckerBase::RawToDIndex(raw));
}

void CalibrationTransformatorIndexBoundsChecker::SerializeDataToString(std::string& text) const {
    // Takes only the data part, because SerializeCalibratorHeader has already put the bounds into
    // the head; the complete text would add a second head.
    InnerSerialization("SerializeDataToString").SerializeDataToString(text);
}

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
