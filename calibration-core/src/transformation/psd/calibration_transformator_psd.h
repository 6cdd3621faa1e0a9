#pragma once
// The PSD transformator: a decorator over an inner transformator (a TOF transformator in stored
// calibrations) whose masses are apparent masses. Its PSD polynomial maps an apparent mass x to the
// mass: inside [minAppMass, maxAppMass] P(x) = sum a_i * sqrt(x)^i (0 for x < 0), outside that
// range a straight continuation with the slope just inside the nearer end. Masses entering the
// inner transformator are inverted first, by a bracketed Newton search.
//
// The transformator shares the inner transformator and the polynomial it is given (constructor and
// setters); Clone makes an independent deep copy. The coefficients, the apparent-mass range and
// its end slopes are derived by SetPolynomial and change only through it.
//
// Conversions only read the transformator and may run on several threads at once; the vector
// conversions of masses leaving the inner transformator run through the batch functors, those of
// masses entering it run on the calling thread, each inverse starting from the previous result.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_polynomial_psd.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_serialization_transformators.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_psd.h"
#include "calibration-core/src/transformation/transformator_decorator_base.h"

namespace qorv {
namespace calibration {
namespace Transformation {

class CalibrationTransformatorPSD final : public ChainDecoratorBase,
                                          public virtual ICalibrationTransformatorPSD,
                                          public virtual ICalibrationSerializationTransformators {
public:
    static constexpr const char* kSerializationPrefix = "V3.0CPSDCalibrationConstants";
    /// The CalibrationStrategy number and the legacy block type of the PSD family.
    static constexpr int kCalibrationStrategy = 6;
    static constexpr std::uint16_t kLegacyCalibrationType = 6;

    /// Shares `decorated` and `polynomial` with the caller, sets the calibration mode to -1 and
    /// runs SetPolynomial. An empty transformator or polynomial raises std::invalid_argument; so do
    /// the polynomial's coefficients when its SPC and OCP lists differ in length.
    CalibrationTransformatorPSD(ICalibrationTransformatorPtr decorated,
                                ICalibrationPolynomialPSDPtr polynomial);
    /// Deep copy: clones of the inner transformator and of the polynomial, the derived values as
    /// they are.
    CalibrationTransformatorPSD(const CalibrationTransformatorPSD& other);
    CalibrationTransformatorPSD& operator=(const CalibrationTransformatorPSD&) = delete;

    ICloneablePtr Clone() const override;

    // ICalibrationTransformatorPSD
    ICalibrationPolynomialPSDPtr GetPolynomial() const override { return m_polynomial; }
    /// Takes the polynomial's argument range and coefficients, maps the range through the inner
    /// transformator to apparent masses (widened by 0.001 each side) and, when URefFull exceeds
    /// 1e-12, narrows a range on which the polynomial does not rise to one around the parent mass
    /// and takes the end slopes. An empty polynomial raises std::invalid_argument; a failure of the
    /// polynomial or the inner transformator leaves the transformator as it was.
    void SetPolynomial(ICalibrationPolynomialPSDPtr polynomial) override;
    int GetPSDMode() const override;
    /// Below minAppMass: A(minAppMass) + (x - minAppMass) * dLowDeriv; above maxAppMass: A(maxAppMass)
    /// + (x - maxAppMass) * dHighDeriv; in between P(x), 0 for x < 0.
    double ApparentMassToMass(double apparentMass) const noexcept override {
        if (apparentMass < m_minAppMass) {
            return PolynomialOrZero(m_minAppMass) + (apparentMass - m_minAppMass) * m_lowDeriv;
        }
        if (apparentMass > m_maxAppMass) {
            return PolynomialOrZero(m_maxAppMass) + (apparentMass - m_maxAppMass) * m_highDeriv;
        }
        return PolynomialOrZero(apparentMass);
    }
    /// The inverse from the middle of the apparent-mass range; never fails (see InvertApparentMass).
    double MassToApparentMass(double mass) const override;
    /// The batch conversion of ApparentMassToMass; one vector as both converts in place.
    void ApparentMassesToMasses(const std::vector<double>& apparentMasses,
                                std::vector<double>& masses) const override;
    /// Sequential: each inverse after the first starts from the previous result. One vector as both
    /// converts in place.
    void MassesToApparentMasses(const std::vector<double>& masses,
                                std::vector<double>& apparentMasses) const override;
    /// MassesToApparentMasses in place.
    void MassesToApparentMasses(std::vector<double>& values) const;

    /// The apparent mass whose polynomial value is `mass`, searched in [|minAppMass|, |maxAppMass|]
    /// with the tolerance |mass| * 1e-10. Mode 1 starts with Newton steps from `start`; mode 0 with
    /// one bisection step. A mass the polynomial does not reach in the bracket gives the bracket end
    /// whose value lies closer; without convergence the last estimate after 100 iterations is
    /// returned. `iterations`, when given, receives the number of iterations counted.
    double InvertApparentMass(double mass, double start, int mode, int* iterations = nullptr) const;

    /// 1 when the polynomial rises over [lo, hi]: A(hi) > A(lo), no fall between consecutive
    /// integers in between (at most 10^6 evenly spaced steps are sampled on a longer range), and no
    /// negative slope at pm, lo and hi. A non-finite bound gives 0.
    int IsMonotonicBetween(double lo, double hi, double pm) const;

    /// The derived values, for inspection.
    double GetMinAppMass() const { return m_minAppMass; }
    double GetMaxAppMass() const { return m_maxAppMass; }
    double GetLowDeriv() const { return m_lowDeriv; }
    double GetHighDeriv() const { return m_highDeriv; }
    const std::vector<double>& GetPolynomialCoefficients() const { return m_coefficients; }

    // ICalibrationTransformator: the raw and index conversions and the constants are the inner
    // transformator's (forwarded by the decorator base), the masses are corrected here.
    int GetCalibrationStrategy() const override { return kCalibrationStrategy; }
    /// Always empty: a PSD transformator has no measurement modes.
    IMeasurementModeInfoPtr GetMeasurementModeInfo() const override { return nullptr; }
    /// Always raises std::runtime_error.
    void SetMeasurementModeInfo(const IMeasurementModeInfoPtr& info) override;
    /// The transformator's own mode, not the inner transformator's.
    int GetCalibMode() const override { return m_calibMode; }
    void SetCalibMode(const int& mode) override { m_calibMode = mode; }
    /// True for a PSD transformator over an equal inner transformator with an equal polynomial;
    /// the calibration mode and the derived values do not count.
    bool IsEqual(ICalibrationTransformatorPtr other) const override;

    void MassToRaw(std::vector<double>& values) const override;
    void MassToRaw(const std::vector<double>& masses, std::vector<double>& raws) const override;
    double MassToRaw(double mass) const override;
    void RawToMass(std::vector<double>& values) const override;
    void RawToMass(const std::vector<double>& raws, std::vector<double>& masses) const override;
    double RawToMass(double raw) const override;
    void MassToIndex(const std::vector<double>& masses, std::vector<int>& indices) const override;
    int MassToIndex(double mass) const override;
    void MassToDIndex(std::vector<double>& values) const override;
    void MassToDIndex(const std::vector<double>& masses, std::vector<double>& indices) const override;
    double MassToDIndex(double mass) const override;
    void DIndexToMass(std::vector<double>& values) const override;
    void DIndexToMass(const std::vector<double>& indices, std::vector<double>& masses) const override;
    double DIndexToMass(double index) const override;
    void IndexToMass(int first, int last, std::vector<double>& masses) const override;
    void IndexToMass(const std::vector<int>& indices, std::vector<double>& masses) const override;
    double IndexToMass(int index) const override;
    std::string ToString() const override;

    // ICalibrationSerializationTransformators
    /// Appends the 104-byte PSD block and its SPC and OCP lists; a polynomial of another mode than
    /// 2 raises std::invalid_argument.
    void SerializeToBlob(std::vector<unsigned char>& blob) const override;
    std::uint16_t GetLegacyCalibrationType() const override { return kLegacyCalibrationType; }
    void SerializeToString(std::string& text) const override;
    std::string GetSerializationPrefix() const override { return kSerializationPrefix; }
    /// Appends the PSD data text twice: the prefix, the inner transformator's prefix and constants,
    /// the PSD mode 2, the fast polynomial's data text and the calibration mode. A polynomial that
    /// is not the fast one raises std::invalid_argument and appends nothing: its section could not
    /// be read back.
    void SerializeDataToString(std::string& text) const override;

private:
    /// P(x) for 0 <= x, 0 for x < 0 or without coefficients (Horner's rule in sqrt(x)).
    double PolynomialOrZero(double x) const noexcept {
        if (x < 0.0 || m_coefficients.empty()) {
            return 0.0;
        }
        const double root = std::sqrt(x);
        double value = 0.0;
        for (std::size_t i = m_coefficients.size(); i-- > 0;) {
            value = value * root + m_coefficients[i];
        }
        return value;
    }

    /// Corrects apparent masses to masses in place with the batch functor.
    void CorrectInPlace(std::vector<double>& values) const;

    struct ValueAndSlope {
        double value;
        double slope;
        bool ok;
    };
    /// The value and dA/dx at x: the straight continuation and its slope outside the range; value
    /// and slope 0 and failure for x <= 1e-32 or without coefficients.
    ValueAndSlope EvaluateWithSlope(double x) const noexcept;

    double m_minIndex = 0.0;
    double m_maxIndex = 0.0;
    double m_minAppMass = 0.0;
    double m_maxAppMass = 0.0;
    double m_minAppMassValue = 0.0;
    double m_maxAppMassValue = 0.0;
    double m_lowDeriv = 0.0;
    double m_highDeriv = 0.0;
    std::vector<double> m_coefficients;
    int m_calibMode = -1;
    ICalibrationPolynomialPSDPtr m_polynomial;
};

}  // namespace Transformation

namespace Functors {

/// The batch functor of ApparentMassesToMasses: the transformator's ApparentMassToMass, called
/// directly rather than through the virtual table.
template <class T>
class ApparentMassToMassTransformFunctor {
public:
    explicit ApparentMassToMassTransformFunctor(const T& transformator) : m_transformator(transformator) {}
    double operator()(double apparentMass) const noexcept {
        return m_transformator.T::ApparentMassToMass(apparentMass);
    }

private:
    const T& m_transformator;
};

}  // namespace Functors
}  // namespace calibration
}  // namespace qorv
