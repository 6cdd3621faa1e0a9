#pragma once
// The raw and index bounds checkers: decorators that clamp the raw values, respectively the
// index results, of a wrapped transformator into [lower bound, upper bound] and forward every
// other operation unchanged.
//
// The clamp turns v into the lower bound when v < lower, then into the upper bound when it is now
// above it; NaN stays NaN, and crossed bounds send every value to the upper bound. Integer
// indices are clamped with the bounds truncated toward zero (saturated at the 32-bit limits;
// a NaN bound leaves that side open).

#include <string>
#include <utility>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_serialization_transformators.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_bounds_checker.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_decorator.h"
#include "calibration-core/src/transformation/transformator_decorator_base.h"

namespace qorv {
namespace calibration {
namespace Transformation {

/// What both checkers share: the bounds, the clamps and the text and blob forms; every operation
/// that a checker does not clamp is forwarded by the decorator base.
class BoundsCheckerBase : public ChainDecoratorBase, public ICalibrationSerializationTransformators {
public:
    std::pair<double, double> monotonicMassRange(double mass) const override;
    std::string ToString() const override;

    /// The bounds are not written: the blob is the wrapped transformator's.
    void SerializeToBlob(std::vector<unsigned char>& blob) const override;
    std::uint16_t GetLegacyCalibrationType() const override;
    /// The complete text form; an index bounds checker writes its bounds into the head.
    void SerializeToString(std::string& text) const override;
    std::string GetSerializationPrefix() const override;

protected:
    BoundsCheckerBase(const char* className, const char* boundsLabel, double lower, double upper,
                      ICalibrationTransformatorPtr decorated);
    /// Deep-copies the other checker's wrapped transformator (when it has one).
    BoundsCheckerBase(const BoundsCheckerBase& other) = default;
    BoundsCheckerBase& operator=(const BoundsCheckerBase&) = delete;

    /// Compares wrapped transformators and bounds of two checkers of the same kind.
    bool EqualTo(const ICalibrationTransformatorPtr& otherDecorated, double otherLower,
                 double otherUpper) const;

    double Clamp(double value) const noexcept;
    void Clamp(std::vector<double>& values) const noexcept;
    int ClampIndex(int value) const noexcept;
    void ClampIndex(std::vector<int>& values) const noexcept;
    int TruncatedLower() const noexcept;
    int TruncatedUpper() const noexcept;

    double m_lowerBound;
    double m_upperBound;

private:
    const char* m_boundsLabel;
};

/// Clamps raw results into the bounds and raw arguments before they are converted.
class CalibrationTransformatorRawBoundsChecker final : public BoundsCheckerBase,
                                                       public ICalibrationTransformatorRawBoundsChecker {
public:
    /// Wraps a deep copy of `transformator`, which must not be empty.
    CalibrationTransformatorRawBoundsChecker(const ICalibrationTransformatorPtr& transformator, double lower,
                                             double upper);
    CalibrationTransformatorRawBoundsChecker(const CalibrationTransformatorRawBoundsChecker& other) = default;

    ICloneablePtr Clone() const override;
    double GetLowerBound() const override { return m_lowerBound; }
    void SetLowerBound(const double& bound) override { m_lowerBound = bound; }
    double GetUpperBound() const override { return m_upperBound; }
    void SetUpperBound(const double& bound) override { m_upperBound = bound; }

    bool IsEqual(ICalibrationTransformatorPtr other) const override;

    using BoundsCheckerBase::IndexToRaw;
    using BoundsCheckerBase::MassToIndex;
    using BoundsCheckerBase::MassToRaw;
    using BoundsCheckerBase::RawToIndex;
    void MassToRaw(std::vector<double>& values) const override;
    void MassToRaw(const std::vector<double>& masses, std::vector<double>& raws) const override;
    double MassToRaw(double mass) const override;
    void RawToMass(std::vector<double>& values) const override;
    void RawToMass(const std::vector<double>& raws, std::vector<double>& masses) const override;
    double RawToMass(double raw) const override;
    void IndexToRaw(const std::vector<int>& indices, std::vector<double>& raws) const override;
    double IndexToRaw(int index) const override;
    void DIndexToRaw(std::vector<double>& values) const override;
    void DIndexToRaw(const std::vector<double>& indices, std::vector<double>& raws) const override;
    double DIndexToRaw(double index) const override;
    /// The scalar forms clamp their argument as the vector forms do.
    void RawToIndex(const std::vector<double>& raws, std::vector<int>& indices) const override;
    int RawToIndex(double raw) const override;
    void RawToDIndex(std::vector<double>& values) const override;
    void RawToDIndex(const std::vector<double>& raws, std::vector<double>& indices) const override;
    double RawToDIndex(double raw) const override;

    /// The wrapped transformator's complete text form.
    void SerializeDataToString(std::string& text) const override;
};

/// Clamps index and fractional-index results into the bounds; arguments pass unchanged.
class CalibrationTransformatorIndexBoundsChecker final : public BoundsCheckerBase,
                                                         public ICalibrationTransformatorIndexBoundsChecker {
public:
    /// Bounds 0 and no wrapped transformator: set one before converting.
    CalibrationTransformatorIndexBoundsChecker();
    /// Wraps a deep copy of `transformator`, which must not be empty.
    CalibrationTransformatorIndexBoundsChecker(const ICalibrationTransformatorPtr& transformator,
                                               double lower, double upper);
    CalibrationTransformatorIndexBoundsChecker(const CalibrationTransformatorIndexBoundsChecker& other) =
        default;

    ICloneablePtr Clone() const override;
    double GetLowerBound() const override { return m_lowerBound; }
    void SetLowerBound(const double& bound) override { m_lowerBound = bound; }
    double GetUpperBound() const override { return m_upperBound; }
    void SetUpperBound(const double& bound) override { m_upperBound = bound; }

    bool IsEqual(ICalibrationTransformatorPtr other) const override;

    using BoundsCheckerBase::IndexToRaw;
    using BoundsCheckerBase::MassToIndex;
    using BoundsCheckerBase::MassToRaw;
    using BoundsCheckerBase::RawToIndex;
    void MassToIndex(const std::vector<double>& masses, std::vector<int>& indices) const override;
    /// The clamped fractional index rounded (plus 0.5, truncated).
    int MassToIndex(double mass) const override;
    void MassToDIndex(std::vector<double>& values) const override;
    void MassToDIndex(const std::vector<double>& masses, std::vector<double>& indices) const override;
    double MassToDIndex(double mass) const override;
    /// Widths never come out negative or zero: a width the bounds cannot hold gives 1.
    double MassWidthToIndexWidth(double mass, double massWidth) const override;
    double IndexToRaw(int index) const override;
    void RawToIndex(const std::vector<double>& raws, std::vector<int>& indices) const override;
    int RawToIndex(double raw) const override;
    void RawToDIndex(std::vector<double>& values) const override;
    void RawToDIndex(const std::vector<double>& raws, std::vector<double>& indices) const override;
    double RawToDIndex(double raw) const override;

    /// The wrapped transformator's data part; the bounds go into the head.
    void SerializeDataToString(std::string& text) const override;
};

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
