/*
 * Adds a polynomial mass correction to another transformator, which it wraps as its inner one. The
 * correction function f takes a precise mass to the mass scale of the inner transformator. Calls
 * that take masses in therefore evaluate f first and then ask the inner transformator, while calls
 * that give masses out ask the inner one first and then invert f. SetPolynomial builds f from a
 * clone of the polynomial; while the correction is not active, masses pass unchanged. The blob
 * holds the inner data first, and the text prefix and legacy type are those of the inner
 * transformator.
 */
#include "calibration-core/src/transformation/hpc/calibration_transformator_hpc.h"

#include <cmath>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <utility>

#include "calibration-core/src/legacycalibration/serialization/calib_blob_write_access.h"
#include "calibration-core/src/legacycalibration/serialization/legacy_calibration_blocks.h"
#include "calibration-core/src/serialization/transformator_text_writer.h"
#include "calibration-core/src/transformation/calibration_transformator_linear.h"
#include "calibration-core/src/transformation/conversion/cco_conversion_util.h"
#include "calibration-core/src/transformation/hpc/hpc_batch.h"
#include "foundation/diagnostics/throw_with_trace.h"
#include "math-base/src/lib/polynom_elems.h"
#include "math-functions/src/cfunction/cfunction.h"

namespace qorv {
namespace calibration {
namespace Transformation {

namespace {

using HpcBatch::ConvertEach;
using HpcBatch::ConvertInto;

/// CFunction strategy of the HPC correction: a polynomial with a Gaussian fade outside its range.
constexpr unsigned kHpcStrategy = 9;
/// A first guess whose residual stays below this is taken without iterating.
constexpr double kFirstGuessTolerance = 1e-5;
constexpr double kEuler = 2.718281828459045;

constexpr const char* kInversionFailed = "hpc polynomial could not be inverted in a unique way";
constexpr const char* kBatchFailed = "a transformation failed, most likely due to bad calibration constants";
constexpr const char* kClassName = "CalibrationTransformatorHPC";
constexpr const char* kHpcBatchFailed =
    "HPC transformation failed, most likely due to bad calibration constants";

}  // namespace

// Works on a clone of inner, so later changes to the caller's transformator do not reach this one.
// A null polynomial ends the construction with the std::invalid_argument of SetPolynomial.
CalibrationTransformatorHPC::CalibrationTransformatorHPC(ICalibrationTransformatorPtr inner,
                                                         ICalibrationPolynomialHPCPtr polynomial)
    : ChainDecoratorBase(kClassName, CloneShared(inner), ErrorNaming::kClassOnly) {
    SetPolynomial(std::move(polynomial));
}

CalibrationTransformatorHPC::CalibrationTransformatorHPC(ICalibrationPolynomialHPCPtr polynomial)
    : ChainDecoratorBase(kClassName, MakeDefaultLinearTransformator(), ErrorNaming::kClassOnly) {
    SetPolynomial(std::move(polynomial));
}

CalibrationTransformatorHPC::CalibrationTransformatorHPC(const CalibrationTransformatorHPC& other)
    : ICloneable(other),
      ICalibrationTransformator(other),
      ICalibrationTransformatorDecorator(other),
      ICalibrationTransformatorHPC(other),
      ICalibrationSerializationTransformators(other),
      ChainDecoratorBase(other),
      m_cachedMinMass(other.m_cachedMinMass),
      m_cachedMaxMass(other.m_cachedMaxMass),
      // The function is only read once built, so sharing it shares nothing that can change.
      m_hpcFunction(other.m_hpcFunction),
      m_hpcEvaluator(other.m_hpcEvaluator),
      m_use(other.m_use),
      m_searchWidth(other.m_searchWidth) {
    // Clones the polynomial and builds the correction anew. The members copied above still count:
    // with a polynomial without coefficients SetPolynomial returns early, and the source's mass
    // range and function remain in force.
    if (other.m_polynomial) {
        SetPolynomial(other.m_polynomial);
    }
}

CalibrationTransformatorHPC::~CalibrationTransformatorHPC() = default;

ICloneablePtr CalibrationTransformatorHPC::Clone() const {
    return std::make_shared<CalibrationTransformatorHPC>(*this);
}

// ---------------------------------------------------------------------------------------------
// The correction

ICalibrationPolynomialHPCPtr CalibrationTransformatorHPC::GetPolynomial() const {
    // A clone, so changing the result has no effect until it is given back through SetPolynomial.
    return m_polynomial ? CloneShared(m_polynomial) : nullptr;
}

// Builds the correction twice, because the fade factor depends on the size of the correction at
// the ends of the mass range, which can only be measured with a function already in place. The
// first build uses factor 1, the second the final value. The polynomial is cloned so that later
// changes by the caller cannot make m_polynomial disagree with the built function.
void CalibrationTransformatorHPC::SetPolynomial(ICalibrationPolynomialHPCPtr polynomial) {
    if (!polynomial) {
        QORV_THROW_WITH_TRACE(
            std::invalid_argument("CalibrationTransformatorHPC::SetPolynomial: the polynomial is empty."));
    }
    m_polynomial = CloneShared(polynomial);
    std::vector<double> coefficients = m_polynomial->GetCoefficients();
    if (coefficients.empty()) {
        // The previous correction, if any, stays in force.
        return;
    }
    m_cachedMinMass = m_polynomial->GetMinMass();
    m_cachedMaxMass = m_polynomial->GetMaxMass();

    // f(p) = p + delta(p): the identity's 1 joins the linear coefficient.
    if (coefficients.size() == 1) {
        // A single coefficient is a constant shift: {0.5} becomes {0.5, 1.0}, that is f(p) = 0.5 +
        // p. With more of them, {0.5, 0.001} becomes {0.5, 1.001} in the other branch.
        coefficients.push_back(1.0);
    } else {
        coefficients[1] += 1.0;
    }
    // Lower end, upper end and fade factor, in the order both correction objects receive them; the
    // 1.0 is provisional.
    std::vector<double> parameters{m_cachedMinMass, m_cachedMaxMass, 1.0};
    BuildCorrection(parameters, coefficients);

    // The fade factor s from the larger signed correction at the range ends (0 while the
    // correction is off, which gives s = 1).
    const double lowEnd = PreciseMassToMass(m_cachedMinMass) - m_cachedMinMass;
    const double highEnd = PreciseMassToMass(m_cachedMaxMass) - m_cachedMaxMass;
    const double d = highEnd > lowEnd ? highEnd : lowEnd;
    // With d = 2 this is 0.6796 / 4, about 0.17; with d = 0.5 it is about 2.7 and is cut to 1
    // below.
    double s = 0.25 * kEuler / (d * d);
    // The negated comparison also sends d = 0, where the quotient is infinite, and a NaN to 1, so
    // s never exceeds 1.
    if (!(s < 1.0)) {
        s = 1.0;
    }
    parameters[2] = s;
    BuildCorrection(parameters, coefficients);
}

// Makes two forms of f from the same parameters and coefficients: the evaluator serves Uncorrect,
// the function serves the inversion. They must be replaced together, or the two directions would
// no longer match.
void CalibrationTransformatorHPC::BuildCorrection(const std::vector<double>& parameters,
                                                  const std::vector<double>& coefficients) {
    int status = 0;
    // Kept in a local until the evaluator exists too, so an exception from either constructor
    // leaves both members as they were.
    auto function = std::make_shared<const math::CFunction>(kHpcStrategy, parameters, coefficients, status);
    m_hpcEvaluator = std::make_shared<const math::CSpec1dIntPolynomElemHPCExt>(0, parameters, coefficients);
    m_hpcFunction = std::move(function);
}

double CalibrationTransformatorHPC::Uncorrect(double preciseMass) const {
    if (!Active()) {
        return preciseMass;
    }
    return m_hpcEvaluator->ValueAt(preciseMass);
}

// Solves f(p) = mass for p, first by a cheap guess and, if that is not close enough, by a search
// in a window around mass. A search that fails raises std::logic_error.
double CalibrationTransformatorHPC::MassToPreciseMassImpl(double mass) const {
    if (!Active()) {
        return mass;
    }
    // The correction at mass stands in for the one at the unknown p: with f(500) = 500.002 the
    // guess is 499.998. That is good enough only where the correction hardly changes over such a
    // distance, so the next test evaluates f at the guess.
    const double firstGuess = 2.0 * mass - Uncorrect(mass);
    if (std::fabs(mass - Uncorrect(firstGuess)) < kFirstGuessTolerance) {
        return firstGuess;
    }
    // The window must reach as far as the correction does, whichever its sign.
    double halfWidth = m_searchWidth;
    // With corrections of -0.8 at the upper end and 0.3 at the lower, a smaller m_searchWidth
    // grows to 1.6, and mass 1000 is searched for between 998.4 and 1001.6. std::fmax passes over
    // a NaN operand, so an end that yields NaN leaves the width as it was.
    halfWidth = std::fmax(halfWidth, 2.0 * std::fabs(Uncorrect(m_cachedMaxMass) - m_cachedMaxMass));
    halfWidth = std::fmax(halfWidth, 2.0 * std::fabs(Uncorrect(m_cachedMinMass) - m_cachedMinMass));
    bool ok = false;
    double residual = 0.0;
    const double precise = m_hpcFunction->Inverse(mass, mass - halfWidth, mass + halfWidth, ok, residual);
    if (!ok) {
        QORV_THROW_WITH_TRACE(std::logic_error(kInversionFailed));
    }
    return precise;
}

void CalibrationTransformatorHPC::PreciseMassesToMasses(std::vector<double>& values) const {
    if (!Active()) {
        return;
    }
    ConvertEach(
        values, [this](double p) { return Uncorrect(p); }, kBatchFailed);
}

void CalibrationTransformatorHPC::MassesToPreciseMasses(std::vector<double>& values) const {
    if (!Active()) {
        return;
    }
    // Each value costs at least two evaluations of f, and a search where the guess misses; the
    // opposite direction needs one.
    ConvertEach(
        values, [this](double m) { return MassToPreciseMassImpl(m); }, kBatchFailed);
}

void CalibrationTransformatorHPC::PreciseMassesToMasses(const std::vector<double>& source,
                                                        std::vector<double>& destination) const {
    if (!Active()) {
        // Assigning a vector from its own iterators is undefined behaviour, so the same vector
        // passed as source and destination is left alone.
        if (&source != &destination) {
            destination.assign(source.begin(), source.end());
        }
        return;
    }
    ConvertInto(
        source, destination, [this](double p) { return Uncorrect(p); }, kHpcBatchFailed);
}

void CalibrationTransformatorHPC::MassesToPreciseMasses(const std::vector<double>& source,
                                                        std::vector<double>& destination) const {
    if (!Active()) {
        if (&source != &destination) {
            destination.assign(source.begin(), source.end());
        }
        return;
    }
    ConvertInto(
        source, destination, [this](double m) { return MassToPreciseMassImpl(m); }, kBatchFailed);
}

// ---------------------------------------------------------------------------------------------
// Masses out

void CalibrationTransformatorHPC::RawToMass(std::vector<double>& values) const {
    Inner("RawToMass").RawToMass(values);
    MassesToPreciseMasses(values);
}
void CalibrationTransformatorHPC::RawToMass(const std::vector<double>& raws,
                                            std::vector<double>& masses) const {
    Inner("RawToMass").RawToMass(raws, masses);
    MassesToPreciseMasses(masses);
}
double CalibrationTransformatorHPC::RawToMass(double raw) const {
    return MassToPreciseMassImpl(Inner("RawToMass").RawToMass(raw));
}
void CalibrationTransformatorHPC::DIndexToMass(std::vector<double>& values) const {
    Inner("DIndexToMass").DIndexToMass(values);
    MassesToPreciseMasses(values);
}
void CalibrationTransformatorHPC::DIndexToMass(const std::vector<double>& indices,
                                               std::vector<double>& masses) const {
    Inner("DIndexToMass").DIndexToMass(indices, masses);
    MassesToPreciseMasses(masses);
}
double CalibrationTransformatorHPC::DIndexToMass(double index) const {
    return MassToPreciseMassImpl(Inner("DIndexToMass").DIndexToMass(index));
}
void CalibrationTransformatorHPC::IndexToMass(int first, int last, std::vector<double>& masses) const {
    Inner("IndexToMass").IndexToMass(first, last, masses);
    // The correction runs over the whole vector, so this relies on the inner call replacing the
    // contents of masses and not appending to them.
    MassesToPreciseMasses(masses);
}
void CalibrationTransformatorHPC::IndexToMass(const std::vector<int>& indices,
                                              std::vector<double>& masses) const {
    Inner("IndexToMass").IndexToMass(indices, masses);
    MassesToPreciseMasses(masses);
}
double CalibrationTransformatorHPC::IndexToMass(int index) const {
    return MassToPreciseMassImpl(Inner("IndexToMass").IndexToMass(index));
}

// ---------------------------------------------------------------------------------------------
// Masses in

void CalibrationTransformatorHPC::MassToRaw(std::vector<double>& values) const {
    // The reverse order of RawToMass: f undoes the inversion that RawToMass ends with, and only
    // then does the value fit the inner transformator.
    PreciseMassesToMasses(values);
    Inner("MassToRaw").MassToRaw(values);
}
void CalibrationTransformatorHPC::MassToRaw(const std::vector<double>& masses,
                                            std::vector<double>& raws) const {
    PreciseMassesToMasses(masses, raws);
    Inner("MassToRaw").MassToRaw(raws);
}
double CalibrationTransformatorHPC::MassToRaw(double mass) const {
    return Inner("MassToRaw").MassToRaw(Uncorrect(mass));
}
void CalibrationTransformatorHPC::MassToIndex(const std::vector<double>& masses,
                                              std::vector<int>& indices) const {
    // A separate vector of doubles is needed, since indices holds int and would cut off the
    // fraction of the uncorrected masses.
    std::vector<double> uncorrected;
    PreciseMassesToMasses(masses, uncorrected);
    Inner("MassToIndex").MassToIndex(uncorrected, indices);
}
int CalibrationTransformatorHPC::MassToIndex(double mass) const {
    return Inner("MassToIndex").MassToIndex(Uncorrect(mass));
}
void CalibrationTransformatorHPC::MassToDIndex(std::vector<double>& values) const {
    PreciseMassesToMasses(values);
    Inner("MassToDIndex").MassToDIndex(values);
}
void CalibrationTransformatorHPC::MassToDIndex(const std::vector<double>& masses,
                                               std::vector<double>& indices) const {
    PreciseMassesToMasses(masses, indices);
    Inner("MassToDIndex").MassToDIndex(indices);
}
double CalibrationTransformatorHPC::MassToDIndex(double mass) const {
    return Inner("MassToDIndex").MassToDIndex(Uncorrect(mass));
}

// ---------------------------------------------------------------------------------------------
// Own operations

bool CalibrationTransformatorHPC::IsEqual(ICalibrationTransformatorPtr other) const {
    // Compares the inner transformators first, then the polynomials. A null or undecorated other
    // gives false, even if it equals the inner transformator alone. m_use and m_searchWidth are
    // not compared.
    const auto decorator = std::dynamic_pointer_cast<ICalibrationTransformatorDecorator>(other);
    if (!decorator || !Inner("IsEqual").IsEqual(decorator->GetDecoratedTransformator())) {
        return false;
    }
    const auto hpc = std::dynamic_pointer_cast<ICalibrationTransformatorHPC>(other);
    if (!hpc || !m_polynomial) {
        return false;
    }
    return m_polynomial->IsEqual(hpc->GetPolynomial());
}

std::string CalibrationTransformatorHPC::ToString() const {
    // Also works without an inner transformator or a polynomial: the prefix is then empty or the
    // part is left out.
    std::string text =
        "CalibrationTransformatorHPC[ " + (m_decorated ? GetSerializationPrefix() : std::string()) + "\n";
    if (m_decorated) {
        text += m_decorated->ToString();
    }
    if (m_polynomial) {
        text += m_polynomial->ToString();
    }
    text += "] \n";
    return text;
}

// ---------------------------------------------------------------------------------------------
// Serialization

void CalibrationTransformatorHPC::SerializeToBlob(std::vector<unsigned char>& blob) const {
    // The inner data goes in first, so a reader must take the HPC block after it. If a later step
    // throws, the inner bytes are already in the blob.
    InnerSerialization("SerializeToBlob").SerializeToBlob(blob);
    nrxlegacy::CALIBRATION::HPCCalibrationBlock block;
    // shared_from_this needs this object to be owned by a shared pointer, as the Create functions
    // and Clone provide.
    CCOConversionUtil::MapCCO2KVF(
        block, std::dynamic_pointer_cast<const ICalibrationTransformatorHPC>(shared_from_this()));
    const auto bytes = block.ToBytes();
    nrxlegacy::CALIBRATION::CalibBlobWriteAccess access(blob);
    nrxlegacy::CALIBRATION::CalibratorUtil::WriteAndThrow(access, bytes.data(), bytes.size());
}

std::uint16_t CalibrationTransformatorHPC::GetLegacyCalibrationType() const {
    return InnerSerialization("GetLegacyCalibrationType").GetLegacyCalibrationType();
}

void CalibrationTransformatorHPC::SerializeToString(std::string& text) const {
    SerializeTransformatorTemplate(shared_from_this(), text);
}

std::string CalibrationTransformatorHPC::GetSerializationPrefix() const {
    return InnerSerialization("GetSerializationPrefix").GetSerializationPrefix();
}

void CalibrationTransformatorHPC::SerializeDataToString(std::string& text) const {
    // Calls the inner SerializeToString and not its SerializeDataToString, so the complete text of
    // the inner transformator stands as the data of this one. The polynomial is not written here.
    InnerSerialization("SerializeDataToString").SerializeToString(text);
}

}  // namespace Transformation

ICalibrationTransformatorPtr CreateCalibrationTransformatorHPC(ICalibrationPolynomialHPCPtr polynomial) {
    return std::make_shared<Transformation::CalibrationTransformatorHPC>(std::move(polynomial));
}

ICalibrationTransformatorPtr CreateCalibrationTransformatorHPC(ICalibrationTransformatorPtr transformator,
                                                               ICalibrationPolynomialHPCPtr polynomial) {
    // The constructor clones the transformator and the polynomial, so moving the pointers saves
    // only reference counting and the caller's objects stay independent.
    return std::make_shared<Transformation::CalibrationTransformatorHPC>(std::move(transformator),
                                                                         std::move(polynomial));
}

}  // namespace calibration
}  // namespace qorv
