/*
 * Turns the SPC and OCP lists, the voltages and the two masses into polynomial coefficients, and
 * prints, compares and serializes the result. The constructor computes the coefficients once, and
 * GetCoefficients computes them again from the current values and stores them. ToString and
 * Serialize read the stored list without recomputing, so after a setter they show the earlier
 * coefficients until GetCoefficients runs.
 */
#include "calibration-core/src/transformation/psd/calibration_polynomial_psd_fast.h"

#include <cmath>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <utility>

#include "calibration-core/src/constants/constants_text.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Transformation {

namespace {

// The lists of the data text carry 16 significant digits, the scalars the usual 18.
constexpr int kListDigits = 16;

// The count goes before the values, so an empty list still leaves its tag and a count of 0 in the
// text.
void AppendList(std::string& text, const std::vector<double>& values) {
    text += "V1.0VectorDouble ";
    Constants::AppendInteger(text, static_cast<std::int64_t>(values.size()));
    for (const double value : values) {
        Constants::AppendReal(text, value, kListDigits);
    }
}

// "[" then each value followed by ",", in the printed form.
void AppendPrintedList(std::string& text, const std::vector<double>& values) {
    // The caller writes both brackets. The last value also gets its comma, and an empty list adds
    // nothing.
    for (const double value : values) {
        text += Constants::PrintReal(value);
        text += ",";
    }
}

}  // namespace

CalibrationPolynomialPSDFAST::CalibrationPolynomialPSDFAST(const std::vector<double>& spcCoefficients,
                                                           const std::vector<double>& ocpCoefficients,
                                                           double uRefFull, double uSegment,
                                                           double parentMass, double calibrationMass,
                                                           double minArg, double maxArg)
    : m_parentMass(parentMass),
      m_minArg(minArg),
      m_maxArg(maxArg),
      m_spcCoefficients(spcCoefficients),
      m_ocpCoefficients(ocpCoefficients),
      m_calibrationMass(calibrationMass),
      m_uRefFull(uRefFull),
      m_uSegment(uSegment) {
    // Done in the body because the calculation reads m_calibrationMass and m_uSegment, which are
    // declared, and so initialized, after m_coefficients.
    m_coefficients.Set(ComputePolynomialCoefficients());
}

ICloneablePtr CalibrationPolynomialPSDFAST::Clone() const {
    return std::make_shared<CalibrationPolynomialPSDFAST>(*this);
}

std::vector<double> CalibrationPolynomialPSDFAST::ComputePolynomialCoefficients() const {
    const std::size_t n = m_spcCoefficients.size();
    // Checked before the loops, which use one index for both lists. Two empty lists pass and give
    // an empty result.
    if (m_ocpCoefficients.size() != n) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            "CalibrationPolynomialPSDFAST::ComputePolynomialCoefficients: Number of SPC and OCP coefficients "
            "differ"));
    }
    double ocpSum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        // The exponent rises by one half per entry. With uSegment = 0.1 and OCP {1, 2} the base is
        // 100, the sum is 1 * 1 + 2 * 10 = 21, and V becomes 0.1 + 0.021 = 0.121. A negative
        // uSegment makes std::pow return NaN for odd i.
        ocpSum += m_ocpCoefficients[i] * std::pow(1000.0 * m_uSegment, 0.5 * static_cast<double>(i));
    }
    const double v = m_uSegment + 0.001 * ocpSum;
    const double massRatio = m_parentMass / m_calibrationMass;
    std::vector<double> result;
    result.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // For a parent mass of 400 and a calibration mass of 100 the ratio is 4, so the factors
        // for i = 0, 1, 2, 3 are 4, 2, 1 and 0.5.
        result.push_back(std::pow(massRatio, 1.0 - 0.5 * static_cast<double>(i)) * m_spcCoefficients[i] * v);
    }
    return result;
}

std::vector<double> CalibrationPolynomialPSDFAST::GetCoefficients() const {
    std::vector<double> coefficients = ComputePolynomialCoefficients();
    m_coefficients.Set(coefficients);
    return coefficients;
}

bool CalibrationPolynomialPSDFAST::IsEqual(ICalibrationPolynomialPtr other) const {
    // An empty pointer also fails the cast, so comparing with nothing gives false.
    const auto fast = std::dynamic_pointer_cast<ICalibrationPolynomialPSDFAST>(other);
    if (!fast) {
        return false;
    }
    // The other's coefficients first: computing them refreshes its stored ones, which are this
    // polynomial's own when it is compared with itself.
    const std::vector<double> otherCoefficients = fast->GetCoefficients();
    // The calibration mass has no comparison of its own below; it counts only through its effect
    // on the coefficients.
    const std::vector<double> ownCoefficients = m_coefficients.Get();
    // Exact comparisons: the PSD data are compared as stored, without a tolerance.
    return m_parentMass == fast->GetParentMass() && m_minArg == fast->GetArgRangeMin() &&
           m_maxArg == fast->GetArgRangeMax() && m_uRefFull == fast->GetURefFull() &&
           m_uSegment == fast->GetUSegment() && GetPSDMode() == fast->GetPSDMode() &&
           ownCoefficients == otherCoefficients && m_spcCoefficients == fast->GetSPCCoefficients() &&
           m_ocpCoefficients == fast->GetOCPCoefficients();
}

std::string CalibrationPolynomialPSDFAST::ToString() const {
    using Constants::PrintReal;
    std::string text = "CalibrationPolynomialPSDFAST[ \n";
    text += "\t\tPolynomial coefficients[";
    AppendPrintedList(text, m_coefficients.Get());
    text += "]\n\t\tSPC coefficients[";
    AppendPrintedList(text, m_spcCoefficients);
    text += "] \n\t\tOCP coefficients[";
    AppendPrintedList(text, m_ocpCoefficients);
    text += "] \n\t\tCalibration mass = " + PrintReal(m_calibrationMass) +
            ", parent mass = " + PrintReal(m_parentMass) + "\n";
    text += "\t\tURefFull = " + PrintReal(m_uRefFull) + ", USegment = " + PrintReal(m_uSegment) + "\n";
    text += "\t\tminArg = " + PrintReal(m_minArg) + ", maxArg = " + PrintReal(m_maxArg) + "\n";
    text += "\t]\n";
    return text;
}

void CalibrationPolynomialPSDFAST::Serialize(std::string& text) const {
    std::string data;
    // The order of these six values is part of the text format, since they are written without
    // names.
    for (const double value : {m_uRefFull, m_uSegment, m_parentMass, m_calibrationMass, m_minArg, m_maxArg}) {
        Constants::AppendReal(data, value);
    }
    AppendList(data, m_coefficients.Get());
    // Keeps the place of a list that has no values here, so the SPC and OCP lists stay third and
    // fourth.
    AppendList(data, {});
    AppendList(data, m_spcCoefficients);
    AppendList(data, m_ocpCoefficients);
    text += data;
}

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
