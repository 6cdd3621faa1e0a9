/*
 * Puts error statistics and the editing of decorator chains behind one interface, with a class
 * that declares no data members, so nothing it declares carries over from one call to the next.
 * Statistics and bounds queries accept a pointer to a constant transformator, while the setters
 * and removers need a mutable one. Pointers are passed by value, so a change of the chain's head
 * reaches the caller only through the returned pointer.
 */
#pragma once
// The calibration utilities: stateless error statistics of a transformator against reference
// masses, and operations on the decorator chains of transformators.

#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_utilities.h"

namespace qorv {
namespace calibration {
namespace Utilities {

// The base is virtual, so going back from an interface pointer to this class needs a dynamic cast;
// static_cast does not compile.
class CalibrationUtilities : public virtual ICalibrationUtilities {
public:
    CalibrationUtilities() = default;
    CalibrationUtilities(const CalibrationUtilities&) = default;
    CalibrationUtilities& operator=(const CalibrationUtilities&) = default;

    ICloneablePtr Clone() const override;

    // A chain ends at the first element that is not a decorator; for a transformator without
    // decorators that is the transformator itself.
    ICalibrationTransformatorPtr GetUndecoratedTransformator(ICalibrationTransformatorPtr t) const override;

    void CalculatePpmErrors(ICalibrationTransformatorConstPtr t, const std::vector<double>& rawValues,
                            const std::vector<double>& referenceMasses,
                            std::vector<double>& ppmErrors) const override;
    double CalculatePpmError(ICalibrationTransformatorConstPtr t, double rawValue,
                             double referenceMass) const override;
    double CalculateUnbiasedStandardDeviation(ICalibrationTransformatorConstPtr t,
                                              const std::vector<double>& rawValues,
                                              const std::vector<double>& referenceMasses,
                                              int fittedParameters) const override;
    double CalculateStandardDeviation(ICalibrationTransformatorConstPtr t,
                                      const std::vector<double>& rawValues,
                                      const std::vector<double>& referenceMasses) const override;
    // Not a rescaled form of the absolute deviation: an error of 0.001 is 2 ppm at mass 500 but 1
    // ppm at mass 1000, so the points weigh differently.
    double CalculateUnbiasedStandardDeviationPpm(ICalibrationTransformatorConstPtr t,
                                                 const std::vector<double>& rawValues,
                                                 const std::vector<double>& referenceMasses,
                                                 int fittedParameters) const override;
    double CalculateStandardDeviationPpm(ICalibrationTransformatorConstPtr t,
                                         const std::vector<double>& rawValues,
                                         const std::vector<double>& referenceMasses) const override;

    ICalibrationTransformatorPtr SetRawBounds(ICalibrationTransformatorPtr t, double lower,
                                              double upper) const override;
    // Continue with the returned pointer: unlinking a checker at the head makes the element it
    // decorates the new head, while unlinking one deeper down keeps the head.
    ICalibrationTransformatorPtr RemoveRawBoundsChecker(ICalibrationTransformatorPtr t) const override;
    bool GetRawBounds(ICalibrationTransformatorConstPtr t, double& lower, double& upper) const override;
    bool HasRawBoundsChecker(ICalibrationTransformatorConstPtr t) const override;
    ICalibrationTransformatorRawBoundsCheckerPtr GetRawBoundsChecker(
        ICalibrationTransformatorPtr t) const override;

    ICalibrationTransformatorPtr SetIndexBounds(ICalibrationTransformatorPtr t, int lower,
                                                int upper) const override;
    // Both bounds must have the same type: a call such as (t, 0, 99.5) matches neither overload
    // better and does not compile.
    ICalibrationTransformatorPtr SetIndexBounds(ICalibrationTransformatorPtr t, double lower,
                                                double upper) const override;
    bool GetIndexBounds(ICalibrationTransformatorConstPtr t, int& lower, int& upper) const override;
    // The variables bind by reference without conversion, so two doubles select this overload, two
    // ints the one above, and a mix neither.
    bool GetIndexBounds(ICalibrationTransformatorConstPtr t, double& lower, double& upper) const override;
    ICalibrationTransformatorPtr RemoveIndexBoundsChecker(ICalibrationTransformatorPtr t) const override;
    bool HasIndexBoundsChecker(ICalibrationTransformatorConstPtr t) const override;
    ICalibrationTransformatorIndexBoundsCheckerPtr GetIndexBoundsChecker(
        ICalibrationTransformatorPtr t) const override;

    bool HasHPCTransformator(ICalibrationTransformatorConstPtr t) const override;
    ICalibrationTransformatorHPCPtr GetHPCTransformator(ICalibrationTransformatorPtr t) const override;
    // Chosen for a pointer to a constant transformator, and the result stays constant, so a reader
    // cannot gain write access through the lookup.
    ICalibrationTransformatorHPCConstPtr GetHPCTransformator(
        ICalibrationTransformatorConstPtr t) const override;
    ICalibrationTransformatorPtr RemoveHPCTransformator(ICalibrationTransformatorPtr t) const override;
};

/// A new calibration-utilities object.
ICalibrationUtilitiesPtr CreateCalibrationUtilities();

}  // namespace Utilities
}  // namespace calibration
}  // namespace qorv
