#pragma once
// The fast PSD polynomial: from the SPC and OCP coefficient lists, the two voltages, the parent mass
// and the calibration mass it computes the coefficients a0, a1, ... of the polynomial in the
// square root of the apparent mass, P(x) = sum a_i * sqrt(x)^i:
//
//   V   = uSegment + 0.001 * sum_i ocp_i * (1000 * uSegment)^(i/2)
//   a_i = (parentMass / calibrationMass)^(1 - i/2) * spc_i * V
//
// The SPC coefficients were determined at the calibration mass; the factor rescales them to the
// spectrum's parent mass. The argument range [minArg, maxArg] is the range of fractional indices
// the calibration covers.

#include <mutex>
#include <string>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_serialization_constants.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_polynomial_psd.h"

namespace qorv {
namespace calibration {
namespace Transformation {

class CalibrationPolynomialPSDFAST : public virtual ICalibrationPolynomialPSDFAST,
                                     public virtual ICalibrationSerializationConstants,
                                     public virtual ICalibrationDeserializationConstants {
public:
    /// Stores the values and computes the coefficients at once; SPC and OCP lists of different
    /// lengths raise std::invalid_argument.
    CalibrationPolynomialPSDFAST(const std::vector<double>& spcCoefficients,
                                 const std::vector<double>& ocpCoefficients, double uRefFull, double uSegment,
                                 double parentMass, double calibrationMass, double minArg, double maxArg);
    CalibrationPolynomialPSDFAST(const CalibrationPolynomialPSDFAST& other) = default;
    CalibrationPolynomialPSDFAST& operator=(const CalibrationPolynomialPSDFAST&) = delete;

    ICloneablePtr Clone() const override;

    double GetParentMass() const override { return m_parentMass; }
    void SetParentMass(const double& mass) override { m_parentMass = mass; }
    double GetArgRangeMin() const override { return m_minArg; }
    void SetArgRangeMin(const double& value) override { m_minArg = value; }
    double GetArgRangeMax() const override { return m_maxArg; }
    void SetArgRangeMax(const double& value) override { m_maxArg = value; }
    /// True for another fast PSD polynomial whose scalars, mode, SPC and OCP lists are exactly
    /// equal and whose freshly computed coefficients equal the ones this polynomial computed last.
    bool IsEqual(ICalibrationPolynomialPtr other) const override;
    /// Computes the coefficients from the current values, keeps them and returns a copy; SPC and
    /// OCP lists of different lengths raise std::invalid_argument.
    std::vector<double> GetCoefficients() const override;
    std::string ToString() const override;

    double GetURefFull() const override { return m_uRefFull; }
    void SetURefFull(const double& value) override { m_uRefFull = value; }
    double GetUSegment() const override { return m_uSegment; }
    void SetUSegment(const double& value) override { m_uSegment = value; }
    int GetPSDMode() const override { return kPsdModeSpcOcp; }

    std::vector<double> GetSPCCoefficients() const override { return m_spcCoefficients; }
    void SetSPCCoefficients(const std::vector<double>& coefficients) override {
        m_spcCoefficients = coefficients;
    }
    std::vector<double> GetOCPCoefficients() const override { return m_ocpCoefficients; }
    void SetOCPCoefficients(const std::vector<double>& coefficients) override {
        m_ocpCoefficients = coefficients;
    }
    double GetCalibrationMass() const override { return m_calibrationMass; }
    void SetCalibrationMass(const double& mass) override { m_calibrationMass = mass; }

    /// Appends the PSD data text: the six scalars (uRefFull, uSegment, parent mass, calibration
    /// mass, minArg, maxArg) with 18 significant digits, then the coefficients as last computed,
    /// an empty list, the SPC and the OCP lists, their values with 16 significant digits.
    void Serialize(std::string& text) const override;
    /// The PSD data are read by the serialization factory: returns `text` unchanged.
    std::string Deserialize(std::string text) override { return text; }

private:
    /// The coefficients computed from the current values.
    std::vector<double> ComputePolynomialCoefficients() const;

    double m_parentMass;
    double m_minArg;
    double m_maxArg;
    std::vector<double> m_spcCoefficients;
    std::vector<double> m_ocpCoefficients;
    /// The coefficients as last computed. GetCoefficients is const and may run on one polynomial
    /// from several threads at once (IsEqual calls it on the other object), so it computes into a
    /// local and publishes the result under the lock; every reader takes a copy under it.
    class LastComputed {
    public:
        LastComputed() = default;
        LastComputed(const LastComputed& other) : m_values(other.Get()) {}
        LastComputed& operator=(const LastComputed&) = delete;

        std::vector<double> Get() const {
            std::lock_guard<std::mutex> lock(m_mutex);
            return m_values;
        }
        void Set(std::vector<double> values) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_values.swap(values);
        }

    private:
        mutable std::mutex m_mutex;
        std::vector<double> m_values;
    };
    mutable LastComputed m_coefficients;
    double m_calibrationMass;
    double m_uRefFull;
    double m_uSegment;
};

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
