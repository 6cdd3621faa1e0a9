/*
 * Keeps a polynomial as one coefficient list and three numbers, and copies, compares, prints and
 * writes it without ever evaluating it. Values arrive through the constructor or the setters and
 * are stored unchecked. Both factories hand the object out in a shared pointer, and Serialize
 * depends on that because it passes the writer a pointer to the object itself.
 */
#include "calibration-core/src/transformation/calibration_polynomial_simple.h"

#include <memory>
#include <sstream>

#include "calibration-core/src/constants/constants_text.h"
#include "calibration-core/src/serialization/polynomial_text.h"

namespace qorv {
namespace calibration {
namespace Transformation {

using Constants::AreEqualWithinTolerance;
using Constants::PrintReal;

CalibrationPolynomialSimple::CalibrationPolynomialSimple(const std::vector<double>& coefficients,
                                                         double parentMass, double argRangeMin,
                                                         double argRangeMax)
    : m_coefficients(coefficients),
      m_parentMass(parentMass),
      m_argRangeMin(argRangeMin),
      m_argRangeMax(argRangeMax) {}

ICloneablePtr CalibrationPolynomialSimple::Clone() const {
    // The copy gets a shared owner of its own, so shared_from_this on the clone leads to the clone
    // and not to the source.
    return std::make_shared<CalibrationPolynomialSimple>(*this);
}

bool CalibrationPolynomialSimple::IsEqual(ICalibrationPolynomialPtr other) const {
    // The cast asks for the interface, not for this class, so another implementation can still
    // compare equal. A null argument gives a null result and therefore false.
    const auto simple = std::dynamic_pointer_cast<ICalibrationPolynomialSimple>(other);
    if (!simple) {
        return false;
    }
    if (!AreEqualWithinTolerance(m_argRangeMin, simple->GetArgRangeMin()) ||
        !AreEqualWithinTolerance(m_argRangeMax, simple->GetArgRangeMax()) ||
        !AreEqualWithinTolerance(m_parentMass, simple->GetParentMass())) {
        return false;
    }
    // Exact comparison: a coefficient that is not a number makes the polynomials unequal.
    return simple->GetCoefficients() == m_coefficients;
}

std::string CalibrationPolynomialSimple::ToString() const {
    std::string text = "\t\t\tCalibrationPolynomialSimple[ \n\t\t\t\tcoefficients = (";
    // The comma follows each coefficient, the last one included: two values print as (a,b,) and an
    // empty list as ().
    for (const double coefficient : m_coefficients) {
        text += PrintReal(coefficient);
        text += ",";
    }
    text += ") \n\t\t\t\tparent mass = " + PrintReal(m_parentMass) + "\n\t\t\t\tArg range = [" +
            PrintReal(m_argRangeMin) + "," + PrintReal(m_argRangeMax) + "]\n\t\t\t]\n";
    return text;
}

void CalibrationPolynomialSimple::Serialize(std::string& text) const {
    // The writer takes the polynomial by shared pointer, as every other user of it does.
    const auto self = std::dynamic_pointer_cast<const ICalibrationPolynomialSimple>(shared_from_this());
    // The writer fills a local stream first, so if it throws, the caller's text is still
    // unchanged.
    std::ostringstream stream;
    SerializePolynomialSimple(self, stream);
    text += stream.str();
}

}  // namespace Transformation

ICalibrationPolynomialSimplePtr CreateCalibrationPolynomialSimple() {
    return std::make_shared<Transformation::CalibrationPolynomialSimple>();
}

ICalibrationPolynomialSimplePtr CreateCalibrationPolynomialSimple(const std::vector<double>& coefficients,
                                                                  double parentMass, double argRangeMin,
                                                                  double argRangeMax) {
    return std::make_shared<Transformation::CalibrationPolynomialSimple>(coefficients, parentMass,
                                                                         argRangeMin, argRangeMax);
}

}  // namespace calibration
}  // namespace qorv
