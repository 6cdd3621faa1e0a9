#include "calibration-core/src/serialization/polynomial_text.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "calibration-core/src/constants/constants_text.h"
#include "calibration-core/src/constants/vector_serialization.h"
#include "calibration-core/src/serialization/calibration_text_tokens.h"
#include "calibration-core/src/transformation/calibration_polynomial_simple.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Transformation {

void SerializePolynomialSimple(ICalibrationPolynomialSimpleConstPtr polynomial, std::ostream& stream) {
    if (!polynomial) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            "qorv::calibration::Transformation::SerializePolynomialSimple: the polynomial is empty."));
    }
    std::string text;
    AppendPolynomialSimple(text, *polynomial);
    stream << text;
}

void AppendPolynomialSimple(std::string& text, const ICalibrationPolynomialSimple& polynomial) {
    // Every number in the C locale with 18 significant digits, so that the text reads back exactly.
    text += kCalibPolynomialHeader;
    text += ' ';
    Constants::AppendVector(text, polynomial.GetCoefficients());
    Constants::AppendReal(text, polynomial.GetParentMass());
    Constants::AppendReal(text, polynomial.GetArgRangeMin());
    Constants::AppendReal(text, polynomial.GetArgRangeMax());
}

ICalibrationPolynomialSimplePtr DeserializePolynomialSimple(std::istringstream& in) {
    CalibrationTextTokens tokens(in, "DeserializePolynomialSimple");
    // One message for the whole text, its version token included.
    static const std::string kInvalid =
        "DeserializePolynomialSimple: Invalid polynomial string:  was data written with a newer software?";
    tokens.SetFailureMessage(kInvalid, CalibrationTextTokens::FailureKind::InvalidArgument);
    if (tokens.ReadToken() != kCalibPolynomialHeader) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(kInvalid));
    }
    const std::vector<double> coefficients = tokens.ReadVector("the coefficients");
    const double parentMass = tokens.ReadReal("the parent mass");
    const double argRangeMin = tokens.ReadReal("the lower end of the argument range");
    const double argRangeMax = tokens.ReadReal("the upper end of the argument range");
    return CreateCalibrationPolynomialSimple(coefficients, parentMass, argRangeMin, argRangeMax);
}

void AppendHPCSection(std::string& text, const ICalibrationPolynomialHPC& polynomial, bool use) {
    const std::vector<double> coefficients = polynomial.GetCoefficients();
    // The order is the coefficient count minus one, as an unsigned 32-bit number (4294967295 for
    // none). A reader takes order 0 for "no correction", so a single coefficient is written as order
    // 1: the reader builds the polynomial from the vector, not from the order.
    const auto count = static_cast<std::uint32_t>(coefficients.size());
    text += " V1.0CHPCData  Order ";
    text += Constants::FormatInteger(count == 1u ? 1u : count - 1u);
    text += " vCoeff ";
    Constants::AppendVector(text, coefficients);
    text += " c2 ";
    text += Constants::FormatReal(polynomial.GetC2(), Constants::kSerializedDigits);
    text += " c0 ";
    text += Constants::FormatReal(polynomial.GetC0(), Constants::kSerializedDigits);
    text += " minMass ";
    text += Constants::FormatReal(polynomial.GetMinMass(), Constants::kSerializedDigits);
    text += " maxMass ";
    text += Constants::FormatReal(polynomial.GetMaxMass(), Constants::kSerializedDigits);
    text += " bUse ";
    text += use ? "1" : "0";
    text += " endCHPCData ";
}

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
