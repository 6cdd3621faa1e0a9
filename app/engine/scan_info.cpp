/*
 * Fills one ScanInfo per spectrum by running fixed steps over the job's record: parameter, data,
 * settings, calibrator, arrays and, on request, the line data kept for precursors. Later steps use
 * what earlier ones left in the record, so their order matters: settings and calibrator need the
 * parameter, and the arrays need data and calibrator. The steps reset the fields they fill, which
 * lets a caller reuse one record for many spectra. Unequal array lengths are only noted while
 * reading and raised by a separate check, whereas failures on the parent's line data are stored
 * for the later lookup.
 */
#include "app/engine/scan_info.h"

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

#include "app/engine/conversion_log.h"

namespace QORV {
namespace LMV {

void ReadScanParameters(const OMRA::READ::IMSSpectrumParameter& parameter, ScanInfo& info) {
    double seconds = 0.0;
    const int32_t time = parameter.GetTimeStamp(seconds);
    // The value counts only when the status says it was delivered; for a missing or withheld time
    // the record gets 0.0, and the flag below tells the two apart.
    info.retentionTime = time == OMRA::READ::kDelivered ? seconds : 0.0;
    info.retentionTimeWithheld = time == OMRA::READ::kWithheld;
    int32_t polarity = 255;
    info.polarity = parameter.GetPolarity(polarity) == OMRA::READ::kDelivered ? polarity : 255;
    info.precursorMasses.clear();
    info.msLevelWithheld = parameter.GetPrecursorMasses(info.precursorMasses) == OMRA::READ::kWithheld;
    // Two precursor m/z values give level 3, an empty list gives level 1.
    const std::size_t levels = info.precursorMasses.size() + 1;
    // Capped at 65535, because a plain cast would wrap 65536 levels to 0.
    info.msLevel = levels > std::numeric_limits<uint16_t>::max() ? std::numeric_limits<uint16_t>::max()
                                                                 : static_cast<uint16_t>(levels);
}

namespace {

bool ReadSpectrumParameter(const ExportJobData& job, std::size_t listPosition, ScanInfo& info) {
    // at() makes a position outside the records raise std::out_of_range in the first reading step,
    // before any hook runs.
    const std::shared_ptr<const OMRA::READ::IMSSpectrum>& spectrum = job.records.at(listPosition).spectrum;
    info.parameter = spectrum ? spectrum->GetParameter() : nullptr;
    return static_cast<bool>(info.parameter);
}

void ReadSpectrumSettings(const ExportJobData& job, ScanInfo& info) {
    info.collisionEnergy = 0.0;
    // Without a parameter every setting is put back to its default, so nothing from the previous
    // spectrum stays in a reused record.
    if (!info.parameter) {
        info.retentionTime = 0.0;
        info.retentionTimeWithheld = false;
        info.polarity = 255;
        info.precursorMasses.clear();
        info.msLevel = 1;
        info.msLevelWithheld = false;
        info.scanModeName.clear();
        return;
    }
    const OMRA::READ::IMSSpectrumParameter& parameter = *info.parameter;
    ReadScanParameters(parameter, info);
    info.scanModeName = GetScanModeName(info.parameter);
    // Only a positive id names a parameter to look for; otherwise the collision energy stays 0.0.
    if (job.collisionEnergyParameterId <= 0) return;
    std::vector<std::pair<int32_t, double>> values;
    static_cast<void>(parameter.GetParameterValues(values));
    for (const auto& value : values) {
        // The first entry with the id wins, and without a match the 0.0 set above remains.
        if (value.first == job.collisionEnergyParameterId) {
            info.collisionEnergy = value.second;
            return;
        }
    }
}

void ChooseCalibrator(const ExportJobData& job, std::size_t listPosition, ScanInfo& info) {
    info.transformator.reset();
    info.storedTransformator.reset();
    info.recalibrated = false;
    const SpectrumRecord& record = job.records.at(listPosition);
    if (!record.spectrum) return;
    if (info.parameter) info.parameter->GetCalibrationTransformator(info.storedTransformator);
    // The stored calibration is the starting choice and is kept when no open reader is there to be
    // asked.
    info.transformator = info.storedTransformator;
    const std::shared_ptr<qorv::io::CalibratorAmiReader>& reader = job.calibratorReader;
    if (reader && reader->isOpen()) {
        // The cast below would turn -1 into 4294967295 and ask for an unrelated index.
        if (record.number < 0) throw std::out_of_range("ChooseCalibrator: negative spectrum index");
        // Asked by the record's own number, not by its list position, as the two can differ when
        // the list is a selection.
        info.recalibrated = reader->getCalibrator(static_cast<uint32_t>(record.number),
                                                  GetCalibratorPolarity(info.parameter), info.transformator);
    }
}

void ReadSpectrumData(const ExportJobData& job, std::size_t listPosition, ScanInfo& info) {
    const std::shared_ptr<const OMRA::READ::IMSSpectrum>& spectrum = job.records.at(listPosition).spectrum;
    info.data.reset();
    info.acquisitionCount = 0;
    if (!spectrum) return;
    if (job.exportProfile) {
        const std::shared_ptr<const OMRA::READ::IMSSpectrumRawData> raw = spectrum->GetRawData();
        // An undelivered count is put back to 0, whatever the call left in the variable.
        if (raw && raw->GetRawCount(info.acquisitionCount) != OMRA::READ::kDelivered)
            info.acquisitionCount = 0;
        info.data = raw;
    } else {
        info.data = spectrum->GetReducedData();
        info.acquisitionCount = 1;
    }
}

void ReadPeakArrays(const ExportJobData& job, ScanInfo& info) {
    info.masses.clear();
    info.intensities.clear();
    // Without data there are two empty arrays, which agree, so CheckArrayLengths does not raise
    // for such a spectrum.
    info.lengthsAgree = true;
    if (!info.data) return;
    info.lengthsAgree = ReadDataArrays(*info.data, job.useRecalibratedSpectra, info.transformator,
                                       info.masses, info.intensities);
}

/// The line data as stored: the arrays just read when they are those (line data exported
/// without recalibration), else what the line data delivers; the intensities are shared when
/// only the m/z values were recalibrated.
void KeepParentLines(const ExportJobData& job, std::size_t listPosition, ScanInfo& info) {
    ParentLines& lines = info.parentLines.emplace();
    // Here the exported arrays are already the stored line data, so copying them avoids a second
    // read.
    if (!job.exportProfile && !job.useRecalibratedSpectra) {
        lines.masses = info.masses;
        lines.intensities = info.intensities;
        return;
    }
    // Recalibration changes only the m/z values, so the intensities are reused and just the stored
    // m/z values are fetched.
    if (!job.exportProfile && info.data) {
        lines.intensities = info.intensities;
        try {
            info.data->GetMasses(lines.masses);
        } catch (...) {
            // Kept rather than thrown, since the spectrum's own export does not need these values;
            // only a precursor's lookup raises it.
            lines.arrayFailure = std::current_exception();
        }
        return;
    }
    // Profile exports, and spectra without data, take their line data from the spectrum itself.
    const std::shared_ptr<const OMRA::READ::IMSSpectrum>& spectrum = job.records.at(listPosition).spectrum;
    if (spectrum) ReadParentLines(*spectrum, lines);
}

}  // namespace

void ReadParentLines(const OMRA::READ::IMSSpectrum& spectrum, ParentLines& lines) {
    lines.masses.clear();
    lines.intensities.clear();
    lines.dataFailure = nullptr;
    lines.arrayFailure = nullptr;
    std::shared_ptr<const OMRA::READ::IMSSpectrumData> data;
    try {
        data = spectrum.GetReducedData();
    } catch (...) {
        // Stored apart from an array failure because CheckParentLineData raises this one alone.
        lines.dataFailure = std::current_exception();
        return;
    }
    if (!data) return;
    try {
        data->GetIntensities(lines.intensities);
        data->GetMasses(lines.masses);
    } catch (...) {
        // The intensities may already be filled when the m/z read fails; the lookup raises this
        // failure before it looks at either array.
        lines.arrayFailure = std::current_exception();
    }
}

bool FillScanInfo(const ExportJobData& job, std::size_t listPosition, ScanInfo& info,
                  const SpectrumReadHooks& hooks) {
    // Cleared first, so a spectrum that is stopped early or not kept as a parent does not carry
    // the previous one's line data.
    info.parentLines.reset();
    static_cast<void>(ReadSpectrumParameter(job, listPosition, info));
    // Stopping here leaves data, settings and arrays as they were before the call, so on false the
    // caller should rely on the parameter only.
    if (hooks.afterParameter && !hooks.afterParameter(info)) return false;
    ReadSpectrumData(job, listPosition, info);
    // This hook runs before the settings are read: parameter and data belong to this spectrum, but
    // retention time, polarity and MS level are not yet filled from it.
    if (hooks.afterData) hooks.afterData(info);
    ReadSpectrumSettings(job, info);
    ChooseCalibrator(job, listPosition, info);
    if (hooks.beforeArrays) hooks.beforeArrays(info);
    ReadPeakArrays(job, info);
    // Must follow the arrays, which it may copy instead of reading again.
    if (hooks.keepParentLines) KeepParentLines(job, listPosition, info);
    return true;
}

void CheckArrayLengths(const ConversionContext& context, const ScanInfo& info) {
    if (info.lengthsAgree) return;
    // Logged before the throw, so the message is in the log even if a caller handles the
    // exception.
    context.Log(" Spectrum corrupted", kLogError);
    throw MZXMLException(kSpectrumCorrupted, "vecMZ.size() != vecIntensities.size()");
}

std::optional<double> GetWrittenRetentionTime(const SpectrumParameterPtr& parameter) {
    double seconds = 0.0;
    // A missing parameter is treated like a parameter without a time and yields 0.0, not an empty
    // result.
    const int32_t time = parameter ? parameter->GetTimeStamp(seconds) : OMRA::READ::kNoValue;
    if (time == OMRA::READ::kWithheld) return std::nullopt;
    if (time != OMRA::READ::kDelivered) return 0.0;
    // Infinity and NaN have no usable written form, so they are left out like a withheld time.
    if (!std::isfinite(seconds)) return std::nullopt;
    return seconds;
}

qorv::io::CalibratorAmiReader::EPolarity GetCalibratorPolarity(SpectrumParameterPtr parameter) {
    int32_t polarity = 255;
    // Only a delivered code of 0 counts as positive; the starting value 255 and a null parameter
    // both end in the negative answer.
    if (parameter && parameter->GetPolarity(polarity) == OMRA::READ::kDelivered && polarity == 0) {
        return qorv::io::CalibratorAmiReader::ePositive;
    }
    return qorv::io::CalibratorAmiReader::eNegative;
}

}  // namespace LMV
}  // namespace QORV
