#pragma once
// The encodings that the records of Calibrator.ami share, read from a binaryio stream: type
// tags, versions, numbers, both string forms, "CArray" arrays, time stamps, and the two ways a
// calibration is stored inside the file (a blob transformator, and the reference transformator
// record that holds either a blob or the calibration text form); and the two steps that fit a
// spectrum's calibrator to a reference calibrator of the file.
//
// Every read fails with the stream library's BinaryFailure: a read past the end (code 2), a
// different type tag (code 3), a time stamp of another version (code 5). A record whose version
// the reader does not accept fails with CACException (ac_exception.h).

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_temperature_compensator.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"
#include "foundation/binaryio/src/lib/binary_stream.h"
#include "foundation/binaryio/src/lib/magic_number.h"
#include "foundation/binaryio/src/lib/version_number.h"
#include "foundation/logger/src/lib/logger.h"

namespace qorv {
namespace io {
namespace ami {

using binaryio::IBinaryBase;
using binaryio::MagicNumber;
using binaryio::VersionNumber;

/// Reads a type tag; a different one fails with the stream library's magic-number failure.
void ReadTypeTag(IBinaryBase& in, const MagicNumber& tag);
/// Reads a version (u16 major, u16 minor).
VersionNumber ReadVersion(IBinaryBase& in);
/// True when `version` is one of `accepted`.
bool IsOneOf(const VersionNumber& version, std::initializer_list<VersionNumber> accepted);

uint32_t ReadU32(IBinaryBase& in);
/// A u32 taken as the signed 32-bit value of the same bits (polarities, MS/MS types).
int32_t ReadI32(IBinaryBase& in);
double ReadF64(IBinaryBase& in);
/// One byte; any nonzero value is true.
bool ReadBool(IBinaryBase& in);
/// A string in either form ("CString-ASCII" or "std_string_ascii").
std::string ReadString(IBinaryBase& in);
/// A "CArray" of bytes, of doubles, of 4-byte values.
std::vector<uint8_t> ReadByteArray(IBinaryBase& in);
std::vector<double> ReadDoubleArray(IBinaryBase& in);
std::vector<uint32_t> ReadU32Array(IBinaryBase& in);
std::vector<float> ReadF32Array(IBinaryBase& in);

/// Reads a time stamp ("CDateTimeTZI" 1.0 around "CDateTime" 1.0) and drops it.
void SkipTimeStamp(IBinaryBase& in);

/// The calibration of a legacy calibration blob, through the serialization factory; its
/// failures pass to the caller.
calibration::ICalibrationTransformatorPtr DeserializeCalibrationBlob(const std::vector<uint8_t>& blob);
/// The calibration of a calibration text, through the serialization factory; its failures pass
/// to the caller.
calibration::ICalibrationTransformatorPtr DeserializeCalibrationText(const std::string& text);

/// A blob transformator: a byte array holding a legacy calibration blob. A calibration read from
/// it replaces `target`; when the blob cannot be read, `target` keeps its value and reading goes
/// on with the next field.
void ReadBlobTransformator(IBinaryBase& in, calibration::ICalibrationTransformatorPtr& target);

/// A reference transformator record ("ReferenceCalibrator"): version 1.0 holds a blob
/// transformator, 0.2 the calibration text form; a version above 1.0 is left unread. True when
/// `target` holds a calibration afterwards.
bool DeserializeReferenceCalibrator(IBinaryBase& in, calibration::ICalibrationTransformatorPtr& target);

/// Brings `calibrator` into the family of a reference of strategy `referenceStrategy`, where a
/// reference of that family can be applied to it:
///   reference 9 (TOF, temperature-compensated), calibrator 13 (TOF2, temperature-compensated):
///     a TOF one built from the calibrator's c0, c1, c2, temperatures, correction factors and
///     compensation mode and its physical constants; false, `calibrator` untouched, when its
///     constants lack the TOF2 or temperature-compensation view or it has no physical constants;
///   reference 12 or 13, calibrator 9 or 1: rebuilt from its own functional and physical
///     constants (a factory failure passes to the caller).
/// A calibrator built anew keeps only its two constants objects: decorators around it (bounds
/// checkers, HPC correction) are gone. Every other pair answers false and changes nothing.
bool ConvertCalibratorToStrategy(int referenceStrategy,
                                 calibration::ICalibrationTransformatorPtr& calibrator);

/// Replaces `calibrator` by the reference fitted to it. A temperature-compensated reference
/// (strategy 9 or 13) goes through a clone of `compensator` (which itself stays as it is): the
/// clone takes the reference and adapts it to the calibrator's temperatures; a failure of that
/// adaptation raises CACException with a hint that the analysis's calibration is invalid. Any
/// other reference gives a transformator of the reference's functional constants over the
/// calibrator's physical constants, so the spectrum keeps its own acquisition axis.
void AdaptCalibratorToReference(calibration::ICalibrationTransformatorPtr& calibrator,
                                const calibration::ICalibrationTransformatorPtr& reference,
                                const calibration::ICalibrationTemperatureCompensatorPtr& compensator);

/// The named logger, fetched once per name by each caller's own static.
logging::Logger AmiLogger(const char* name);

}  // namespace ami
}  // namespace io
}  // namespace qorv
