/*
 * Parses the calibration status list from a binary stream strictly in stored order, so a read left
 * out or moved would misplace everything after it. The container reads a count and lets each
 * status record read itself; a status in turn pulls its transformators, calibration data, quality
 * check and reference calibrators from the same stream. Each record starts with a type tag and a
 * version, and the version decides which fields follow. A version that a record does not know
 * raises CACException.
 */
#include "calibrator-ami-reader/src/lib/calibration_status.h"

#include <stdexcept>

#include "calibrator-ami-reader/src/lib/ac_exception.h"
#include "calibrator-ami-reader/src/lib/calibrator_helper.h"
#include "foundation/binaryio/src/lib/record_framing.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace io {

using namespace ami;

namespace {

// The smallest stored sizes of the records that come in arrays: tag and version, then the
// fields every accepted version holds.
constexpr uint32_t kStatusMinBytes = 8 + 8 + 8;               // + spectrum description, 4-byte array
// The six arrays are the four lists, floats and values, each counted at 8 bytes, which gives 8 +
// 48 + 8 = 64. The second and third values are left out because records before 1.0 lack them.
constexpr uint32_t kCalibrationDataMinBytes = 8 + 6 * 8 + 8;  // + six arrays, one f64

[[noreturn]] void ThrowWrongFileFormat() { QORV_THROW_WITH_TRACE(CACException("Wrong file format", "", 0)); }

}  // namespace

IBinaryBase& operator>>(IBinaryBase& in, CalibrationQualityCheck& check) {
    static const MagicNumber tag("CalibrationQualityCheck");
    ReadTypeTag(in, tag);
    const VersionNumber version = ReadVersion(in);
    if (version == VersionNumber(0, 1)) {
        ReadString(in);
        QORV_THROW_WITH_TRACE(std::runtime_error("Untested code path."));
    }
    if (version != VersionNumber(0, 2)) ThrowWrongFileFormat();
    ReadBlobTransformator(in, check.transformator);
    check.firstValues = ReadDoubleArray(in);
    check.secondValues = ReadDoubleArray(in);
    check.value = ReadF64(in);
    for (std::vector<double>& list : check.lists) list = ReadDoubleArray(in);
    return in;
}

IBinaryBase& operator>>(IBinaryBase& in, CCalibrationStatus::CalibrationData& data) {
    static const MagicNumber tag("CalibrationData");
    ReadTypeTag(in, tag);
    const VersionNumber version = ReadVersion(in);
    if (!IsOneOf(version, {{0, 1}, {0, 2}, {0, 3}, {1, 0}})) ThrowWrongFileFormat();
    for (std::vector<double>& list : data.lists) list = ReadDoubleArray(in);
    // Both branches consume exactly one array; only the element type differs, and doubles are
    // narrowed to float.
    if (version < VersionNumber(0, 3)) {
        // Older records store these values as doubles.
        const std::vector<double> values = ReadDoubleArray(in);
        data.floats.assign(values.begin(), values.end());
    } else {
        data.floats = ReadF32Array(in);
    }
    data.values = ReadDoubleArray(in);
    data.first = ReadF64(in);
    // Reset first, so an object that is read into again keeps nothing from an earlier record when
    // the version is below 1.0.
    data.second = 0.0;
    data.third = 0.0;
    if (!(version < VersionNumber(1, 0))) {
        data.second = ReadF64(in);
        data.third = ReadF64(in);
    }
    return in;
}

// Fields are assigned as they are read, so an exception midway leaves this object partly filled.
void CCalibrationStatus::ExtractFromBlob(IBinaryBase& in) {
    static const logging::Logger logger = AmiLogger("qorv.io.amiReader.calibrationStatus");
    static const MagicNumber tag("CCalibrationStatus");
    ReadTypeTag(in, tag);
    const VersionNumber version = ReadVersion(in);
    if (!IsOneOf(version, {{0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 2}, {1, 3}})) ThrowWrongFileFormat();
    logging::LogStream(logger, logging::Level::DEBUG) << "version = " << version.toString();

    if (!(version < VersionNumber(0, 3))) {
        statusValue = ReadU32(in);
        description = ReadString(in);
        logging::LogStream(logger, logging::Level::DEBUG) << " description = " << description;
    }
    spectrumDescription = ReadString(in);
    spectrumValues = ReadU32Array(in);
    logging::LogStream(logger, logging::Level::DEBUG) << " spectrum description = " << spectrumDescription;
    // Versions 0.1 to 1.0 pass the list above but stop here, with only the leading fields read;
    // 1.1, 1.2 and 1.3 go on.
    if (!(VersionNumber(1, 0) < version)) QORV_THROW_WITH_TRACE(std::runtime_error("Untested code path."));

    ReadBlobTransformator(in, firstTransformator);
    ReadBlobTransformator(in, secondTransformator);
    resultValue = ReadU32(in);
    resultText = ReadString(in);
    const uint32_t count =
        binaryio::readCollectionHeader(in, binaryio::arrayMagic(), kCalibrationDataMinBytes);
    std::vector<CalibrationData> data;
    for (uint32_t i = 0; i < count; ++i) in >> data.emplace_back();
    calibrationData = std::move(data);
    SkipTimeStamp(in);
    // Version 1.1 stores one time stamp, 1.2 and 1.3 store two; both must be consumed for polarity
    // to be read from the right place.
    if (!(version < VersionNumber(1, 2))) SkipTimeStamp(in);
    polarity = ReadI32(in);
    msmsType = ReadI32(in);
    logging::LogStream(logger, logging::Level::DEBUG)
        << " polarity = " << polarity << ", msmstype = " << msmsType;
    in >> qualityCheck;
    DeserializeReferenceCalibrator(in, firstReference);
    DeserializeReferenceCalibrator(in, secondReference);
    // For 1.1 and 1.2 both ids keep the values they had before the call.
    if (version == VersionNumber(1, 3)) {
        spectrumId = ReadString(in);
        chromatogramId = ReadString(in);
        logging::LogStream(logger, logging::Level::DEBUG)
            << " spectrum id = " << spectrumId << ", chromatogram id = " << chromatogramId;
    }
}

void CCalibrationContainer::ExtractFromBlob(IBinaryBase& in, std::vector<CCalibrationStatus>& stati) {
    static const MagicNumber tag("CCalibrationStati");
    ReadTypeTag(in, tag);
    if (ReadVersion(in) != VersionNumber(0, 1)) ThrowWrongFileFormat();
    const uint32_t count = binaryio::readCollectionHeader(in, binaryio::arrayMagic(), kStatusMinBytes);
    // Grown record by record, so memory follows the records actually read.
    std::vector<CCalibrationStatus> list;
    // Each record is read in place inside the local list, so a failure in any of them leaves the
    // caller's stati untouched.
    for (uint32_t i = 0; i < count; ++i) list.emplace_back().ExtractFromBlob(in);
    stati = std::move(list);
}

}  // namespace io
}  // namespace qorv
