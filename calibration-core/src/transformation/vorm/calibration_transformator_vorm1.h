#pragma once
// The Vorm1 transformator: fragment spectra of the first tandem-TOF mode. An underlying
// transformator (a TOF transformator) converts between indices and raw values (flight times); a
// Vorm1 polynomial, prepared for the spectrum's parent mass, maps the corrected flight time
// t = raw - correction time to a mass. The polynomial is evaluated and inverted through a CFunction
// of strategy 6 (a polynomial in sqrt(t), continued by its tangent outside the calibrated range).
//
// Conversions are const and keep no state: a mass is inverted within the search window that the
// calibrated index range gives (one raw step wider on each side), widened for that one call when
// the polynomial ignores its index bounds. A mass that cannot be inverted raises
// std::runtime_error, alone and inside a batch.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_polynomial_vorm1.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_serialization_transformators.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_vorm.h"
#include "calibration-core/src/transformation/transformator_decorator_base.h"
#include "math-functions/src/cfunction/cfunction.h"

namespace qorv {
namespace calibration {
namespace Transformation {

class CalibrationTransformatorVorm1 final : public RawMassDecoratorBase,
                                            public virtual ICalibrationTransformatorVorm,
                                            public virtual ICalibrationSerializationTransformators {
public:
    static constexpr const char* kSerializationPrefix = "V3.0CVORMCalibrationConstants";
    static constexpr int kCalibrationStrategy = 7;

    /// Takes a deep copy of `transformator` and a prepared clone of `polynomial`. An empty
    /// transformator, or a polynomial that is empty or not a Vorm1 polynomial, raises
    /// std::invalid_argument.
    CalibrationTransformatorVorm1(const ICalibrationPolynomialVorm1Ptr& polynomial,
                                  const ICalibrationTransformatorPtr& transformator);
    /// Deep copies of the underlying transformator and the polynomial (prepared again), a copy of
    /// the function and the cached numbers.
    CalibrationTransformatorVorm1(const CalibrationTransformatorVorm1& other);
    CalibrationTransformatorVorm1& operator=(const CalibrationTransformatorVorm1&) = delete;

    ICloneablePtr Clone() const override;

    // ICalibrationTransformatorVorm
    ICalibrationPolynomialVormPtr GetPolynomial() const override;
    /// A polynomial that is empty or not a Vorm1 polynomial raises std::invalid_argument and
    /// changes nothing.
    void SetPolynomial(const ICalibrationPolynomialVormPtr& polynomial) override;
    /// The five operations below raise std::runtime_error "Not implemented yet.".
    void setCurrentParentMass(double parentMass, double referenceTime) override;
    double getCurrentParentMass() const override;
    double getCurrentReferenceTime() const override;
    void setInterpolationMode(int mode) override;
    int getInterpolationMode() const override;

    // ICalibrationTransformator
    int GetCalibrationStrategy() const override { return kCalibrationStrategy; }
    /// The four operations that change the underlying index/raw relation re-derive the search
    /// window from it.
    void SetPhysicalConstants(const ICalibrationConstantsPhysicalPtr& constants) override;
    /// An empty pointer: the Vorm1 transformator has no measurement modes.
    IMeasurementModeInfoPtr GetMeasurementModeInfo() const override { return nullptr; }
    /// Raises std::runtime_error.
    void SetMeasurementModeInfo(const IMeasurementModeInfoPtr& info) override;
    int GetCalibMode() const override { return m_calibMode; }
    void SetCalibMode(const int& mode) override { m_calibMode = mode; }
    /// Another Vorm transformator with equal underlying physical constants and an equal polynomial.
    bool IsEqual(ICalibrationTransformatorPtr other) const override;
    void SetIndexOffset(double offset) override;
    void AssimilateIndexOffset() override;
    void AdjustPhysicalConstants(double first, double second) override;

    void MassToRaw(std::vector<double>& values) const override;
    void MassToRaw(const std::vector<double>& masses, std::vector<double>& raws) const override;
    double MassToRaw(double mass) const override;
    void RawToMass(std::vector<double>& values) const override;
    void RawToMass(const std::vector<double>& raws, std::vector<double>& masses) const override;
    double RawToMass(double raw) const override;
    std::string ToString() const override;

    // ICalibrationSerializationTransformators
    /// The 104-byte Vorm block and the Vorm coefficients.
    void SerializeToBlob(std::vector<unsigned char>& blob) const override;
    std::uint16_t GetLegacyCalibrationType() const override { return 7; }
    void SerializeToString(std::string& text) const override;
    std::string GetSerializationPrefix() const override { return kSerializationPrefix; }
    /// The prefix, the underlying transformator's prefix and constants, then the polynomial's
    /// values and the calibration mode as a version-3.0 Vorm section holds them. An underlying
    /// transformator without the serialization interface raises std::invalid_argument.
    void SerializeDataToString(std::string& text) const override;

    /// The search window of the inversion, in corrected time: (rawLow, rawHigh).
    std::pair<double, double> SearchWindow() const { return {m_rawLow, m_rawHigh}; }

private:
    class MassToRawFunctor;
    class RawToMassFunctor;

    struct Derived {
        math::CFunction massFunction;
        double correctionTime = 0.0;
        double rawLow = 0.0;
        double rawHigh = 0.0;
    };
    /// The function and the search window of a prepared polynomial over the underlying
    /// transformator; "Vorm1 InitData(): unexpected error." when the function cannot be built.
    static Derived Derive(const ICalibrationPolynomialVorm1& polynomial,
                          const ICalibrationTransformator& inner);
    void InitData();

    /// The mass of corrected time t.
    double MassOfTime(double t) const { return m_massFunction(t, 1); }
    /// The corrected time of `mass` within the window, widened for this call when `widen` (by
    /// doubling steps, a bounded number each way). A mass out of reach, or a window without
    /// positive width to widen, raises std::runtime_error.
    double TimeOfMass(double mass, bool widen) const;

    ICalibrationPolynomialVorm1Ptr m_polynomial;
    math::CFunction m_massFunction;
    int m_calibMode = 0;
    double m_correctionTime = 0.0;
    double m_rawLow = 0.0;
    double m_rawHigh = 0.0;
};

}  // namespace Transformation

/// A new Vorm1 transformator over a deep copy of `transformator` with a prepared clone of
/// `polynomial`.
ICalibrationTransformatorPtr CreateCalibrationTransformatorVorm1(
    const ICalibrationPolynomialVorm1Ptr& polynomial, const ICalibrationTransformatorPtr& transformator);

}  // namespace calibration
}  // namespace qorv
