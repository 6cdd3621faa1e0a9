#include "calibration-core/src/serialization/polynomial_text.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "calibration-core/src/constants/constants_text.h"
#include "calibration-core/src/constants/vector_serialization.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Transformation {

void SerializePolynomialSimple(ICalibrationPolynomialSimpleConstPtr polynomial, std::ostream& stream) {
    if (!polynomial) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            "qorv::calibration::Transformation::SerializePolynomialSimple: the polynomial is empty."));
    }
    stream << kCalibPolynomialHeader << ' ';
    SerializeVector(polynomial->GetCoefficients(), stream);
    // The three values in the C locale, whatever the stream's locale is.
    std::string values;
    Constants::AppendReal(values, polynomial->GetParentMass());
    Constants::AppendReal(values, polynomial->GetArgRangeMin());
    Constants::AppendReal(values, polynomial->GetArgRangeMax());
    stream << values;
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
