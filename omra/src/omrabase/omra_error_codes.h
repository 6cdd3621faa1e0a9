#pragma once
// The error codes the data-access library raises with its exceptions (omra_exception.h). The
// conversion log reports them as "Error ID", so the values never change.

#include <cstdint>

namespace QORV {
namespace OMRA {

namespace OmraError {
enum Code : int32_t {
    UnknownFailure = 0,                  ///< a failure of unknown kind, wrapped where an analysis is opened
    FactoryNotRegistered = 1,            ///< a calibration factory was asked for before one was registered
    InvalidCalibration = 1,              ///< a KVF spectrum without a calibration asked for its transformator
    UnexpectedParameterValueType = 1,    ///< a parameter definition of none of the six value types given to
                                         ///< the Voxen writer
    EmptyWriteObject = 1,                ///< an empty object handed to the KVF analysis writer
    FlushDeviceWithoutWriter = 1,        ///< a KVF flush device built without an analysis writer
    VoxenSpectrumWithoutParameter = 1,   ///< a Voxen spectrum added without its parameter object
    VoxenWriteWithoutParameters = 1,     ///< intensities or a flush given to the Voxen flush device before
                                         ///< the parameters of a spectrum
    UnknownParameterType = 3,            ///< a Voxen definition-table type whose base type or dimension
                                         ///< names no value type
    UnknownVoxenAnalysisType = 4,        ///< a Voxen spectrum of an analysis type without a calibration
    VoxenSpectrumKindUnknown = 4,        ///< a Voxen spectrum written neither as acquired nor as processed
    ParameterTypeNotSupported = 5,       ///< a KVF parameter definition of an unsupported data type
    UnknownScanDataType = 5,             ///< a KVF scan record whose element type is not one of the five
    GvlFailure = 6,                      ///< a failure of the base library or the KLO container inside
                                         ///< the KLO back end (damaged block, short record, missing file)
    WrongMagicNumber = 7,                ///< a KLO record whose type magic is not the expected one
    WrongResourceType = 8,               ///< a KVF record whose type or tag is not the expected one
    VoxenParameterUnreadable = 17,       ///< a Voxen point count that is missing or not a number,
                                         ///< parameter files of a spectrum folder that cannot be
                                         ///< parsed, or an instrument type that is not a number
    VoxenParameterNotSaved = 18,         ///< a Voxen parameter value the writer cannot store
    InvalidTimeStampBase = 18,           ///< a retention-time base of 0 ticks per second
    InvalidParameterDefinition = 18,     ///< a KVF parameter definition with id 0xFFFF or no name
    DuplicateParameterName = 18,         ///< a Voxen definition table naming one parameter twice
    KvfValueNotStorable = 18,            ///< a value given to the KVF write front end that its field
                                         ///< cannot hold (a code beyond its byte, a retention time
                                         ///< that is negative, not a number or out of range)
    VoxenFolderNameUnknown = 18,         ///< a Voxen buffer or analysis type without a folder name
    VoxenUnknownParameterId = 18,        ///< a parameter id given to the Voxen writer that its definitions
                                         ///< do not hold
    VoxenIntensityNotStorable = 18,      ///< an intensity or limit the Voxen writer cannot hold as a
                                         ///< 32-bit integer (not a number, or out of range)
    VoxenTofConstantsMissing = 19,       ///< a Voxen TOF or Vorm spectrum without its TOF constants
    VoxenFastConstantsMissing = 20,      ///< a Voxen FAST segment spectrum without its TOF constants
    VoxenLinearConstantsMissing = 21,    ///< a Voxen FAST pasted spectrum without its first and last mass
    VoxenVormConstantsMissing = 22,      ///< a Voxen Vorm spectrum without its Vorm constants
    VoxenIcrConstantsMissing = 23,       ///< a Voxen ICR spectrum without its ICR constants
    InvalidParameterDefinitionKey = 25,  ///< a KVF parameter definition id given twice
    AnyCodeInSpectrumKey = 25,           ///< a spectrum type key of a spectrum with a code 254
    ReferenceCalibratorKeyUsed = 25,     ///< a KVF reference calibration added twice for one spectrum type
    VoxenDuplicateSpectrumGuid = 25,     ///< two Voxen spectrum folders of one analysis with one identity
    InvalidIndex = 32,                   ///< an index beyond a table's end
    IdentifierMismatch = 32,             ///< KVF spectrum parts that belong to different spectra
    InvalidSegmentNumber = 32,           ///< a KVF spectrum written for a segment not added yet
    VoxenPeakListPathUnknown = 36,       ///< a Voxen peak list added with no known place to write it
    VoxenSpectrumPathRefused = 41,       ///< a Voxen spectrum folder named outside the analysis folder
    VoxenSpectrumPathInvalid = 41,       ///< a Voxen spectrum folder path without expno, name and base
    UnknownDataFormat = 48,              ///< no data format recognised in an analysis folder
    FactoryPluginExportMissing = 48,     ///< the KVF factory plug-in lacks one of its four exports
    NoOpenerForFormat = 51,              ///< a recognised format without a registered opener
    NoAnalysisWriter = 51,               ///< a KVF object factory that gave no analysis writer
    InvalidFactory = 54,                 ///< an empty factory handed to the factory registry
    UnknownFactoryKind = 55,             ///< a KVF object factory of an unknown kind
    VoxenNoTransformator = 64,           ///< m/z values of a Voxen spectrum without calibration, or a
                                         ///< stored Voxen calibration text that cannot be read
    VoxenCalibrationTextNotStored = 65,  ///< a calibration text the Voxen writer cannot store as "NRXCal"
    NoValidCalibrator = 66,              ///< masses, raw values or m/z ranges asked for without a calibration
    UnknownCalibrationStrategy = 67,     ///< a calibration strategy without a Voxen analysis type
    VoxenDataPointsUndefined = 68,       ///< a linear Voxen calibration written without a point count
    PeakListUnreadable = 81,             ///< a peak list that cannot be loaded or parsed, lacks its
                                         ///< root element, or cannot take another peak
    FolderNotListable = 97,              ///< a folder that cannot be listed
    InvalidAccessMode = 98,              ///< a container file opened with an unknown access mode
    FileNotOpened = 98,                  ///< a Voxen parameter or intensity file that cannot be opened
    FileNotCreated = 98,                 ///< a KVF analysis file or calib.bin that cannot be created
    ReadingIncomplete = 100,             ///< a container block read only in part
    FileReadIncomplete = 100,            ///< a Voxen file that delivers fewer bytes than asked for, or
                                         ///< none, or is too large to be read whole
    WritingIncomplete = 101,             ///< a container block written only in part
    VoxenFolderNotInitialized = 105,     ///< Voxen spectrum folders or data files that cannot be created
    RepairFailed = 112,                  ///< rebuilding a damaged KVF side file threw
    VoxenWriteFailed = 113,              ///< Voxen intensities or parameter files that cannot be written
    VoxenCalibrationNotStored = 113,     ///< Voxen calibration constants that cannot be stored
    VoxenStorageTypeMismatch = 114,      ///< Voxen intensities of another type than the spectrum's kind
    PeakListNotFlushed = 115,            ///< a peak list that cannot be written to its file
    LowLevelIoFailed = 116,              ///< a tell, seek or length query of a container file failed
    FolderNotCreatable = 119,            ///< a folder for a new side file could not be created
    FileMissing = 120,                   ///< an analysis path that does not exist
    NotEnoughDiskSpace = 121,            ///< too little free space left for a side file
    EmptyParameterFile = 122,            ///< a Voxen parameter file of length 0
    PathIsFolder = 123,                  ///< a file name that denotes a folder
    FormatNotClassified = 124,           ///< an analysis path that cannot be classified (also: folder
                                         ///< missing, or a copy or move of a side-file repair failed)
    FileAlreadyExists = 125,             ///< a side file to be created exists already
    FreeSpaceUnavailable = 127,          ///< the free disk space could not be determined
    FileHeldByAcquisition = 128,         ///< a file held by an acquisition or not exclusively writable
    AnalysisOpenFailed = 129,            ///< analysis.kvf exists but cannot be opened for reading
    IndexGuidMismatch = 131,             ///< a KVF index written for another container
    MissingContent = 133,                ///< a KVF side file without its file-end record
    BadContainerHeader = 133,            ///< a KLO container file whose header is damaged
    EmptySpectrumWriteObject = 133,      ///< a KVF spectrum write wrapper over an empty container object
    MissingSpectrumPart = 135,           ///< a KVF spectrum without the line or scan record asked for
    EmptySource = 136,                   ///< a front end built over an empty pointer to its source
    EmptySpectrumPart = 137,             ///< a KVF spectrum part over an empty container object
    SpectrumConditionUnavailable = 137,  ///< a KVF spectrum condition that could not be built
    EmptyMetaInfo = 144,                 ///< a KVF meta-information wrapper over an empty object
    MetaInfoNotOpened = 144,             ///< a KVF analysis whose meta information cannot be found
    EmptyVariableTable = 144,            ///< a KLO analysis whose variable-table block is empty
    MissingGlobalData = 144,             ///< a KLO analysis without its global-data block
    EmptySegment = 145,                  ///< a KVF segment wrapper over an empty segment condition
    InvalidSegmentGuid = 145,            ///< a KVF spectrum written for a segment identifier that
                                         ///< AddSegment did not hand out
    DefinitionTableUnavailable = 146,    ///< a Voxen definition table that is missing, unreadable or not
                                         ///< well-formed, or an executable folder that cannot be found
    EmptyInstrumentInfo = 147,           ///< a KVF instrument wrapper over an empty object
    EmptyAnalysisCondition = 148,        ///< a KVF analysis-parameter wrapper over an empty object
    SideFileHeaderTimeout = 164,         ///< a KVF side file whose headers never became readable
    InvalidLineSpectrumType = 256,       ///< a KVF line spectrum whose line type is not 16, 256 or 4096
    UnexpectedScanDataType = 257,        ///< a KVF scan data type without a read element type
    UnknownVoxenAcquisitionMode = 258,   ///< a complete Voxen spectrum folder whose kind cannot be told
    OperationNotSupported = 259,         ///< a KVF factory operation this build does not offer
    VoxenIcrNotWritable = 259,           ///< an ICR/FTMS calibration given to the Voxen writer
    VoxenSpectrumTypeNotWritable = 259,  ///< a Voxen spectrum-type code without compatibility parameters
    VoxenNoSpectrumData = 288,           ///< a Voxen spectrum that delivers no intensities or m/z values
    UnsupportedVersion = 304,            ///< a stored record version this reader does not know (also
                                         ///< a KLO summary layout or instrument-information version)
    AnalysisFinished = 1281,             ///< a KVF analysis written to after it was finished
    AcquisitionReadTimeout = 1537,       ///< an acquired side file whose headers never became readable
    CompressionCallFailed = 1793,        ///< a compression plug-in call failed without an error text
    AnalysisBeingAcquired = 1796,        ///< a KVF index that stays unreadable during acquisition
    StandardCompressorMissing = 1797,    ///< compressed scan data set while no standard compressor is known
    ScanCompressorMissing = 1798,        ///< the scan compressor a KVF analysis lists is not installed
    CompressionPluginError = 1799,       ///< a compression plug-in call failed with its own error text
    DuplicateExtension = 2049,           ///< a KVF extension list given a second object of one type
};
}  // namespace OmraError

}  // namespace OMRA
}  // namespace QORV
