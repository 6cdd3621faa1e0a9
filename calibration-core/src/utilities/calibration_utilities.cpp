#include "calibration-core/src/utilities/calibration_utilities.h"

#include <algorithm>
#include <boost/math/special_functions/gamma.hpp>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "calibration-core/src/transformation/boundscheckers/calibration_transformator_bounds_checkers.h"
#include "calibration-core/src/utilities/decorator_chain.h"
#include "calibration-core/src/utilities/index_rounding.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Utilities {

namespace {

constexpr double kPpm = 1.0e6;
/// The result of a standard deviation that cannot be computed.
constexpr double kFailed = -1.0;

/// `t` itself; std::invalid_argument naming `operation` when it is empty.
const ICalibrationTransformator& Require(const ICalibrationTransformatorConstPtr& t, const char* operation) {
    if (!t) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(std::string("CalibrationUtilities::") + operation +
                                                    ": the transformator is empty."));
    }
    return *t;
}

/// The sum of the squared errors of the pairs that count, and how many pairs count.
struct SquaredErrors {
    double sum;
    std::size_t count;
};

/// Converts all raw values with one call of the vector form, then sums error(m, r)^2 over the
/// first n pairs (n the shorter of the two lengths). Empty when the conversion throws a standard
/// exception.
template <class Error>
std::optional<SquaredErrors> SumSquaredErrors(const ICalibrationTransformator& t,
                                              const std::vector<double>& rawValues,
                                              const std::vector<double>& referenceMasses, Error error) {
    std::vector<double> masses;
    try {
        t.RawToMass(rawValues, masses);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // A conversion that delivered fewer masses than raw values is not read past its end.
    const std::size_t n = std::min({rawValues.size(), referenceMasses.size(), masses.size()});
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double e = error(masses[i], referenceMasses[i]);
        sum += e * e;
    }
    return SquaredErrors{sum, n};
}

// The errors of one pair (mass m of the raw value, reference mass r).
double AbsoluteError(double m, double r) { return r - m; }
double AbsoluteErrorOfPositiveReference(double m, double r) { return r > 0.0 ? r - m : 0.0; }
double PpmErrorOfPositiveReference(double m, double r) { return r > 0.0 ? (r - m) / r * kPpm : 0.0; }

/// sqrt(sum / (n - 1)); 0 for fewer than two pairs.
double SampleDeviation(const std::optional<SquaredErrors>& errors) {
    if (!errors) {
        return kFailed;
    }
    if (errors->count < 2) {
        return 0.0;
    }
    return std::sqrt(errors->sum / static_cast<double>(errors->count - 1));
}

/// sqrt(sum / (n - k)) / c4(n), with 1 / c4(n) = sqrt((n - 1) / 2) * G((n - 1) / 2) / G(n / 2).
double BiasCorrectedDeviation(const std::optional<SquaredErrors>& errors, int fittedParameters) {
    if (!errors) {
        return kFailed;
    }
    const std::size_t n = errors->count;
    // Compared as unsigned numbers: a negative k is never below n.
    const auto k = static_cast<std::size_t>(static_cast<unsigned int>(fittedParameters));
    if (k >= n) {
        return kFailed;
    }
    const double s = std::sqrt(errors->sum / static_cast<double>(n - k));
    const double half = static_cast<double>(n - 1) / 2.0;
    // The gamma ratio through logarithms: G(n / 2) alone overflows from n = 344 on, where the
    // ratio is still about sqrt(2 / n). boost::math::lgamma, unlike std::lgamma, writes no global
    // sign, so threads may share this. n = 1 meets the pole of G at 0: Boost's default policy
    // raises, and the result is -1.
    double ratio = 0.0;
    try {
        ratio = std::exp(boost::math::lgamma(half) - boost::math::lgamma(static_cast<double>(n) / 2.0));
    } catch (const std::exception&) {
        return kFailed;
    }
    return std::sqrt(half) * ratio * s;
}

/// Sets the bounds of the first checker X of the chain, or wraps a copy of `t` in a new Checker;
/// returns that checker.
template <class X, class Checker>
ICalibrationTransformatorPtr SetBounds(const ICalibrationTransformatorPtr& t, double lower, double upper,
                                       const char* operation) {
    if (const auto checker = FindInDecoratorChain<X>(t)) {
        checker->SetLowerBound(lower);
        checker->SetUpperBound(upper);
        // Every element of a chain is a transformator.
        return std::dynamic_pointer_cast<ICalibrationTransformator>(checker);
    }
    Require(t, operation);
    return std::make_shared<Checker>(t, lower, upper);
}

/// The bounds of the first checker X of the chain; false, outputs untouched, without one.
template <class X>
bool GetBounds(const ICalibrationTransformatorConstPtr& t, double& lower, double& upper) {
    const auto checker = FindInDecoratorChain<const X>(t);
    if (!checker) {
        return false;
    }
    lower = checker->GetLowerBound();
    upper = checker->GetUpperBound();
    return true;
}

}  // namespace

ICloneablePtr CalibrationUtilities::Clone() const { return std::make_shared<CalibrationUtilities>(*this); }

ICalibrationTransformatorPtr CalibrationUtilities::GetUndecoratedTransformator(
    ICalibrationTransformatorPtr t) const {
    auto decorator = std::dynamic_pointer_cast<ICalibrationTransformatorDecorator>(t);
    while (decorator) {
        t = decorator->GetDecoratedTransformator();
        decorator = std::dynamic_pointer_cast<ICalibrationTransformatorDecorator>(t);
    }
    return t;
}

// ---------------------------------------------------------------------------------------------
// Error statistics

void CalibrationUtilities::CalculatePpmErrors(ICalibrationTransformatorConstPtr t,
                                              const std::vector<double>& rawValues,
                                              const std::vector<double>& referenceMasses,
                                              std::vector<double>& ppmErrors) const {
    Require(t, "CalculatePpmErrors");
    const std::size_t n = std::min(rawValues.size(), referenceMasses.size());
    // Built apart, so that the output may be one of the inputs and a failed conversion leaves it.
    std::vector<double> errors;
    errors.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        errors.push_back(CalculatePpmError(t, rawValues[i], referenceMasses[i]));
    }
    ppmErrors = std::move(errors);
}

double CalibrationUtilities::CalculatePpmError(ICalibrationTransformatorConstPtr t, double rawValue,
                                               double referenceMass) const {
    const double mass = Require(t, "CalculatePpmError").RawToMass(rawValue);
    return referenceMass > 0.0 ? (mass - referenceMass) / referenceMass * kPpm : 0.0;
}

double CalibrationUtilities::CalculateUnbiasedStandardDeviation(ICalibrationTransformatorConstPtr t,
                                                                const std::vector<double>& rawValues,
                                                                const std::vector<double>& referenceMasses,
                                                                int fittedParameters) const {
    const auto& transformator = Require(t, "CalculateUnbiasedStandardDeviation");
    return BiasCorrectedDeviation(
        SumSquaredErrors(transformator, rawValues, referenceMasses, AbsoluteErrorOfPositiveReference),
        fittedParameters);
}

double CalibrationUtilities::CalculateStandardDeviation(ICalibrationTransformatorConstPtr t,
                                                        const std::vector<double>& rawValues,
                                                        const std::vector<double>& referenceMasses) const {
    const auto& transformator = Require(t, "CalculateStandardDeviation");
    return SampleDeviation(SumSquaredErrors(transformator, rawValues, referenceMasses, AbsoluteError));
}

double CalibrationUtilities::CalculateUnbiasedStandardDeviationPpm(ICalibrationTransformatorConstPtr t,
                                                                   const std::vector<double>& rawValues,
                                                                   const std::vector<double>& referenceMasses,
                                                                   int fittedParameters) const {
    const auto& transformator = Require(t, "CalculateUnbiasedStandardDeviationPpm");
    return BiasCorrectedDeviation(
        SumSquaredErrors(transformator, rawValues, referenceMasses, PpmErrorOfPositiveReference),
        fittedParameters);
}

double CalibrationUtilities::CalculateStandardDeviationPpm(ICalibrationTransformatorConstPtr t,
                                                           const std::vector<double>& rawValues,
                                                           const std::vector<double>& referenceMasses) const {
    const auto& transformator = Require(t, "CalculateStandardDeviationPpm");
    return SampleDeviation(
        SumSquaredErrors(transformator, rawValues, referenceMasses, PpmErrorOfPositiveReference));
}

// ---------------------------------------------------------------------------------------------
// Raw bounds checker

ICalibrationTransformatorPtr CalibrationUtilities::SetRawBounds(ICalibrationTransformatorPtr t, double lower,
                                                                double upper) const {
    return SetBounds<ICalibrationTransformatorRawBoundsChecker,
                     Transformation::CalibrationTransformatorRawBoundsChecker>(t, lower, upper,
                                                                               "SetRawBounds");
}

ICalibrationTransformatorPtr CalibrationUtilities::RemoveRawBoundsChecker(
    ICalibrationTransformatorPtr t) const {
    return RemoveFromDecoratorChain<ICalibrationTransformatorRawBoundsChecker>(t);
}

bool CalibrationUtilities::GetRawBounds(ICalibrationTransformatorConstPtr t, double& lower,
                                        double& upper) const {
    return GetBounds<ICalibrationTransformatorRawBoundsChecker>(t, lower, upper);
}

bool CalibrationUtilities::HasRawBoundsChecker(ICalibrationTransformatorConstPtr t) const {
    return FindInDecoratorChain<const ICalibrationTransformatorRawBoundsChecker>(t) != nullptr;
}

ICalibrationTransformatorRawBoundsCheckerPtr CalibrationUtilities::GetRawBoundsChecker(
    ICalibrationTransformatorPtr t) const {
    return FindInDecoratorChain<ICalibrationTransformatorRawBoundsChecker>(t);
}

// ---------------------------------------------------------------------------------------------
// Index bounds checker

ICalibrationTransformatorPtr CalibrationUtilities::SetIndexBounds(ICalibrationTransformatorPtr t, int lower,
                                                                  int upper) const {
    return SetIndexBounds(std::move(t), static_cast<double>(lower), static_cast<double>(upper));
}

ICalibrationTransformatorPtr CalibrationUtilities::SetIndexBounds(ICalibrationTransformatorPtr t,
                                                                  double lower, double upper) const {
    return SetBounds<ICalibrationTransformatorIndexBoundsChecker,
                     Transformation::CalibrationTransformatorIndexBoundsChecker>(t, lower, upper,
                                                                                 "SetIndexBounds");
}

bool CalibrationUtilities::GetIndexBounds(ICalibrationTransformatorConstPtr t, int& lower, int& upper) const {
    double lowerBound = 0.0;
    double upperBound = 0.0;
    if (!GetIndexBounds(std::move(t), lowerBound, upperBound)) {
        return false;
    }
    lower = TruncateBound(lowerBound, std::numeric_limits<std::int32_t>::min());
    upper = TruncateBound(upperBound, std::numeric_limits<std::int32_t>::max());
    return true;
}

bool CalibrationUtilities::GetIndexBounds(ICalibrationTransformatorConstPtr t, double& lower,
                                          double& upper) const {
    return GetBounds<ICalibrationTransformatorIndexBoundsChecker>(t, lower, upper);
}

ICalibrationTransformatorPtr CalibrationUtilities::RemoveIndexBoundsChecker(
    ICalibrationTransformatorPtr t) const {
    return RemoveFromDecoratorChain<ICalibrationTransformatorIndexBoundsChecker>(t);
}

bool CalibrationUtilities::HasIndexBoundsChecker(ICalibrationTransformatorConstPtr t) const {
    return FindInDecoratorChain<const ICalibrationTransformatorIndexBoundsChecker>(t) != nullptr;
}

ICalibrationTransformatorIndexBoundsCheckerPtr CalibrationUtilities::GetIndexBoundsChecker(
    ICalibrationTransformatorPtr t) const {
    return FindInDecoratorChain<ICalibrationTransformatorIndexBoundsChecker>(t);
}

// ---------------------------------------------------------------------------------------------
// HPC layer

bool CalibrationUtilities::HasHPCTransformator(ICalibrationTransformatorConstPtr t) const {
    return FindInDecoratorChain<const ICalibrationTransformatorHPC>(t) != nullptr;
}

ICalibrationTransformatorHPCPtr CalibrationUtilities::GetHPCTransformator(
    ICalibrationTransformatorPtr t) const {
    return FindInDecoratorChain<ICalibrationTransformatorHPC>(t);
}

ICalibrationTransformatorHPCConstPtr CalibrationUtilities::GetHPCTransformator(
    ICalibrationTransformatorConstPtr t) const {
    return FindInDecoratorChain<const ICalibrationTransformatorHPC>(t);
}

ICalibrationTransformatorPtr CalibrationUtilities::RemoveHPCTransformator(
    ICalibrationTransformatorPtr t) const {
    return RemoveFromDecoratorChain<ICalibrationTransformatorHPC>(t);
}

ICalibrationUtilitiesPtr CreateCalibrationUtilities() { return std::make_shared<CalibrationUtilities>(); }

}  // namespace Utilities
}  // namespace calibration
}  // namespace qorv
