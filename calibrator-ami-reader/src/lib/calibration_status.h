#pragma once
// The calibration status records of Calibrator.ami: how the analysis software's recalibration of
// a spectrum went. The reader parses them to reach the data after them and keeps them; no
// decision of the reader depends on them.
//
//   CCalibrationContainer  "CCalibrationStati" 0.1: a "CArray" of CCalibrationStatus
//   CCalibrationStatus     "CCalibrationStatus" 0.1 to 1.3 (only 1.1 to 1.3 are read whole)
//   CalibrationData        "CalibrationData" 0.1 to 1.0
//   CalibrationQualityCheck "CalibrationQualityCheck" 0.2 (0.1 is refused)

#include <cstdint>
#include <string>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"
#include "foundation/binaryio/src/lib/binary_stream.h"

namespace qorv {
namespace io {

struct CalibrationQualityCheck {
    calibration::ICalibrationTransformatorPtr transformator;
    std::vector<double> firstValues;
    std::vector<double> secondValues;
    double value = 0.0;
    std::vector<double> lists[4];
};

binaryio::IBinaryBase& operator>>(binaryio::IBinaryBase& in, CalibrationQualityCheck& check);

class CCalibrationStatus {
public:
    struct CalibrationData {
        std::vector<double> lists[4];
        std::vector<float> floats;
        std::vector<double> values;
        double first = 0.0;
        /// Both 0 before version 1.0 of the record.
        double second = 0.0;
        double third = 0.0;
    };

    /// Reads one "CCalibrationStatus" record into this object.
    void ExtractFromBlob(binaryio::IBinaryBase& in);

    uint32_t statusValue = 0;
    std::string description;
    std::string spectrumDescription;
    std::vector<uint32_t> spectrumValues;
    calibration::ICalibrationTransformatorPtr firstTransformator;
    calibration::ICalibrationTransformatorPtr secondTransformator;
    uint32_t resultValue = 0;
    std::string resultText;
    std::vector<CalibrationData> calibrationData;
    int32_t polarity = -1;
    int32_t msmsType = 0;
    CalibrationQualityCheck qualityCheck;
    calibration::ICalibrationTransformatorPtr firstReference;
    calibration::ICalibrationTransformatorPtr secondReference;
    std::string spectrumId;
    std::string chromatogramId;
};

binaryio::IBinaryBase& operator>>(binaryio::IBinaryBase& in, CCalibrationStatus::CalibrationData& data);

/// The status list: a "CCalibrationStati" record read into a vector of status records.
class CCalibrationContainer {
public:
    /// Reads the record and replaces `stati` with its list (only once the whole list was read).
    static void ExtractFromBlob(binaryio::IBinaryBase& in, std::vector<CCalibrationStatus>& stati);
};

}  // namespace io
}  // namespace qorv
