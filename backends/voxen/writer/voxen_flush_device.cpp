/*
 * Writes one spectrum at a time through a CKeltraIoTOF writer that each parameter visit replaces.
 * Calls come in the order parameters, intensities, Flush: the first creates the writer, stores the
 * parameter maps and sets the folder, the second writes the intensities and notes their count, and
 * Flush adds calibration and compatibility parameters before the parameter files are stored. An
 * error inside one of these storing or writing steps gives the writer up, after which data visits
 * and flushes throw until parameters are visited again. The peak-list visit uses no writer, only
 * the path that a processed spectrum's parameters left behind.
 */
#include "backends/voxen/writer/voxen_flush_device.h"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

#include "backends/voxen/frontend/voxen_util.h"
#include "backends/voxen/frontend/voxen_vocabulary.h"
#include "backends/voxen/frontend/voxen_write_spectrum.h"
#include "backends/voxen/writer/keltra_io_tof.h"
#include "backends/voxen/writer/voxen_compatibility_collection.h"
#include "backends/voxen/writer/voxen_write_records.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/calibration_strategy.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrahelper/path_helper.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

namespace {

namespace Strategy = qorv::calibration::Strategy;

constexpr char kDataVisitText[] =
    "void VoxenFlushDevice::Visit(const VOXEN::CVoxenWriteSpectrumData& toVisit)";
constexpr char kFlushText[] = "void VoxenFlushDevice::Flush()";
constexpr char kInitText[] = "VoxenFlushDevice::Init";
// Every spectrum is written as processing number 1 (pdata/1).
constexpr char kProcessingNumber[] = "1";
constexpr int kWindowsPaths = 1;

/// The number of values as the writer counts them; more than an int holds cannot be written.
int PointCount(std::size_t size, const char* what) {
    // Compared as size_t before the cast, so narrowing cannot change the count: with a 32-bit int,
    // 2147483647 values pass and 2147483648 throw.
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw COMRAFileException(OmraError::VoxenWriteFailed, __FILE__, __LINE__, "",
                                 std::string(kDataVisitText) + what + ": too many values");
    }
    return static_cast<int>(size);
}

[[noreturn]] void ThrowNoIntensities(const char* what) {
    throw COMRAFileException(OmraError::VoxenWriteFailed, __FILE__, __LINE__, "",
                             std::string(kDataVisitText) + what + ": no intensities");
}

}  // namespace

VoxenFlushDevice::VoxenFlushDevice() = default;

// Goes through DropWriter so that a writer without intensities is marked failed before it is
// destroyed.
VoxenFlushDevice::~VoxenFlushDevice() { DropWriter(); }

// The moved-from device is left without a writer, so its data visits and flushes throw until it
// visits parameters again.
VoxenFlushDevice::VoxenFlushDevice(VoxenFlushDevice&&) noexcept = default;

VoxenFlushDevice& VoxenFlushDevice::operator=(VoxenFlushDevice&&) noexcept = default;

void VoxenFlushDevice::GiveUpSpectrum() noexcept {
    // The mark must come before the reset, because the writer saves its files while it is being
    // destroyed unless it is marked failed or already stored.
    if (m_writer) m_writer->MarkFailed();
    m_writer.reset();
}

void VoxenFlushDevice::DropWriter() noexcept {
    // A writer that was never flushed saves its files when it goes, unless no intensities were
    // written: parameter files without them make no spectrum a reader finds, and would replace
    // those of a spectrum written to the same folder before.
    if (m_writer && !m_writer->IsStored() && !m_writer->HasWrittenData()) m_writer->MarkFailed();
    m_writer.reset();
}

void VoxenFlushDevice::Visit(const CVoxenWriteSpectrumParameter& parameter) {
    // The previous spectrum's writer goes first: it saves its files when no flush did (and it
    // was not given up and holds intensities), and it can no longer be written into by this
    // spectrum's visits.
    DropWriter();

    m_kind = parameter.GetKind();
    m_calibrationText = parameter.GetCalibrationText();
    m_calibrationStrategy = parameter.GetCalibrationStrategy();
    // Intensities counted for another spectrum say nothing about this one.
    m_pointCount = 0;

    // Just the constants of the current strategy are refreshed. The other set may still hold an
    // earlier spectrum's values, but Flush chooses by the same strategy and does not read it.
    if (m_calibrationStrategy == Strategy::Linear) {
        m_linearConstants = parameter.GetLinearConstants();
    } else {
        m_tofConstants = parameter.GetTofConstants();
    }
    // Without "AQOP_m" the code of the previous spectrum stays.
    (void)parameter.FindSpectrumTypeCode(m_spectrumTypeCode);

    // A linear calibration marks the spectrum type "psd".
    m_writer = std::make_unique<CKeltraIoTOF>(m_calibrationStrategy == Strategy::Linear ? 1 : 0);
    // A failure in any store or in Init leaves the device without a writer, so a later data visit
    // throws instead of writing into a half-prepared spectrum.
    try {
        CVoxenUtil::StoreRawParameters(*m_writer, parameter.GetRawTexts());
        CVoxenUtil::StoreStringParameters(*m_writer, parameter.GetTexts());
        CVoxenUtil::StoreDoubleParameters(*m_writer, parameter.GetNumbers());
        CVoxenUtil::StoreStringArrayParameters(*m_writer, parameter.GetTextLists());
        CVoxenUtil::StoreDoubleArrayParameters(*m_writer, parameter.GetNumberLists());
        Init(parameter);
    } catch (...) {
        GiveUpSpectrum();
        throw;
    }

    std::string version;
    // An absent or empty text keeps the version held so far, which Flush then stores.
    if (parameter.FindText(kKeyAcquVer, version) && !version.empty()) m_versionText = version;
    m_spectrumGuid = parameter.GetSpectrumGuid();
}

void VoxenFlushDevice::Init(const CVoxenWriteSpectrumParameter& parameter) {
    if (!m_writer)
        throw COMRAContentException(OmraError::VoxenWriteWithoutParameters, __FILE__, __LINE__, kInitText);

    const std::string& folder = parameter.GetSpectrumFolder();
    std::string path = folder;
    std::string expno;
    std::string rest;
    // The path is taken apart from its end, one component a call: "D:\data\sample\1" gives expno
    // "1", then name "sample" and base "D:\data". The writer's location needs all three, so an
    // empty one is refused.
    SplitPath(path, expno, rest);
    std::string name;
    std::string base;
    SplitPath(rest, name, base);
    if (expno.empty() || name.empty() || base.empty()) {
        throw COMRAFileException(OmraError::VoxenSpectrumPathInvalid, __FILE__, __LINE__, folder,
                                 "invalid voxen path");
    }

    if (m_kind == kVoxenSpectrumAcquired) {
        // A nonzero result means failure. The first of the two closing flags is what differs
        // between the kinds: true for acquired, false for processed.
        if (m_writer->setLocation(base.c_str(), name.c_str(), expno.c_str(), kProcessingNumber, kWindowsPaths,
                                  true, true) != 0) {
            throw COMRAFileException(OmraError::VoxenFolderNotInitialized, __FILE__, __LINE__, folder,
                                     "initialization of fid failed");
        }
        CVoxenUtil::StoreStringParameters(*m_writer, {{kKeyPath, folder}});
    } else if (m_kind == kVoxenSpectrumProcessed) {
        if (m_writer->setLocation(base.c_str(), name.c_str(), expno.c_str(), kProcessingNumber, kWindowsPaths,
                                  false, true) != 0) {
            throw COMRAFileException(OmraError::VoxenFolderNotInitialized, __FILE__, __LINE__, folder,
                                     "initialization of 1r failed");
        }
        std::string dataFile;
        std::string spectrumTypeFile;
        std::string peakListFile;
        // This temporary serves to derive file names. Of the three, the peak-list path alone is
        // kept, for the peak-list visit.
        CVoxenWriteSpectrum(folder, kVoxenSpectrumProcessed, 0)
            .GetFileNames(dataFile, spectrumTypeFile, peakListFile);
        m_peakListPath = peakListFile;
    } else {
        // The parameter visit stores the kind unchecked, so an unknown one is caught here, and
        // that visit then gives the writer up.
        throw COMRAContentException(OmraError::VoxenSpectrumKindUnknown, __FILE__, __LINE__, kInitText);
    }
}

void VoxenFlushDevice::Visit(const CVoxenWriteSpectrumData& data) {
    if (!m_writer) {
        throw COMRAContentException(OmraError::VoxenWriteWithoutParameters, __FILE__, __LINE__,
                                    kDataVisitText);
    }
    // This check stands outside the try block: a mismatch throws but keeps the writer, so data of
    // the matching kind can still be visited afterwards.
    if (data.GetStorageType() != m_kind) {
        throw COMRAContentException(OmraError::VoxenStorageTypeMismatch, __FILE__, __LINE__, kDataVisitText);
    }
    try {
        if (m_kind == kVoxenSpectrumAcquired) {
            const std::vector<std::int32_t>& values = data.GetIntegerValues();
            // The count is kept in a member because Flush needs it for a linear calibration. It is
            // taken before the empty check, so an empty visit leaves it at 0.
            m_pointCount = PointCount(values.size(), " - SPECTRUM_ACQUIRED");
            if (values.empty()) ThrowNoIntensities(" - SPECTRUM_ACQUIRED");
            std::int32_t minimum = 0;
            std::int32_t maximum = 0;
            if (!data.GetRange(minimum, maximum)) {
                // Without a range from the data, one scan finds both limits: 5, -2, 9 gives -2 and
                // 9. The iterators may be dereferenced because empty values were refused above.
                const auto [low, high] = std::minmax_element(values.begin(), values.end());
                minimum = *low;
                maximum = *high;
            }
            if (m_writer->writeDataVec(values.data(), m_pointCount, minimum, maximum) != 0) {
                throw COMRAFileException(OmraError::VoxenWriteFailed, __FILE__, __LINE__, "",
                                         std::string(kDataVisitText) + " - SPECTRUM_ACQUIRED");
            }
        } else {
            const std::vector<double>& values = data.GetDoubleValues();
            m_pointCount = PointCount(values.size(), " - SPECTRUM_PROCESSED");
            if (values.empty()) ThrowNoIntensities(" - SPECTRUM_PROCESSED");
            // Processed intensities are passed as doubles and, unlike acquired ones, without a
            // minimum and maximum.
            if (m_writer->WriteData1r(values.data(), m_pointCount) != 0) {
                throw COMRAFileException(OmraError::VoxenWriteFailed, __FILE__, __LINE__, "",
                                         std::string(kDataVisitText) + " - SPECTRUM_PROCESSED");
            }
        }
    } catch (...) {
        GiveUpSpectrum();
        throw;
    }
}

void VoxenFlushDevice::Flush() {
    if (!m_writer)
        throw COMRAContentException(OmraError::VoxenWriteWithoutParameters, __FILE__, __LINE__, kFlushText);
    try {
        CVoxenUtil::SetCalibrationString(*m_writer, m_calibrationText);

        // The "_raw" copies of the constants belong to acquired spectra only.
        const bool noRaw = m_kind != kVoxenSpectrumAcquired;
        // Starts as true so that a strategy other than TOF or Linear, for which no constants are
        // stored, does not count as a failure.
        bool stored = true;
        if (m_calibrationStrategy == Strategy::TOF) {
            stored = CVoxenUtil::SetTofCalib(*m_writer, m_tofConstants, noRaw);
        } else if (m_calibrationStrategy == Strategy::Linear) {
            // The linear case also needs the point count, which the parameter visit resets to 0
            // and the data visit sets, so the intensities have to be visited before the flush.
            stored = CVoxenUtil::SetLinearCalib(*m_writer, m_linearConstants, m_pointCount, noRaw);
        }
        if (!stored) {
            throw COMRACalibrationException(
                OmraError::VoxenCalibrationNotStored, __FILE__, __LINE__,
                "Cannot store calibration contants of type " + std::to_string(m_calibrationStrategy),
                CVoxenUtil::kWriterCalibrationType);
        }

        // Stored at each flush from the member, so a spectrum that brought no version of its own
        // gets the one held from an earlier spectrum.
        CVoxenUtil::StoreStringParameters(*m_writer, {{kKeyAcquVer, m_versionText}});

        std::map<std::string, std::string> compatibility;
        // A code without a table row throws here, before storeParD, and the writer is given up.
        // For example, code 1 with a linear calibration gives "0", "0", "NO" and a "DTATYPE" of
        // "1".
        CVoxenCompatibilityCollection(m_spectrumTypeCode, m_calibrationStrategy == Strategy::Linear)
            .GetCollection(compatibility);
        CVoxenUtil::StoreRawParameters(*m_writer, compatibility);

        // Parameter files alone are no spectrum a reader finds.
        if (!m_writer->HasWrittenData()) {
            throw COMRAFileException(OmraError::VoxenWriteFailed, __FILE__, __LINE__, "",
                                     std::string(kFlushText) + ": no intensities were written");
        }
        // Stores the point count and the intensity limits last: they win over the maps' values.
        if (m_writer->storeParD(true) != 0) {
            throw COMRAFileException(OmraError::VoxenWriteFailed, __FILE__, __LINE__, "", kFlushText);
        }
    } catch (...) {
        GiveUpSpectrum();
        throw;
    }
}

bool VoxenFlushDevice::Visit(const CVoxenWritePeakList& peakList) {
    // A missing document is reported as false, not as an exception, and so is a failed write.
    // Since the path is set while a processed spectrum's parameters are visited, that visit has to
    // come first; whether Flush has run makes no difference here.
    const std::shared_ptr<CXMLPeakList>& document = peakList.GetPeakList();
    if (!document) return false;
    return document->Flush(m_peakListPath);
}

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
