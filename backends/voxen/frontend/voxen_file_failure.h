#pragma once
// The reason a file operation of a Voxen reader failed, for the message of the exception it
// raises. The path is not repeated: the file exceptions carry it as their file name.

#include <string>

#include "platform/files/file_io.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

/// "larger than N bytes", "not a regular file" or the system's text of the error number.
std::string FileFailureReason(const lumivane::platform::FileError& error);

/// The system's text of the error number `error`.
std::string SystemErrorText(int error);

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
