/*
 * Keeps the coefficients found for the calibration parent mass apart from those rescaled for
 * another parent mass. The setters supply the Vorm coefficients and both masses,
 * PrepareForParentMass derives the prepared coefficients from them, and GetCoefficients returns
 * the result. No setter triggers that step, so it has to be called again after a mass or the Vorm
 * coefficients change. Comparison looks at the inputs, while printing shows both lists.
 */
#include "calibration-core/src/transformation/calibration_polynomial_vorm1.h"

#include <cmath>
#include <memory>

#include "calibration-core/src/constants/constants_text.h"

namespace qorv {
namespace calibration {
namespace Transformation {

using Constants::AreEqualWithinTolerance;
using Constants::FormatInteger;
using Constants::PrintReal;

namespace {

/// Masses at or below this are taken as unset.
constexpr double kSmallestMass = 1e-12;

std::string PrintList(const std::vector<double>& values) {
    std::string text;
    for (const double value : values) {
        text += PrintReal(value);
        text += ",";
    }
    return text;
}

}  // namespace

// The list is written by hand, so a new field must be added here or clones get its default value.
// The virtual bases are named because the most derived class initialises them, and one left out
// would be default-constructed instead of copied.
CalibrationPolynomialVorm1::CalibrationPolynomialVorm1(const CalibrationPolynomialVorm1& other)
    : ICloneable(other),
      ICalibrationPolynomial(other),
      ICalibrationPolynomialSimple(other),
      ICalibrationPolynomialVorm(other),
      ICalibrationPolynomialVorm1(other),
      ICalibrationSerializationConstants(other),
      ICalibrationDeserializationConstants(other),
      m_vormCoefficients(other.m_vormCoefficients),
      m_calibrationParentMass(other.m_calibrationParentMass),
      m_calibTimeRangeMin(other.m_calibTimeRangeMin),
      m_calibTimeRangeMax(other.m_calibTimeRangeMax),
      m_indexRangeMin(other.m_indexRangeMin),
      m_indexRangeMax(other.m_indexRangeMax),
      m_ignoreIndexBounds(other.m_ignoreIndexBounds),
      m_correctionTime(other.m_correctionTime),
      m_vormTime(other.m_vormTime),
      m_parentMass(other.m_parentMass) {}

ICloneablePtr CalibrationPolynomialVorm1::Clone() const {
    // The clone reports a coefficient count of 0 until PrepareForParentMass or SetCoefficients is
    // called on it, even if the source was prepared.
    return std::make_shared<CalibrationPolynomialVorm1>(*this);
}

bool CalibrationPolynomialVorm1::IsEqual(ICalibrationPolynomialPtr other) const {
    const auto vorm1 = std::dynamic_pointer_cast<ICalibrationPolynomialVorm1>(other);
    if (!vorm1) {
        return false;
    }
    // Vector comparison needs the same length and exactly equal elements, so a NaN among the
    // coefficients makes even identical copies unequal.
    if (vorm1->GetVormCoefficients() != m_vormCoefficients) {
        return false;
    }
    return AreEqualWithinTolerance(m_calibrationParentMass, vorm1->GetCalibrationParentMass()) &&
           AreEqualWithinTolerance(m_correctionTime, vorm1->GetCorrectionTime()) &&
           AreEqualWithinTolerance(m_vormTime, vorm1->GetVormTime()) &&
           m_indexRangeMin == vorm1->GetIndexRangeMin() && m_indexRangeMax == vorm1->GetIndexRangeMax() &&
           AreEqualWithinTolerance(m_calibTimeRangeMin, vorm1->GetCalibTimeRangeMin()) &&
           AreEqualWithinTolerance(m_calibTimeRangeMax, vorm1->GetCalibTimeRangeMax()) &&
           m_ignoreIndexBounds == vorm1->GetIgnoreIndexBounds() &&
           AreEqualWithinTolerance(GetParentMass(), vorm1->GetParentMass()) &&
           AreEqualWithinTolerance(GetArgRangeMin(), vorm1->GetArgRangeMin()) &&
           AreEqualWithinTolerance(GetArgRangeMax(), vorm1->GetArgRangeMax());
}

std::string CalibrationPolynomialVorm1::ToString() const {
    return "CalibrationPolynomialVorm1[ \n\t\tPolynomial coefficients[" + PrintList(m_coefficients) +
           "]\n\t\tVORM coefficients[" + PrintList(m_vormCoefficients) +
           "] \n\t\tCalibration parent mass = " + PrintReal(m_calibrationParentMass) +
           ", calib time range = [" + PrintReal(m_calibTimeRangeMin) + "," + PrintReal(m_calibTimeRangeMax) +
           "]\n\t\tidx range = [" + FormatInteger(m_indexRangeMin) + "," + FormatInteger(m_indexRangeMax) +
           "] ignore? " + (m_ignoreIndexBounds ? "yes" : "no") +
           "\n\t\tparent mass = " + PrintReal(m_parentMass) +
           ", correction time  = " + PrintReal(m_correctionTime) + ", vorm time = " + PrintReal(m_vormTime) +
           "\n\t]\n";
}

void CalibrationPolynomialVorm1::PrepareForParentMass() {
    const double parentMass = m_parentMass;
    const double calibrationMass = m_calibrationParentMass;
    // Zero, the default of both masses, and negative values end here, before the divisions below.
    // Coefficients prepared for an earlier mass then stay in place.
    if (parentMass <= kSmallestMass || calibrationMass <= kSmallestMass) {
        return;
    }
    m_coefficients.resize(m_vormCoefficients.size());
    // Two square roots give the fourth root. The ratio is the inverse of the one in the starting
    // factor, so each higher power of time takes away a quarter of the exponent. With parent mass
    // 1600 and calibration mass 100, timeScale is 0.5 and the factor runs 16, 8, 4, 2, 1 for i = 0
    // to 4.
    const double timeScale = std::sqrt(std::sqrt(std::fabs(calibrationMass / parentMass)));
    double factor = std::fabs(parentMass / calibrationMass);
    for (std::size_t i = 0; i < m_vormCoefficients.size(); ++i) {
        m_coefficients[i] = m_vormCoefficients[i] * factor;
        factor *= timeScale;
    }
}

std::uint32_t CalibrationPolynomialVorm1::GetCoefficientCount() const {
    // Counts the prepared coefficients, not the Vorm ones, so it is 0 on a new object however many
    // Vorm coefficients have been set.
    return static_cast<std::uint32_t>(m_coefficients.size());
}

void CalibrationPolynomialVorm1::Serialize(std::string& /*text*/) const {}

std::string CalibrationPolynomialVorm1::Deserialize(std::string text) { return text; }

}  // namespace Transformation

ICalibrationPolynomialVorm1Ptr CreateCalibrationPolynomialVorm1() {
    return std::make_shared<Transformation::CalibrationPolynomialVorm1>();
}

}  // namespace calibration
}  // namespace qorv
