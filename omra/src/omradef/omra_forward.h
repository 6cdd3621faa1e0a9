#pragma once
// Declarations of the types that the interfaces and registries of the data-access core name but
// that other units define: the interfaces only pass them by reference or shared pointer.
// A unit that defines one of them declares it with the same class key (class).

namespace qorv {
namespace calibration {
class ICalibrationTransformator;
class ICalibrationTransformatorFactory;
class ICalibrationTransformatorFactorySerialization;
}  // namespace calibration
}  // namespace qorv

namespace QORV {
namespace OMRA {

class SpectrumTypeKey;            // spectrum type key (polarity, acquisition mode, scan mode, MS/MS level)
class IParameterDefinitionEntry;  // one parameter definition
class ICalibrationInformationCommon;  // calibration information of one spectrum type
class ISerializableData;              // typed object with a type GUID and a binary form

namespace READ {
class IProcessedData;  // processed-data view (Voxen back end)
}  // namespace READ

namespace WRITE {
class IAcquiredData;   // acquired-data writer
class IProcessedData;  // processed-data writer (Voxen back end)
}  // namespace WRITE

}  // namespace OMRA
}  // namespace QORV
