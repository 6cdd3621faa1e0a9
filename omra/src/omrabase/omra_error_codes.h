#pragma once
// The error codes the data-access library raises with its exceptions (omra_exception.h). The
// conversion log reports them as "Error ID", so the values never change.

#include <cstdint>

namespace QORV {
namespace OMRA {

namespace OmraError {
enum Code : int32_t {
    UnknownFailure = 0,             ///< a failure of unknown kind, wrapped where an analysis is opened
    FactoryNotRegistered = 1,       ///< a calibration factory was asked for before one was registered
    InvalidTimeStampBase = 18,      ///< a retention-time base of 0 ticks per second
    InvalidIndex = 32,              ///< an index beyond a table's end
    UnknownDataFormat = 48,         ///< no data format recognised in an analysis folder
    NoOpenerForFormat = 51,         ///< a recognised format without a registered opener
    InvalidFactory = 54,            ///< an empty factory handed to the factory registry
    FolderNotListable = 97,         ///< a folder that cannot be listed
    InvalidAccessMode = 98,         ///< a container file opened with an unknown access mode
    WritingIncomplete = 101,        ///< a container block written only in part
    LowLevelIoFailed = 116,         ///< a tell, seek or length query of a container file failed
    FileMissing = 120,              ///< an analysis path that does not exist
    FormatNotClassified = 124,      ///< an analysis path that cannot be classified
    UnsupportedVersion = 304,       ///< a stored record version this reader does not know
    CompressionCallFailed = 1793,   ///< a compression plug-in call failed without an error text
    CompressionPluginError = 1799,  ///< a compression plug-in call failed with its own error text
};
}  // namespace OmraError

}  // namespace OMRA
}  // namespace QORV
