#pragma once
// The codes of the GVL error-code table. GetErrorText (gvl_exception.h) gives each code's text;
// the values are stored in logs and compared by callers, so they never change.

namespace QORV {
namespace GVL {
namespace GENERIC {

namespace GvlError {
enum Code : long {
    UnknownError = 0,                  ///< "Unknown error"
    DetailOnly = 1,                    ///< the detail text alone
    NullPointer = 2,                   ///< "NULL pointer to be dereferenced"
    FileReadError = 3,                 ///< "Read error from file <detail>"
    FileWriteError = 4,                ///< "Write error on file <detail>"
    FileExists = 5,                    ///< "File <detail> exists"
    FileDoesNotExist = 6,              ///< "File <detail> does not exist"
    DirectoryDoesNotExist = 7,         ///< "Directory <detail> does not exist"
    InvalidDirectoryName = 8,          ///< "'<detail>' is not a valid directory name"
    InvalidDriveName = 9,              ///< "'<detail>' is not a valid drive name"
    NotADirectory = 10,                ///< "'<detail>' is not a directory"
    MakeDirectoryFailed = 11,          ///< "Make directory '<detail>' failed"
    FileInformationUnavailable = 12,   ///< "Cannot get information for file/directory '<detail>'."
    FileInformationAccessDenied = 13,  ///< as 12, "-- access denied" with advice
    DirectoryNotEmpty = 14,            ///< "Directory '<detail>' is not empty"
    FileTooLarge = 15,                 ///< "File '<detail>' is too large"
    VariantNotByteArray = 16,
    VariantDataNull = 17,
    VariantNotOneDimensional = 18,
    VariantDataInaccessible = 19,
    BinaryDataInaccessible = 20,   ///< "The data of the CBinary is not accessible"
    ReadOutOfBounds = 21,          ///< "Reading from CBinaryReader out of bounds (<detail>)"
    InvalidStorageAlignment = 22,  ///< "... using an invalid storage alignment (32bit/64bit) (<detail>)"
    CollectionInsertFailed = 23,
    PositionOutOfBounds = 24,  ///< "Provided position of the binary out of bounds (<detail>)"
    WrongMagicNumber = 25,     ///< "Reading wrong CMagicNumber from CBinaryReader (<detail>)"
    VersionAsStringUninitialised = 26,
    VersionAsLongUninitialised = 27,
    VersionMajorUninitialised = 28,
    VersionMinorUninitialised = 29,
    VersionCompareUninitialised = 30,
    VersionWriteUninitialised = 31,
    WrongVersionNumber = 32,  ///< "Reading wrong CVersionNumber from CBinaryReader (<detail>)"
    RegistryConnectFailed = 33,
    RegistryCreateKeyFailed = 34,
    RegistryOpenKeyFailed = 35,
    RegistryGetValueFailed = 36,
    RegistrySetValueFailed = 37,
    CryptoContextFailed = 38,
    CryptoGetKeyFailed = 39,
    CryptoCreateKeyFailed = 40,
    CryptoUnknownKeyType = 41,
    CryptoDecodeKeyFailed = 42,
    CryptoExportKeyFailed = 43,
    CryptoExportUnencrypted = 44,
    CryptoEncryptFailed = 45,
    CryptoDecryptFailed = 46,
    CryptoPasswordFormat = 47,
    InterfaceError = 48,            ///< "Interface: <detail>"
    DateTimeIllegalValues = 49,     ///< "DateTime: Illegal values<detail>"
    DateTimeIllegalTimezone = 50,   ///< "DateTime: Illegal timezone<detail>"
    MagicNumberUninitialised = 51,  ///< "Using a CMagicNumber that is not initialized."
    DiskFreeInformationUnavailable = 52,
};
/// The number of codes in the table (0 to Count - 1).
constexpr long Count = 53;
}  // namespace GvlError

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
