/*
 * Turns a file error into a short reason text, preferring the error kind over the system's error
 * number.
 */
#include "backends/voxen/frontend/voxen_file_failure.h"

#include <system_error>

namespace QORV {
namespace OMRA {
namespace VOXEN {

using lumivane::platform::FileError;
using lumivane::platform::FileErrorKind;

std::string SystemErrorText(int error) { return std::generic_category().message(error); }

std::string FileFailureReason(const FileError& error) {
    switch (error.Kind()) {
        case FileErrorKind::TooLarge:
            return "larger than " + std::to_string(error.Limit()) + " bytes";
        case FileErrorKind::NotRegularFile:
            return "not a regular file";
        default:
            break;
    }
    // Reached by the kinds not named above. An error number of 0 carries no system text, so a
    // fixed word stands in.
    return error.Errno() != 0 ? SystemErrorText(error.Errno()) : std::string("failed");
}

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
