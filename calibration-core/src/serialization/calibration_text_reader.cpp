/*
 * Builds a complete calibration from its text. DeserializeCalibrationText reads the general
 * fields, then the HPC block of a version 3 text, then lets DeserializeFromString pick the family
 * reader by strategy. All of them consume one shared stream, so the order of the calls is the
 * order of the text and cannot be changed. The layers are put together the other way round: the
 * family transformator first, then the HPC layer, and the bounds checker outermost.
 */
#include "calibration-core/src/serialization/calibration_text_reader.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "calibration-core/src/constants/constants_text.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/calibration_strategy.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_hpc.h"
#include "calibration-core/src/serialization/calibration_text_family_readers.h"
#include "calibration-core/src/serialization/calibration_text_tokens.h"
#include "calibration-core/src/serialization/decorator_text_readers.h"
#include "calibration-core/src/transformation/boundscheckers/calibration_transformator_bounds_checkers.h"
#include "calibration-core/src/transformation/hpc/calibration_polynomial_hpc.h"
#include "calibration-core/src/transformation/hpc/calibration_transformator_hpc.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Transformation {

namespace {

constexpr const char* kReaderContext =
    "qorv::calibration::Transformation::CalibrationTransformatorFactorySerialization::DeserializeFromString";
constexpr const char* kHpcContext =
    "qorv::calibration::CalibrationTransformatorFactorySerialization::DeserializeFromStringHPC";

}  // namespace

// The match is exact. The number returned decides which fields the caller reads: offset and bounds
// from 2 on, the HPC block for 3 alone, so a new version has to be checked against both tests.
int GetStringVersionNumberOfStringPrefix(const std::string& token) {
    if (token == "V1.0CCalibrator") {
        return 1;
    }
    if (token == "V2.0CCalibrator") {
        return 2;
    }
    if (token == "V3.0CCalibrator") {
        return 3;
    }
    QORV_THROW_WITH_TRACE(
        std::runtime_error("qorv::calibration::Transformation::CalibrationTransformatorFactorySerialization::"
                           "GetStringVersionNumberOfStringPrefix: Version id not supported."));
}

ICalibrationTransformatorPtr DeserializeCalibrationText(const std::string& text,
                                                        const ICalibrationTransformatorFactory& factory) {
    std::istringstream in = OpenCalibrationText(text);
    // The HPC and family readers set up token readers of their own on the same stream and go on
    // where this one stopped.
    CalibrationTextTokens tokens(in, kReaderContext);
    const int version = GetStringVersionNumberOfStringPrefix(tokens.ReadToken());
    // Not checked here; an unsupported value is refused in DeserializeFromString, after the fields
    // in between have been read.
    const std::int32_t strategy = tokens.ReadInt("the calibration strategy");
    const std::int32_t kind = tokens.ReadInt("the calibration kind");
    // The kind is only validated; nothing below depends on which of the three values it has.
    if (kind != 1 && kind != 100 && kind != 109) {
        QORV_THROW_WITH_TRACE(
            std::runtime_error(std::string(kReaderContext) + ": Error in serialization string."));
    }

    // Version 1 has neither index offset nor bounds: the offset becomes 0.
    std::int32_t indexOffset = 0;
    // Stays null when no bounds are wanted. The checker is configured before there is a
    // calibration to wrap, because its values come earlier in the text.
    std::shared_ptr<CalibrationTransformatorIndexBoundsChecker> boundsChecker;
    if (version >= 2) {
        indexOffset = tokens.ReadInt("the index offset");
        // Flag and both bounds are read whatever the flag says; leaving them in the stream would
        // make them the start of the next section. Example: "5 1 0 1000" gives offset 5 and bounds
        // 0 to 1000, while "5 0 0 1000" gives offset 5 and no checker.
        const std::int32_t boundsFlag = tokens.ReadInt("the index bounds flag");
        const std::int32_t lower = tokens.ReadInt("the lower index bound");
        const std::int32_t upper = tokens.ReadInt("the upper index bound");
        // Only a flag of exactly 1 asks for bounds.
        if (boundsFlag == 1) {
            boundsChecker = std::make_shared<CalibrationTransformatorIndexBoundsChecker>();
            boundsChecker->SetLowerBound(static_cast<double>(lower));
            boundsChecker->SetUpperBound(static_cast<double>(upper));
        }
    }

    // Null means no HPC layer: for versions 1 and 2, and for a version 3 block of order 0.
    ICalibrationPolynomialHPCPtr hpcPolynomial;
    bool hpcUse = false;
    if (version == 3) {
        // The block stands ahead of the family section, so it has to be read now, although the
        // layer can only be built once the family transformator exists.
        hpcPolynomial = DeserializeFromStringHPC(in, hpcUse);
    }

    ICalibrationTransformatorPtr calibration = DeserializeFromString(in, strategy, factory);
    if (!calibration) {
        QORV_THROW_WITH_TRACE(
            std::runtime_error(std::string(kReaderContext) + ": the family section built no transformator."));
    }
    if (hpcPolynomial) {
        const auto hpc = std::dynamic_pointer_cast<ICalibrationTransformatorHPC>(
            CreateCalibrationTransformatorHPC(calibration, hpcPolynomial));
        if (!hpc) {
            QORV_THROW_WITH_TRACE(
                std::runtime_error("qorv::calibration::CalibrationTransformatorFactorySerialization::"
                                   "DeserializeFromString: failed "
                                   "to create hpcTransformator"));
        }
        // A use flag of false does not drop the layer; the polynomial stays in the calibration and
        // only the flag is off.
        hpc->SetUse(hpcUse);
        calibration = hpc;
    }
    // Set on the outermost layer so far, which is the HPC layer if there is one and the family
    // transformator otherwise, and before the bounds checker goes around it.
    calibration->SetIndexOffset(static_cast<double>(indexOffset));
    if (boundsChecker) {
        boundsChecker->SetDecoratedTransformator(calibration);
        calibration = boundsChecker;
    }
    return calibration;
}

// The stream must stand on the family prefix. The family readers check that prefix again, so a
// strategy that does not fit the text is refused: Strategy::Linear on a TOF section fails at its
// first token.
ICalibrationTransformatorPtr DeserializeFromString(std::istringstream& in, int strategy,
                                                   const ICalibrationTransformatorFactory& factory) {
    switch (strategy) {
        case Strategy::TOF:
            return DeserializeFromStringTOF(in, factory);
        case Strategy::Ondrexa:
            return DeserializeFromStringOndrexa(in, factory);
        case Strategy::FTMS:
            return DeserializeFromStringFTMS(in, factory);
        case Strategy::Linear:
            return DeserializeFromStringLinear(in, factory);
        case Strategy::PSD:
            return DeserializeFromStringPSD(in, factory);
        case Strategy::Vorm:
            return DeserializeFromStringVorm(in, factory);
        case Strategy::Vorm2:
            return DeserializeFromStringVorm2(in, factory);
        case Strategy::TOF2:
            return DeserializeFromStringTOF2(in, factory);
        case Strategy::TOF2TemperatureCompensation:
            return DeserializeFromStringTOF2TempComp(in, factory);
        default:
            // 5, 8, 9 (TOF with temperature compensation), 11 and anything else have no reader.
            QORV_THROW_WITH_TRACE(
                std::runtime_error("Calibration deserialization failed: unknown calibration strategy: " +
                                   Constants::FormatInteger(strategy)));
    }
}

// Gives its result in two parts, the polynomial and `use`. A caller must test the pointer first,
// since a block of order 0 returns null and may still set `use` to true.
ICalibrationPolynomialHPCPtr DeserializeFromStringHPC(std::istringstream& in, bool& use) {
    CalibrationTextTokens tokens(in, kHpcContext);
    const std::string version = tokens.ReadToken();
    if (version != "V1.0CHPCData") {
        use = false;
        QORV_THROW_WITH_TRACE(std::runtime_error(
            std::string(kHpcContext) +
            ": Hpc Deserialization failed: wrong version number. Should be 'V1.0CHPCData', but is " +
            version));
    }
    // The label tokens between the values are skipped unread.
    tokens.ReadToken();
    // The order serves only the zero test at the end; the polynomial is built from the coefficient
    // vector.
    const std::uint32_t order = tokens.ReadUnsigned("the HPC order");
    tokens.ReadToken();
    const std::vector<double> coefficients = tokens.ReadVector("the HPC coefficients");
    tokens.ReadToken();
    // c2 comes before c0 in the text, whereas CreateCalibrationPolynomialHPC takes c0 first.
    const double c2 = tokens.ReadReal("the HPC c2");
    tokens.ReadToken();
    const double c0 = tokens.ReadReal("the HPC c0");
    tokens.ReadToken();
    const double minMass = tokens.ReadReal("the HPC lower mass bound");
    tokens.ReadToken();
    const double maxMass = tokens.ReadReal("the HPC upper mass bound");
    tokens.ReadToken();
    use = tokens.ReadFlag("the HPC use flag");
    // As the labels are not compared with anything, this closing token is what shows that values
    // and labels were read in step.
    const std::string end = tokens.ReadToken();
    if (end != "endCHPCData") {
        QORV_THROW_WITH_TRACE(std::runtime_error(
            std::string(kHpcContext) +
            ": Hpc Deserialization failed: suffix ID. Expected 'endCHPCData', but read '" + end + "'."));
    }
    // Order 0 stands for no correction, whatever the vector holds.
    if (order == 0) {
        // Returned only after the whole block has been consumed, so the family section follows in
        // the stream just as it does behind a block with a correction.
        return nullptr;
    }
    return CreateCalibrationPolynomialHPC(coefficients, c0, c2, minMass, maxMass);
}

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
