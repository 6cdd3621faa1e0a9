#include "calibration-core/src/serialization/polynomial_text.h"

#include <stdexcept>
#include <string>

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

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
