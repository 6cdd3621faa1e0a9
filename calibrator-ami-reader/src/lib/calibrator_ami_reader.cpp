#include "calibrator-ami-reader/src/lib/calibrator_ami_reader.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "calibrator-ami-reader/src/lib/calibrator_data_file.h"
#include "calibrator-ami-reader/src/lib/calibrator_helper.h"
#include "foundation/binaryio/src/lib/heap_binary.h"
#include "foundation/diagnostics/throw_with_trace.h"
#include "foundation/logger/src/lib/logger.h"

namespace qorv {
namespace io {

namespace {

// The file versions: 2 is the layout read here; 1 is an older one that no file in use has.
constexpr uint32_t kOlderLayout = 1;
constexpr uint32_t kCurrentLayout = 2;

CalibratorAmiReaderFactory& InstalledFactory() {
    static CalibratorAmiReaderFactory factory;
    return factory;
}

}  // namespace

CalibratorAmiReader::CalibratorAmiReader() : m_organizer(std::make_unique<CDataFileCalibrationOrganizer>()) {}

bool CalibratorAmiReader::open(const std::string& path) {
    static const logging::Logger logger = ami::AmiLogger("qorv.io.amiReader");
    m_organizer->Reset();
    CCalibratorDataFile file;
    if (!file.Open(path, logger)) return false;
    switch (file.GetVersion()) {
        case kOlderLayout:
            QORV_THROW_WITH_TRACE(std::runtime_error("Untested code path."));
        case kCurrentLayout: {
            std::vector<uint8_t> blob;
            file.ReadBlob(blob);
            binaryio::IHeapBinary in(blob.data(), static_cast<uint32_t>(blob.size()));
            m_organizer->ExtractFromBlob(in);
            return true;
        }
        default:
            return false;
    }
}

bool CalibratorAmiReader::isOpen() const { return m_organizer->IsOpened(); }

bool CalibratorAmiReader::getCalibrator(uint32_t spectrumNumber, EPolarity polarity,
                                        calibration::ICalibrationTransformatorPtr& calibrator) const {
    if (!isOpen()) QORV_THROW_WITH_TRACE(std::runtime_error("No Calibrator.ami opened."));
    // The organizer counts spectra in a signed 32-bit number; a number beyond its range wraps to
    // a negative one, which it turns back into the same unsigned number for the lock-mass lookup.
    return m_organizer->GetCalibrator(static_cast<int32_t>(spectrumNumber),
                                      static_cast<CDataFileCalibrationOrganizer::EPolarity>(polarity),
                                      CMSMSInfo::eMSMSTypeNone, calibrator);
}

CalibratorAmiReaderPtr CreateCalibratorAmiReader() {
    const CalibratorAmiReaderFactory& factory = InstalledFactory();
    if (factory) return factory();
    return std::make_shared<CalibratorAmiReader>();
}

CalibratorAmiReaderFactory SetCalibratorAmiReaderFactory(CalibratorAmiReaderFactory factory) {
    return std::exchange(InstalledFactory(), std::move(factory));
}

}  // namespace io
}  // namespace qorv
