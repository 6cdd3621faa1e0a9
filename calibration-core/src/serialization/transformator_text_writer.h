#pragma once
// The text form of a calibration: one line of blank-separated tokens, opened by "V3.0CCalibrator".

#include <sstream>
#include <string>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"

namespace qorv {
namespace calibration {
namespace Transformation {

/// The section written for a calibration without HPC mass correction.
constexpr const char* kNoHpcSection =
    " V1.0CHPCData  Order 0 vCoeff V1.0VectorDouble 0  c2 0 c0 0 minMass 0 maxMass 0 bUse 0 endCHPCData ";

/// Replaces `s` with the complete text form of `transformer`: the head (strategy, kind 1, the
/// index offset rounded, the index bounds), the HPC section and the transformator's own data.
/// A transformator without ICalibrationSerializationTransformators raises std::invalid_argument;
/// so does a TOF calibration with temperature compensation (strategy 9), which has no reader in
/// this form (its blob form carries it), and an index offset or bound that is NaN.
void SerializeTransformatorTemplate(ICalibrationTransformatorConstPtr transformer, std::string& s);

/// Writes the head: "V3.0CCalibrator ", the strategy, " 1 ", the index offset rounded (plus 0.5,
/// truncated toward zero), then the bounds flag and the two index bounds rounded the same way (1
/// and the bounds when `transformer` is an index bounds checker, else 0, -2147483648 and
/// 2147483647), each followed by one blank. Values beyond the 32-bit range are written as the
/// nearest 32-bit limit; NaN raises std::invalid_argument.
void SerializeCalibratorHeader(const ICalibrationTransformatorConstPtr& transformer, std::ostringstream& os);

/// Writes the HPC section of the HPC transformator found in `transformer`'s chain, or the fixed
/// section without correction, and returns the transformator whose family data follow: the HPC
/// transformator's decorated one, or `transformer` itself.
ICalibrationTransformatorConstPtr SerializeHPCData(const ICalibrationTransformatorConstPtr& transformer,
                                                   std::ostringstream& os);

/// Writes the serialization prefix, " ", the physical and then the functional constants' text.
/// A transformator without the serialization interface, or without constants that can be written,
/// raises std::invalid_argument.
void SerializePraefixAndConstants(ICalibrationTransformatorConstPtr transformer, std::ostringstream& os);

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
