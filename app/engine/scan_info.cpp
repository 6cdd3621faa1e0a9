#include "app/engine/scan_info.h"

#include <limits>
#include <stdexcept>

namespace QORV {
namespace LMV {

void ReadScanParameters(const OMRA::READ::IMSSpectrumParameter& parameter, ScanInfo& info) {
    double seconds = 0.0;
    info.retentionTime = parameter.GetTimeStamp(seconds) == OMRA::READ::kDelivered ? seconds : 0.0;
    int32_t polarity = 255;
    info.polarity = parameter.GetPolarity(polarity) == OMRA::READ::kDelivered ? polarity : 255;
    info.precursorMasses.clear();
    parameter.GetPrecursorMasses(info.precursorMasses);
    const std::size_t levels = info.precursorMasses.size() + 1;
    info.msLevel = levels > std::numeric_limits<uint16_t>::max() ? std::numeric_limits<uint16_t>::max()
                                                                 : static_cast<uint16_t>(levels);
}

qorv::io::CalibratorAmiReader::EPolarity GetCalibratorPolarity(SpectrumParameterPtr parameter) {
    int32_t polarity = 255;
    if (parameter && parameter->GetPolarity(polarity) == OMRA::READ::kDelivered && polarity == 0) {
        return qorv::io::CalibratorAmiReader::ePositive;
    }
    return qorv::io::CalibratorAmiReader::eNegative;
}

OMRA::READ::CalibrationTransformatorPtr GetRecalibrationCalibrator(
    const SpectrumParameterPtr& parameter, const std::shared_ptr<qorv::io::CalibratorAmiReader>& reader,
    int32_t spectrumIndex) {
    OMRA::READ::CalibrationTransformatorPtr calibrator;
    if (parameter) parameter->GetCalibrationTransformator(calibrator);
    if (reader && reader->isOpen()) {
        if (spectrumIndex < 0) throw std::out_of_range("GetRecalibrationCalibrator: negative spectrum index");
        reader->getCalibrator(static_cast<uint32_t>(spectrumIndex), GetCalibratorPolarity(parameter),
                              calibrator);
    }
    return calibrator;
}

OMRA::READ::CalibrationTransformatorPtr GetRecalibrationCalibrator(const ExportJobData& job,
                                                                   std::size_t listPosition,
                                                                   const SpectrumParameterPtr& parameter) {
    return GetRecalibrationCalibrator(parameter, job.calibratorReader, job.spectrumNumbers.at(listPosition));
}

}  // namespace LMV
}  // namespace QORV
