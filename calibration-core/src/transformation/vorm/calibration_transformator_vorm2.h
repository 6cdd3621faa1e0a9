#pragma once
// The Vorm2 transformator: fragment spectra of the second tandem-TOF mode. An underlying
// transformator (a TOF transformator) converts between indices and raw values (flight times); a
// Vorm2 polynomial, prepared for the spectrum's parent mass, gives two functions:
//   f: mass -> corrected mass (the global polynomial scaled to the parent mass),
//   g: w = sqrt(corrected mass) -> corrected flight time (the prepared Vorm2 polynomial),
// and raw = g(sqrt|f(m)|) + correction time.
//
// The inverse solves g numerically. Each thread keeps the last solution w it found with this
// object and starts its next inversion there (the first one at sqrt(2000)), so neighbouring
// values of a batch converge in a few steps and the threads of a batch share no mutable state.
// With a calibration mode other than 0 the corrected mass is mapped back through f, inverted
// within +-globalSearchWidth around it. A failed inversion raises std::runtime_error.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_polynomial_vorm2.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_serialization_transformators.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_vorm.h"
#include "calibration-core/src/transformation/transformator_decorator_base.h"
#include "foundation/logger/src/lib/logger.h"
#include "math-base/src/lib/per_thread_cache.h"
#include "math-functions/src/cfunction/cfunction.h"

namespace qorv {
namespace calibration {
namespace Transformation {

class CalibrationTransformatorVorm2 final : public RawMassDecoratorBase,
                                            public virtual ICalibrationTransformatorVorm,
                                            public virtual ICalibrationSerializationTransformators {
public:
    static constexpr const char* kSerializationPrefix = "V1.0CVorm2CalibrationConstants";
    static constexpr int kCalibrationStrategy = 10;
    /// The start of a thread's first inversion of g: the w of mass 2000.
    static constexpr double kFirstStartValue = 44.721359549995796;

    /// Takes a deep copy of `transformator` and a prepared clone of `polynomial`. An empty
    /// transformator, or a polynomial that is empty or not a Vorm2 polynomial, raises
    /// std::invalid_argument.
    CalibrationTransformatorVorm2(const ICalibrationPolynomialVorm2Ptr& polynomial,
                                  const ICalibrationTransformatorPtr& transformator);
    /// Deep copies of the underlying transformator and the polynomial; the per-thread start values
    /// are not copied.
    CalibrationTransformatorVorm2(const CalibrationTransformatorVorm2& other);
    CalibrationTransformatorVorm2& operator=(const CalibrationTransformatorVorm2&) = delete;

    ICloneablePtr Clone() const override;

    // ICalibrationTransformatorVorm
    ICalibrationPolynomialVormPtr GetPolynomial() const override;
    /// A polynomial that is empty or not a Vorm2 polynomial raises std::invalid_argument and
    /// changes nothing.
    void SetPolynomial(const ICalibrationPolynomialVormPtr& polynomial) override;
    /// Sets the polynomial's Vorm time and correction time to `referenceTime`, its parent mass and
    /// measured parent mass to `parentMass`, and prepares it again.
    void setCurrentParentMass(double parentMass, double referenceTime) override;
    double getCurrentParentMass() const override;
    double getCurrentReferenceTime() const override;
    void setInterpolationMode(int mode) override;
    int getInterpolationMode() const override;

    // ICalibrationTransformator
    int GetCalibrationStrategy() const override { return kCalibrationStrategy; }
    /// The underlying transformator's (with a warning: the Vorm2 transformator has none of its own).
    ICalibrationConstantsFunctionalPtr GetFunctionalConstants() const override;
    /// Raises std::runtime_error.
    void SetFunctionalConstants(const ICalibrationConstantsFunctionalPtr& constants) override;
    IMeasurementModeInfoPtr GetMeasurementModeInfo() const override { return nullptr; }
    /// Raises std::runtime_error.
    void SetMeasurementModeInfo(const IMeasurementModeInfoPtr& info) override;
    int GetCalibMode() const override { return m_calibMode; }
    /// A mode other than 0 is logged as a warning and stored.
    void SetCalibMode(const int& mode) override;
    /// Another Vorm transformator with equal underlying physical constants and an equal polynomial.
    bool IsEqual(ICalibrationTransformatorPtr other) const override;

    void MassToRaw(std::vector<double>& values) const override;
    void MassToRaw(const std::vector<double>& masses, std::vector<double>& raws) const override;
    double MassToRaw(double mass) const override;
    void RawToMass(std::vector<double>& values) const override;
    void RawToMass(const std::vector<double>& raws, std::vector<double>& masses) const override;
    double RawToMass(double raw) const override;
    /// (0, +infinity) for m0 >= 0 while the global polynomial is the identity; otherwise
    /// std::runtime_error.
    std::pair<double, double> monotonicMassRange(double m0) const override;
    std::pair<double, double> usableMassRange(double massInside, double acceptableError) const override;
    std::string ToString() const override;

    // ICalibrationSerializationTransformators
    /// The Vorm2 block: 100 fixed bytes, the global record, the prototype records, the VC0 values.
    void SerializeToBlob(std::vector<unsigned char>& blob) const override;
    std::uint16_t GetLegacyCalibrationType() const override { return 8; }
    void SerializeToString(std::string& text) const override;
    std::string GetSerializationPrefix() const override { return kSerializationPrefix; }
    /// The data text twice. An underlying transformator without the serialization interface raises
    /// std::invalid_argument and appends nothing.
    void SerializeDataToString(std::string& text) const override;

    /// False exactly when the unscaled global polynomial is the identity (0, 1, 0, ...); fewer than
    /// two coefficients raise std::runtime_error "Bad global-poly coefficients.".
    bool globalPolynomialEnabled() const;
    /// Half-width of the window in which f is inverted (0 while the global polynomial is disabled).
    double GlobalSearchWidth() const { return m_globalSearchWidth; }

private:
    class MassToRawFunctor;
    class RawToMassFunctor;

    void InitData();
    /// Prepares `polynomial` (a private clone) and takes it with the functions built from it.
    void Adopt(ICalibrationPolynomialVorm2Ptr polynomial);
    void DumpData(std::ostream& os) const;

    double MassToRawImpl(double mass) const {
        return m_vorm2Function(std::sqrt(std::abs(m_globalFunction(mass, 1))), 1) + m_correctionTime;
    }
    double RawToMassImpl(double raw) const;

    logging::Logger m_logger;
    ICalibrationPolynomialVorm2Ptr m_polynomial;
    int m_calibMode = 0;
    double m_globalSearchWidth = 0.0;
    math::CFunction m_globalFunction;
    math::CFunction m_vorm2Function;
    double m_correctionTime = 0.0;
    /// Per thread: the last solution w of this object's inversion of g; empty before the first.
    math::detail::PerThread<std::optional<double>> m_startValue;
};

}  // namespace Transformation

/// A new Vorm2 transformator over a deep copy of `transformator` with a prepared clone of
/// `polynomial`.
ICalibrationTransformatorPtr CreateCalibrationTransformatorVorm2(
    const ICalibrationPolynomialVorm2Ptr& polynomial, const ICalibrationTransformatorPtr& transformator);

}  // namespace calibration
}  // namespace qorv
