/*
 * Builds the constants objects by passing the arguments unchanged to a constructor of the concrete
 * class and converting the resulting shared pointer to the interface type the caller asked for.
 * The concrete headers are included here, so code that only creates constants through these
 * functions does not need them. No function checks, reorders or adjusts a value: defaults, mode
 * checks and exceptions come from the constructors. Each call makes a new object, so two calls
 * with equal arguments give two independent ones.
 */
#include "calibration-core/src/constants/calibration_constants_creation.h"

#include <memory>

#include "calibration-core/src/constants/calibration_constants_functional_linear.h"
#include "calibration-core/src/constants/calibration_constants_functional_ondrexa.h"
#include "calibration-core/src/constants/calibration_constants_physical_linear.h"
#include "calibration-core/src/constants/calibration_constants_physical_ondrexa.h"
#include "calibration-core/src/constants/ftms/calibration_constants_functional_ftms04.h"
#include "calibration-core/src/constants/ftms/calibration_constants_functional_ftms1356.h"
#include "calibration-core/src/constants/ftms/calibration_constants_physical_ftms.h"
#include "calibration-core/src/constants/tof/calibration_constants_functional_tof1.h"
#include "calibration-core/src/constants/tof/calibration_constants_functional_tof1_temperature_compensation.h"
#include "calibration-core/src/constants/tof/calibration_constants_physical_tof.h"
#include "calibration-core/src/constants/tof2/calibration_constants_functional_tof2.h"
#include "calibration-core/src/constants/tof2/calibration_constants_functional_tof2_temperature_compensation.h"

namespace qorv {
namespace calibration {
namespace Constants {

// No mode is passed on, so the three-argument constructor decides it. Use the overload with
// calibMode when the mode must be chosen at creation.
ICalibrationConstantsFunctionalTOF1Ptr CreateCalibrationConstantsFunctionalTOF1(double c0, double c1,
                                                                                double c2) {
    return std::make_shared<CalibrationConstantsFunctionalTOF1>(c0, c1, c2);
}

// The fourth argument selects this overload and is an int, unlike the three before it. A double
// given there still compiles and is truncated: 2.7 arrives as mode 2.
ICalibrationConstantsFunctionalTOF1Ptr CreateCalibrationConstantsFunctionalTOF1(double c0, double c1,
                                                                                double c2, int calibMode) {
    return std::make_shared<CalibrationConstantsFunctionalTOF1>(c0, c1, c2, calibMode);
}

// Leaves the coefficients as well as the mode to the default constructor.
ICalibrationConstantsFunctionalTOF1Ptr CreateCalibrationConstantsFunctionalTOF1() {
    return std::make_shared<CalibrationConstantsFunctionalTOF1>();
}

// Both parameters are doubles, so exchanged arguments compile without an error. The order here
// must stay the same as in the constructor, delay first and base second.
ICalibrationConstantsPhysicalTOFPtr CreateCalibrationConstantsPhysicalTOF(double timeDelay, double timeBase) {
    return std::make_shared<CalibrationConstantsPhysicalTOF>(timeDelay, timeBase);
}

ICalibrationConstantsPhysicalTOFPtr CreateCalibrationConstantsPhysicalTOF() {
    return std::make_shared<CalibrationConstantsPhysicalTOF>();
}

// Starts from the identity, c0 = 0 and c1 = 1. The class also has a constructor taking c0 and c1,
// but no function here calls it, so other coefficients have to be set on the returned object.
ICalibrationConstantsFunctionalLinearPtr CreateCalibrationConstantsFunctionalLinear() {
    return std::make_shared<CalibrationConstantsFunctionalLinear>();
}

ICalibrationConstantsPhysicalLinearPtr CreateCalibrationConstantsPhysicalLinear() {
    return std::make_shared<CalibrationConstantsPhysicalLinear>();
}

// Forwards three coefficients and no mode. A caller that has only c0 and c1 passes 0.0 as c2,
// which gives the same coefficients as the two-argument constructor of the class.
ICalibrationConstantsFunctionalOndrexaPtr CreateCalibrationConstantsFunctionalOndrexa(double c0, double c1,
                                                                                      double c2) {
    return std::make_shared<CalibrationConstantsFunctionalOndrexa>(c0, c1, c2);
}

ICalibrationConstantsFunctionalOndrexaPtr CreateCalibrationConstantsFunctionalOndrexa() {
    return std::make_shared<CalibrationConstantsFunctionalOndrexa>();
}

// The return conversion needs the concrete class to derive from the returned interface. If that
// inheritance is changed, this line stops compiling rather than failing at run time.
ICalibrationConstantsPhysicalOndrexaPtr CreateCalibrationConstantsPhysicalOndrexa(
    double beginRawMass, double measurementsPerRawMass) {
    return std::make_shared<CalibrationConstantsPhysicalOndrexa>(beginRawMass, measurementsPerRawMass);
}

ICalibrationConstantsPhysicalOndrexaPtr CreateCalibrationConstantsPhysicalOndrexa() {
    return std::make_shared<CalibrationConstantsPhysicalOndrexa>();
}

// Five doubles and no mode, where the TOF1 counterpart takes three and can also take a mode as a
// fourth argument.
ICalibrationConstantsFunctionalTOF2Ptr CreateCalibrationConstantsFunctionalTOF2(double c0, double c1,
                                                                                double c2, double c3,
                                                                                double c4) {
    return std::make_shared<CalibrationConstantsFunctionalTOF2>(c0, c1, c2, c3, c4);
}

ICalibrationConstantsFunctionalTOF2Ptr CreateCalibrationConstantsFunctionalTOF2() {
    return std::make_shared<CalibrationConstantsFunctionalTOF2>();
}

// Takes beta first and freqHigh second. There is no alpha here, so an argument list written for
// FTMS1356 does not fit.
ICalibrationConstantsFunctionalFTMS04Ptr CreateCalibrationConstantsFunctionalFTMS04(double beta,
                                                                                    double freqHigh) {
    return std::make_shared<CalibrationConstantsFunctionalFTMS04>(beta, freqHigh);
}

ICalibrationConstantsFunctionalFTMS04Ptr CreateCalibrationConstantsFunctionalFTMS04() {
    return std::make_shared<CalibrationConstantsFunctionalFTMS04>();
}

// The constructor can reject calibMode by throwing. The exception passes through to the caller, no
// pointer is returned, and make_shared releases the storage it had allocated.
ICalibrationConstantsFunctionalFTMS1356Ptr CreateCalibrationConstantsFunctionalFTMS1356(double alpha,
                                                                                        double beta,
                                                                                        double freqHigh,
                                                                                        int calibMode) {
    return std::make_shared<CalibrationConstantsFunctionalFTMS1356>(alpha, beta, freqHigh, calibMode);
}

ICalibrationConstantsFunctionalFTMS1356Ptr CreateCalibrationConstantsFunctionalFTMS1356() {
    return std::make_shared<CalibrationConstantsFunctionalFTMS1356>();
}

// The physical FTMS constants have only this form, without initial values.
ICalibrationConstantsPhysicalFTMSPtr CreateCalibrationConstantsPhysicalFTMS() {
    return std::make_shared<CalibrationConstantsPhysicalFTMS>();
}

// Returns the temperature compensation interface, not the TOF1 one. The TOF2 functions below
// return the same type, so the function name alone decides which concrete class is built.
ICalibrationConstantsFunctionalTemperatureCompensationPtr
CreateCalibrationConstantsFunctionalTOF1TemperatureCompensation(double c0, double c1, double c2,
                                                                const std::vector<double>& temperatures,
                                                                const std::vector<double>& correctionFactors,
                                                                int compensationMode) {
    return std::make_shared<CalibrationConstantsFunctionalTOF1TemperatureCompensation>(
        c0, c1, c2, temperatures, correctionFactors, compensationMode);
}

// Chosen by argument count: five arguments here against six with correction factors. The vector is
// left out of the constructor call altogether instead of being passed empty, so the constructor
// decides what its absence means.
ICalibrationConstantsFunctionalTemperatureCompensationPtr
CreateCalibrationConstantsFunctionalTOF1TemperatureCompensation(double c0, double c1, double c2,
                                                                const std::vector<double>& temperatures,
                                                                int compensationMode) {
    return std::make_shared<CalibrationConstantsFunctionalTOF1TemperatureCompensation>(
        c0, c1, c2, temperatures, compensationMode);
}

// Same pattern as for TOF1 with two more coefficients, so eight arguments here and seven in the
// overload without correction factors. The two vectors have the same type, and exchanging them
// would compile: temperatures come first.
ICalibrationConstantsFunctionalTemperatureCompensationPtr
CreateCalibrationConstantsFunctionalTOF2TemperatureCompensation(double c0, double c1, double c2, double c3,
                                                                double c4,
                                                                const std::vector<double>& temperatures,
                                                                const std::vector<double>& correctionFactors,
                                                                int compensationMode) {
    return std::make_shared<CalibrationConstantsFunctionalTOF2TemperatureCompensation>(
        c0, c1, c2, c3, c4, temperatures, correctionFactors, compensationMode);
}

ICalibrationConstantsFunctionalTemperatureCompensationPtr
CreateCalibrationConstantsFunctionalTOF2TemperatureCompensation(double c0, double c1, double c2, double c3,
                                                                double c4,
                                                                const std::vector<double>& temperatures,
                                                                int compensationMode) {
    return std::make_shared<CalibrationConstantsFunctionalTOF2TemperatureCompensation>(
        c0, c1, c2, c3, c4, temperatures, compensationMode);
}

// Among the compensation classes only TOF2 has a parameterless creation function here. A caller
// that needs TOF1 compensation must supply coefficients, temperatures and a mode.
ICalibrationConstantsFunctionalTemperatureCompensationPtr
CreateCalibrationConstantsFunctionalTOF2TemperatureCompensation() {
    return std::make_shared<CalibrationConstantsFunctionalTOF2TemperatureCompensation>();
}

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
