/*
 * Lets calling code obtain constants while depending on interface headers alone, because no
 * concrete class is named in these declarations. Overloads of one name differ in argument count,
 * and that count decides how much the caller fixes at creation and how much is left to the class
 * defaults. The parameterless forms suit objects whose values are filled in afterwards. A new
 * constants class needs a declaration here and a matching definition that includes its concrete
 * header.
 */
#pragma once
// Creation functions of the constants classes: each builds one object and returns it through its
// family interface, as the only owner.

#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_ftms04.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_ftms1356.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_linear.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_ondrexa.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_temperature_compensation.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_tof1.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_tof2.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical_ftms.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical_linear.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical_ondrexa.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical_tof.h"

namespace qorv {
namespace calibration {
namespace Constants {

/// TOF1 functional constants with calibration mode -1.
ICalibrationConstantsFunctionalTOF1Ptr CreateCalibrationConstantsFunctionalTOF1(double c0, double c1,
                                                                                double c2);
// Takes the calibration mode from the caller instead of using -1. For example, (0.0, 1.0, 0.0, 3)
// selects this overload, while the same call without the 3 selects the one above.
ICalibrationConstantsFunctionalTOF1Ptr CreateCalibrationConstantsFunctionalTOF1(double c0, double c1,
                                                                                double c2, int calibMode);
// Uses the default coefficients of the class.
ICalibrationConstantsFunctionalTOF1Ptr CreateCalibrationConstantsFunctionalTOF1();

// The two doubles are told apart by position only: timeDelay, then timeBase.
ICalibrationConstantsPhysicalTOFPtr CreateCalibrationConstantsPhysicalTOF(double timeDelay, double timeBase);
ICalibrationConstantsPhysicalTOFPtr CreateCalibrationConstantsPhysicalTOF();

// Gives c0 = 0, c1 = 1 and mode -1, so raw values map to themselves until the coefficients are
// changed.
ICalibrationConstantsFunctionalLinearPtr CreateCalibrationConstantsFunctionalLinear();
ICalibrationConstantsPhysicalLinearPtr CreateCalibrationConstantsPhysicalLinear();

// The coefficients go in ascending order, constant, linear, quadratic. There is no mode parameter,
// so a particular mode has to be set on the returned object.
ICalibrationConstantsFunctionalOndrexaPtr CreateCalibrationConstantsFunctionalOndrexa(double c0, double c1,
                                                                                      double c2);
ICalibrationConstantsFunctionalOndrexaPtr CreateCalibrationConstantsFunctionalOndrexa();

// Both values are doubles and are identified by position only, the starting raw mass before the
// number of measurements per raw mass.
ICalibrationConstantsPhysicalOndrexaPtr CreateCalibrationConstantsPhysicalOndrexa(
    double beginRawMass, double measurementsPerRawMass);
ICalibrationConstantsPhysicalOndrexaPtr CreateCalibrationConstantsPhysicalOndrexa();

/// TOF2 functional constants with calibration mode -1.
ICalibrationConstantsFunctionalTOF2Ptr CreateCalibrationConstantsFunctionalTOF2(double c0, double c1,
                                                                                double c2, double c3,
                                                                                double c4);
// Uses the default coefficients of the class, where the overload above needs all five.
ICalibrationConstantsFunctionalTOF2Ptr CreateCalibrationConstantsFunctionalTOF2();

// Has no mode parameter, unlike the FTMS1356 function that takes values.
ICalibrationConstantsFunctionalFTMS04Ptr CreateCalibrationConstantsFunctionalFTMS04(double beta,
                                                                                    double freqHigh);
ICalibrationConstantsFunctionalFTMS04Ptr CreateCalibrationConstantsFunctionalFTMS04();

/// Raises the constructor's std::invalid_argument for a mode other than 1, 3, 5 or 6.
ICalibrationConstantsFunctionalFTMS1356Ptr CreateCalibrationConstantsFunctionalFTMS1356(double alpha,
                                                                                        double beta,
                                                                                        double freqHigh,
                                                                                        int calibMode);
// Needs no mode from the caller, so the restriction on calibMode stated above does not concern the
// call itself.
ICalibrationConstantsFunctionalFTMS1356Ptr CreateCalibrationConstantsFunctionalFTMS1356();

// The only creation function for this family; it accepts no initial values.
ICalibrationConstantsPhysicalFTMSPtr CreateCalibrationConstantsPhysicalFTMS();

// The order is coefficients, temperatures, correction factors, compensation mode. Both vectors
// have the same type, so the compiler does not notice if they are exchanged. The mode comes last
// in every overload that takes one, which keeps calls with and without correction factors alike.
ICalibrationConstantsFunctionalTemperatureCompensationPtr
CreateCalibrationConstantsFunctionalTOF1TemperatureCompensation(double c0, double c1, double c2,
                                                                const std::vector<double>& temperatures,
                                                                const std::vector<double>& correctionFactors,
                                                                int compensationMode);
/// No correction factors.
ICalibrationConstantsFunctionalTemperatureCompensationPtr
CreateCalibrationConstantsFunctionalTOF1TemperatureCompensation(double c0, double c1, double c2,
                                                                const std::vector<double>& temperatures,
                                                                int compensationMode);

// Takes c3 and c4 in addition to the TOF1 arguments, so the vectors start at the sixth position
// instead of the fourth. The result has the same interface type as TOF1 compensation, which lets
// calling code handle both alike.
ICalibrationConstantsFunctionalTemperatureCompensationPtr
CreateCalibrationConstantsFunctionalTOF2TemperatureCompensation(double c0, double c1, double c2, double c3,
                                                                double c4,
                                                                const std::vector<double>& temperatures,
                                                                const std::vector<double>& correctionFactors,
                                                                int compensationMode);
/// No correction factors.
ICalibrationConstantsFunctionalTemperatureCompensationPtr
CreateCalibrationConstantsFunctionalTOF2TemperatureCompensation(double c0, double c1, double c2, double c3,
                                                                double c4,
                                                                const std::vector<double>& temperatures,
                                                                int compensationMode);
/// TOF2 defaults, no temperatures, compensation mode 2.
ICalibrationConstantsFunctionalTemperatureCompensationPtr
CreateCalibrationConstantsFunctionalTOF2TemperatureCompensation();

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
