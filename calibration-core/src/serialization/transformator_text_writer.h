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
/// A transformator without ICalibrationSerializationTransformators raises std::invalid_argument.
void SerializeTransformatorTemplate(ICalibrationTransformatorConstPtr transformer, std::string& s);

/// Writes the serialization prefix, " ", the physical and then the functional constants' text.
/// A transformator without the serialization interface, or without constants that can be written,
/// raises std::invalid_argument.
void SerializePraefixAndConstants(ICalibrationTransformatorConstPtr transformer, std::ostringstream& os);

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
