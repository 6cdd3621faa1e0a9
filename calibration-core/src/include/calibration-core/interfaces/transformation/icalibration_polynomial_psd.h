#pragma once
// The polynomials of the PSD calibration: they map the apparent mass that a spectrum's inner
// transformator gives to the mass. ICalibrationPolynomialPSD carries the two voltages every PSD
// polynomial has and names its mode; ICalibrationPolynomialPSDFAST computes its coefficients from
// the SPC and OCP coefficient lists (mode 2, MODE_SPCOCP). The operations are declared in their
// slot order; getters return values (lists as copies), setters store what they are given.

#include <memory>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_polynomial.h"

namespace qorv {
namespace calibration {

/// The modes a PSD polynomial reports: 1 the classic polynomial (no longer supported), 2 the fast
/// polynomial built from SPC and OCP coefficients.
constexpr int kPsdModeClassic = 1;
constexpr int kPsdModeSpcOcp = 2;

class ICalibrationPolynomialPSD;
using ICalibrationPolynomialPSDPtr = std::shared_ptr<ICalibrationPolynomialPSD>;
using ICalibrationPolynomialPSDConstPtr = std::shared_ptr<const ICalibrationPolynomialPSD>;

class ICalibrationPolynomialPSD : public virtual ICalibrationPolynomial {
public:
    virtual double GetURefFull() const = 0;
    virtual void SetURefFull(const double& value) = 0;
    virtual double GetUSegment() const = 0;
    virtual void SetUSegment(const double& value) = 0;
    /// kPsdModeSpcOcp for the fast polynomial.
    virtual int GetPSDMode() const = 0;

    ~ICalibrationPolynomialPSD() override = default;

protected:
    ICalibrationPolynomialPSD() = default;
    ICalibrationPolynomialPSD(const ICalibrationPolynomialPSD&) = default;
    ICalibrationPolynomialPSD& operator=(const ICalibrationPolynomialPSD&) = default;
};

class ICalibrationPolynomialPSDFAST;
using ICalibrationPolynomialPSDFASTPtr = std::shared_ptr<ICalibrationPolynomialPSDFAST>;
using ICalibrationPolynomialPSDFASTConstPtr = std::shared_ptr<const ICalibrationPolynomialPSDFAST>;

class ICalibrationPolynomialPSDFAST : public virtual ICalibrationPolynomialPSD {
public:
    virtual std::vector<double> GetSPCCoefficients() const = 0;
    virtual void SetSPCCoefficients(const std::vector<double>& coefficients) = 0;
    virtual std::vector<double> GetOCPCoefficients() const = 0;
    virtual void SetOCPCoefficients(const std::vector<double>& coefficients) = 0;
    /// The parent mass at which the SPC coefficients were determined.
    virtual double GetCalibrationMass() const = 0;
    virtual void SetCalibrationMass(const double& mass) = 0;

    ~ICalibrationPolynomialPSDFAST() override = default;

protected:
    ICalibrationPolynomialPSDFAST() = default;
    ICalibrationPolynomialPSDFAST(const ICalibrationPolynomialPSDFAST&) = default;
    ICalibrationPolynomialPSDFAST& operator=(const ICalibrationPolynomialPSDFAST&) = default;
};

}  // namespace calibration
}  // namespace qorv
