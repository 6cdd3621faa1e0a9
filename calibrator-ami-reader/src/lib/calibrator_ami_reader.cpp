#include "calibrator-ami-reader/src/lib/calibrator_ami_reader.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "foundation/diagnostics/throw_with_trace.h"
#include "foundation/logger/src/lib/logger.h"

namespace qorv {
namespace io {

namespace {

/// The path as the file-system path type prints itself: in double quotes, with every double
/// quote and ampersand inside it preceded by an ampersand.
std::string QuotedPath(const std::string& path) {
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '&') quoted += '&';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

CalibratorAmiReaderFactory& InstalledFactory() {
    static CalibratorAmiReaderFactory factory;
    return factory;
}

}  // namespace

bool CalibratorAmiReader::open(const std::string& path) {
    m_opened = false;
    const logging::Logger logger = logging::Logger::getLogger("qorv.io.amiReader");
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) {
        if (logger.isEnabled(logging::Level::INFO)) {
            logger.log(logging::Level::INFO, "Specified AMI file '" + QuotedPath(path) + "' doesn't exist.");
        }
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        if (logger.isEnabled(logging::Level::INFO)) {
            logger.log(
                logging::Level::INFO,
                "'" + QuotedPath(path) + "' is not a regular file (expecting name of Calibrator.ami).");
        }
        return false;
    }
    QORV_THROW_WITH_TRACE(
        std::runtime_error("The recalibration file " + path +
                           " cannot be read: this build does not read Calibrator.ami files. "
                           "Remove or rename it to convert without recalibration."));
}

bool CalibratorAmiReader::isOpen() const { return m_opened; }

bool CalibratorAmiReader::getCalibrator(uint32_t, EPolarity,
                                        calibration::ICalibrationTransformatorPtr&) const {
    if (!m_opened) QORV_THROW_WITH_TRACE(std::runtime_error("No Calibrator.ami opened."));
    return false;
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
