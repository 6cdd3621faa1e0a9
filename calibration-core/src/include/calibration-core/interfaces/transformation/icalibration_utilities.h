#pragma once
// Calibration utilities: how well a transformator reproduces reference masses, and operations on
// the decorator chain of a transformator. The chain of t is t itself and, as long as the current
// element is a decorator, the element it decorates.
//
// The operations are declared in their slot order. Operations that update or remove a layer
// change the decorators of the chain in place, so they must not run while another thread uses
// the same chain; adding a bounds checker wraps a copy of t and leaves t as it was.
//
// Errors: the standard deviations never throw for a failed conversion (they give -1); the ppm
// errors pass on the conversion's exception. Operations that would dereference an empty t throw
// std::invalid_argument; the chain operations otherwise throw only what the transformators and
// checkers throw.

#include <memory>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/icloneable.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_bounds_checker.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_hpc.h"

namespace qorv {
namespace calibration {

class ICalibrationUtilities;
using ICalibrationUtilitiesPtr = std::shared_ptr<ICalibrationUtilities>;

class ICalibrationUtilities : public virtual ICloneable {
public:
    /// The last element of the chain (t itself when t is no decorator).
    virtual ICalibrationTransformatorPtr GetUndecoratedTransformator(
        ICalibrationTransformatorPtr t) const = 0;

    // Error statistics. m are t's masses of the raw values, r the reference masses; only the
    // first n pairs count, n being the shorter length.

    /// Replaces `ppmErrors` with CalculatePpmError of each of the n pairs, in order.
    virtual void CalculatePpmErrors(ICalibrationTransformatorConstPtr t, const std::vector<double>& rawValues,
                                    const std::vector<double>& referenceMasses,
                                    std::vector<double>& ppmErrors) const = 0;
    /// (m - r) / r * 1e6 for the mass m of `rawValue`; 0 when r is not positive.
    virtual double CalculatePpmError(ICalibrationTransformatorConstPtr t, double rawValue,
                                     double referenceMass) const = 0;
    /// The standard deviation of the errors r - m for `fittedParameters` fitted calibration
    /// parameters, corrected for its bias (divided by c4(n)); a pair whose r is not positive
    /// contributes 0. -1 when the parameters are not fewer than the pairs (a negative count
    /// included), for a single pair, or when the conversion fails.
    virtual double CalculateUnbiasedStandardDeviation(ICalibrationTransformatorConstPtr t,
                                                      const std::vector<double>& rawValues,
                                                      const std::vector<double>& referenceMasses,
                                                      int fittedParameters) const = 0;
    /// The sample standard deviation of the errors r - m (every pair counts); 0 for fewer than two
    /// pairs, -1 when the conversion fails.
    virtual double CalculateStandardDeviation(ICalibrationTransformatorConstPtr t,
                                              const std::vector<double>& rawValues,
                                              const std::vector<double>& referenceMasses) const = 0;
    /// CalculateUnbiasedStandardDeviation over the ppm errors (r - m) / r * 1e6 (0 where r is not
    /// positive).
    virtual double CalculateUnbiasedStandardDeviationPpm(ICalibrationTransformatorConstPtr t,
                                                         const std::vector<double>& rawValues,
                                                         const std::vector<double>& referenceMasses,
                                                         int fittedParameters) const = 0;
    /// CalculateStandardDeviation over the ppm errors (r - m) / r * 1e6 (0 where r is not positive).
    virtual double CalculateStandardDeviationPpm(ICalibrationTransformatorConstPtr t,
                                                 const std::vector<double>& rawValues,
                                                 const std::vector<double>& referenceMasses) const = 0;

    // Raw bounds checker.

    /// Sets the bounds of the chain's raw bounds checker, or wraps a copy of t in a new one; returns
    /// that checker (which, found deeper in the chain, is not the head).
    virtual ICalibrationTransformatorPtr SetRawBounds(ICalibrationTransformatorPtr t, double lower,
                                                      double upper) const = 0;
    /// Unlinks the first raw bounds checker; returns the head of the chain (the element t decorates
    /// when t itself is the checker).
    virtual ICalibrationTransformatorPtr RemoveRawBoundsChecker(ICalibrationTransformatorPtr t) const = 0;
    /// The bounds of the chain's raw bounds checker; false, outputs untouched, without one.
    virtual bool GetRawBounds(ICalibrationTransformatorConstPtr t, double& lower, double& upper) const = 0;
    virtual bool HasRawBoundsChecker(ICalibrationTransformatorConstPtr t) const = 0;
    /// The first raw bounds checker of the chain, t included, or an empty pointer.
    virtual ICalibrationTransformatorRawBoundsCheckerPtr GetRawBoundsChecker(
        ICalibrationTransformatorPtr t) const = 0;

    // Index bounds checker.

    /// As SetRawBounds, for the index bounds checker.
    virtual ICalibrationTransformatorPtr SetIndexBounds(ICalibrationTransformatorPtr t, int lower,
                                                        int upper) const = 0;
    virtual ICalibrationTransformatorPtr SetIndexBounds(ICalibrationTransformatorPtr t, double lower,
                                                        double upper) const = 0;
    /// The bounds truncated toward zero (saturated at the 32-bit limits; a NaN bound gives the
    /// open end of its side).
    virtual bool GetIndexBounds(ICalibrationTransformatorConstPtr t, int& lower, int& upper) const = 0;
    virtual bool GetIndexBounds(ICalibrationTransformatorConstPtr t, double& lower, double& upper) const = 0;
    virtual ICalibrationTransformatorPtr RemoveIndexBoundsChecker(ICalibrationTransformatorPtr t) const = 0;
    virtual bool HasIndexBoundsChecker(ICalibrationTransformatorConstPtr t) const = 0;
    virtual ICalibrationTransformatorIndexBoundsCheckerPtr GetIndexBoundsChecker(
        ICalibrationTransformatorPtr t) const = 0;

    // HPC layer.

    /// Whether the chain of t, t included, holds an HPC transformator.
    virtual bool HasHPCTransformator(ICalibrationTransformatorConstPtr t) const = 0;
    /// The first HPC transformator of the chain, t included, or an empty pointer.
    virtual ICalibrationTransformatorHPCPtr GetHPCTransformator(ICalibrationTransformatorPtr t) const = 0;
    /// The same over a constant chain.
    virtual ICalibrationTransformatorHPCConstPtr GetHPCTransformator(
        ICalibrationTransformatorConstPtr t) const = 0;
    /// Unlinks the first HPC layer; returns the head of the chain as RemoveRawBoundsChecker does.
    virtual ICalibrationTransformatorPtr RemoveHPCTransformator(ICalibrationTransformatorPtr t) const = 0;

protected:
    ICalibrationUtilities() = default;
    ICalibrationUtilities(const ICalibrationUtilities&) = default;
    ICalibrationUtilities& operator=(const ICalibrationUtilities&) = default;
};

}  // namespace calibration
}  // namespace qorv
