/*
 * Computes the temperature rescaling factor and converts the compensation data to and from text.
 * AppendCompensationText and ReadCompensationText must keep the same order of fields, since the
 * reader finds each value by position alone.
 */
#include "calibration-core/src/constants/temperature_compensation_text.h"

#include <cstddef>

#include "calibration-core/src/constants/constants_text.h"
#include "calibration-core/src/constants/vector_serialization.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_temperature_compensation.h"

namespace qorv {
namespace calibration {
namespace Constants {

bool IsCompensatedMode(int compensationMode) {
    return compensationMode == TEMPERATURE_COMPENSATION_SINGLE ||
           compensationMode == TEMPERATURE_COMPENSATION_MULTIPLE;
}

double TemperatureRescalingFactor(const std::vector<double>& measured, const std::vector<double>& reference,
                                  const std::vector<double>& factors) {
    double sum = 0.0;
    // The length of measured bounds the loop, and the other two vectors are indexed without a
    // check. Empty vectors give the factor 1.
    for (std::size_t i = 0; i < measured.size(); ++i) {
        sum += (reference[i] - measured[i]) * factors[i];
    }
    // The sum counts in parts per million. A reference of 27, a measured 25 and a factor of 10 add
    // 20, which gives 1.00002.
    return sum / 1000000.0 + 1.0;
}

void AppendCompensationText(std::string& text, int compensationMode, const std::vector<double>& measured,
                            const std::vector<double>& factors,
                            const ICalibrationConstantsFunctionalComputationQuadratic& coefficients) {
    AppendInteger(text, compensationMode);
    // ReadCompensationText reads this vector and discards it, but it must be present to keep the
    // later vectors in place.
    AppendVector(text, std::vector<double>(measured.size(), 0.0));
    AppendVector(text, measured);
    AppendVector(text, factors);
    // The coefficients come through the computation interface, so a class that derives one of them
    // writes the derived value here.
    AppendReal(text, coefficients.GetConstantCoefficient());
    AppendReal(text, coefficients.GetLinearCoefficient());
    AppendReal(text, coefficients.GetQuadraticCoefficient());
    AppendInteger(text, IsCompensatedMode(compensationMode) ? 1 : 0);
}

std::string ReadCompensationText(const std::string& text, const char* context, int& compensationMode,
                                 std::vector<double>& measured, std::vector<double>& factors) {
    ConstantsTextReader reader(text, context);
    compensationMode = reader.ReadInteger("the compensation mode");
    ReadVector(reader);  // the vector of zeros written before the temperatures
    measured = ReadVector(reader);
    factors = ReadVector(reader);
    return reader.RestOfLine();
}

std::string PrintValueList(const std::vector<double>& values) {
    std::string list;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The separator goes before each value but the first, so an empty vector gives an empty
        // string.
        if (i != 0) {
            list += ", ";
        }
        list += PrintReal(values[i]);
    }
    return list;
}

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
