/*
 * Holds the coefficients and ranges of the HPC correction as plain values and gives them copying,
 * comparison, printing and text output. It does not evaluate the polynomial:
 * CalibrationTransformatorHPC clones it, reads the coefficients and the mass range and builds the
 * correction from them. A later change to a polynomial therefore reaches a transformator only when
 * it is passed to SetPolynomial again.
 */
#include "calibration-core/src/transformation/hpc/calibration_polynomial_hpc.h"

#include <exception>
#include <memory>

#include "calibration-core/src/constants/constants_text.h"
#include "calibration-core/src/serialization/polynomial_text.h"
#include "math-base/src/lib/message_exception.h"

namespace qorv {
namespace calibration {
namespace Transformation {

using Constants::AreEqualWithinTolerance;
using Constants::FormatInteger;
using Constants::PrintReal;

CalibrationPolynomialHPC::CalibrationPolynomialHPC(const std::vector<double>& coefficients, double c0,
                                                   double c2, double minMass, double maxMass)
    : m_coefficients(coefficients), m_c0(c0), m_c2(c2), m_minMass(minMass), m_maxMass(maxMass) {}

ICloneablePtr CalibrationPolynomialHPC::Clone() const {
    // The copy has its own coefficient vector and also carries the parent mass and the argument
    // range, which the main constructor leaves at 0.
    return std::make_shared<CalibrationPolynomialHPC>(*this);
}

// Three coefficients give order 2 and an empty list gives -1; the cast comes before the
// subtraction so that the unsigned size cannot wrap.
int CalibrationPolynomialHPC::GetOrder() const { return static_cast<int>(m_coefficients.size()) - 1; }

void CalibrationPolynomialHPC::SetCoefficients(const std::vector<double>& coefficients) {
    // A failed copy (memory exhaustion) leaves as a plain exception with the same message.
    try {
        m_coefficients = coefficients;
    } catch (const std::exception& e) {
        throw math::MessageException(e.what());
    }
}

bool CalibrationPolynomialHPC::IsEqual(ICalibrationPolynomialPtr other) const {
    // A null pointer and a polynomial of another kind both end as a null cast and compare unequal.
    const auto hpc = std::dynamic_pointer_cast<ICalibrationPolynomialHPC>(other);
    if (!hpc) {
        return false;
    }
    // The order is compared ahead of the coefficients because GetCoefficients returns a copy,
    // which the short circuit saves when the lengths differ.
    return AreEqualWithinTolerance(m_c0, hpc->GetC0()) && AreEqualWithinTolerance(m_c2, hpc->GetC2()) &&
           AreEqualWithinTolerance(m_minMass, hpc->GetMinMass()) &&
           AreEqualWithinTolerance(m_maxMass, hpc->GetMaxMass()) &&
           AreEqualWithinTolerance(m_parentMass, hpc->GetParentMass()) &&
           AreEqualWithinTolerance(m_argRangeMin, hpc->GetArgRangeMin()) &&
           AreEqualWithinTolerance(m_argRangeMax, hpc->GetArgRangeMax()) && GetOrder() == hpc->GetOrder() &&
           m_coefficients == hpc->GetCoefficients();
}

std::string CalibrationPolynomialHPC::ToString() const {
    std::string coefficients;
    for (std::size_t i = 0; i < m_coefficients.size(); ++i) {
        // The comma goes before each element but the first, so an empty list prints as ().
        if (i > 0) {
            coefficients += ",";
        }
        coefficients += PrintReal(m_coefficients[i]);
    }
    return "\tCalibrationPolynomialHPC[ \n\t\tc0 = " + PrintReal(m_c0) + ", c2 = " + PrintReal(m_c2) +
           ", global mass range = [" + PrintReal(m_minMass) + "," + PrintReal(m_maxMass) +
           "]\n\t\tparent mass = " + PrintReal(m_parentMass) + ", arg range = [" + PrintReal(m_argRangeMin) +
           "," + PrintReal(m_argRangeMax) + "]\n\t\torder = " + FormatInteger(GetOrder()) +
           ", coefficients = (" + coefficients + ")\n\t] \n";
}

void CalibrationPolynomialHPC::Serialize(std::string& text) const { AppendHPCSection(text, *this, false); }

}  // namespace Transformation

ICalibrationPolynomialHPCPtr CreateCalibrationPolynomialHPC(const std::vector<double>& coefficients,
                                                            double c0, double c2, double minMass,
                                                            double maxMass) {
    return std::make_shared<Transformation::CalibrationPolynomialHPC>(coefficients, c0, c2, minMass, maxMass);
}

}  // namespace calibration
}  // namespace qorv
