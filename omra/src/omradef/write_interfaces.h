#pragma once
// The write view of one analysis: a writer back end (KVF or Voxen) implements these interfaces
// and a producer fills an analysis through them, then flushes it. They mirror the read view
// (read_interfaces.h) with setters in place of getters.
//
// Conventions:
// - Operations are not const: every one may change the object it is called on. Writer objects
//   are handed out and taken as shared pointers; an empty pointer stands for "none".
// - Results are the codes of READ::ReadResult read as write results: kDelivered (2: done),
//   kNoValue (0: nothing done, empty input) and kNotProvided (1: this back end does not
//   support the operation).
// - The order of the operations below is the contract between the writer back ends and their
//   callers; keep it. A root interface declares its destructor where it stands below (last
//   unless stated); a derived interface appends its operations after everything its base
//   declares (the base's destructor included). Bases are virtual, so an implementation may name
//   the base interface and the derived one as bases.
// - Every implementation wraps the body of each operation in a catch-all that calls
//   TranslateCurrentException, so an operation returns or throws a data-access exception (or
//   passes a standard or foreign exception unchanged).
// - A writer object that takes part in a flush hands itself to the writer's FlushDevice through
//   Accept (double dispatch); the device decides what it writes.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/gvl/src/generic/guid.h"
#include "omra/src/omradef/omra_forward.h"
#include "omra/src/omradef/read_interfaces.h"

namespace QORV {
namespace OMRA {
namespace WRITE {

using CGuid = ::QORV::GVL::GENERIC::CGuid;
using CalibrationTransformatorPtr = READ::CalibrationTransformatorPtr;
/// Parameter id to definition, the form in which the read side hands definitions out
/// (READ::IParameterDefinitionCollection::GetParameterDefinitionsAlt).
using ParameterDefinitionMap = std::map<int32_t, std::shared_ptr<const IParameterDefinitionEntry>>;

class FlushDevice;  // omra/src/omrageneric/flush_device.h

class IAcquiredDataMetaInfo;
class ISegment;
class IMSSpectrumParameter;
class IMSSpectrumRawData;
class IMSSpectrumReducedData;
class IProcessedDataMetaInfo;
class IMSProcSpectrumProfileData;
class IMSPeakList;

/// Receives the parameter definitions of an object.
class IParameterDefinitionCollection {
public:
    virtual int32_t SetParameterDefinitionCollection(const ParameterDefinitionMap& definitions) = 0;
    virtual ~IParameterDefinitionCollection() = default;
};

/// Values of named parameters, one list of (parameter id, value) pairs per value type, in the
/// value types and order of READ::IParameterValueCollection.
class IParameterValueCollection {
public:
    virtual int32_t SetParameterValues(
        const std::vector<std::pair<int32_t, std::vector<std::string>>>& values) = 0;
    virtual int32_t SetParameterValues(
        const std::vector<std::pair<int32_t, std::vector<double>>>& values) = 0;
    virtual int32_t SetParameterValues(
        const std::vector<std::pair<int32_t, std::vector<int32_t>>>& values) = 0;
    virtual int32_t SetParameterValues(const std::vector<std::pair<int32_t, std::string>>& values) = 0;
    virtual int32_t SetParameterValues(const std::vector<std::pair<int32_t, double>>& values) = 0;
    virtual int32_t SetParameterValues(const std::vector<std::pair<int32_t, int32_t>>& values) = 0;
    virtual ~IParameterValueCollection() = default;
};

/// One analysis being written. The writer collects what the adders give it and writes it out
/// no later than Flush.
class IAcquiredData {
public:
    /// The nil GUID when there is none.
    virtual CGuid GetSecondaryGuid() = 0;
    /// 2 when the writer supports the capability, 1 when not.
    virtual int32_t QueryCapability(int32_t capability) = 0;
    /// 2 when the identifier is not nil, else 0.
    virtual int32_t GetAnalysisGuid(CGuid& guid) = 0;

    /// The creators hand out a new writer object of this analysis, or an empty pointer when
    /// the back end has none of that kind.
    virtual std::shared_ptr<IAcquiredDataMetaInfo> CreateMetaInfo() = 0;
    virtual int32_t SetMetaInfo(const std::shared_ptr<IAcquiredDataMetaInfo>& metaInfo) = 0;
    virtual std::shared_ptr<IMSSpectrumParameter> CreateSpectrumParameter() = 0;
    virtual std::shared_ptr<IMSSpectrumRawData> CreateSpectrumRawData() = 0;
    virtual std::shared_ptr<IMSSpectrumReducedData> CreateSpectrumReducedData() = 0;

    /// Adds one spectrum to the segment that AddSegment returned `segmentGuid` for;
    /// `spectrumGuid` receives the identifier of the spectrum written.
    virtual int32_t AddSpectrum(CGuid& spectrumGuid, const CGuid& segmentGuid,
                                const std::shared_ptr<IMSSpectrumParameter>& parameter,
                                const std::shared_ptr<IMSSpectrumReducedData>& reducedData) = 0;
    virtual int32_t AddSpectrum(CGuid& spectrumGuid, const CGuid& segmentGuid,
                                const std::shared_ptr<IMSSpectrumParameter>& parameter,
                                const std::shared_ptr<IMSSpectrumRawData>& rawData) = 0;
    virtual int32_t AddSpectrum(CGuid& spectrumGuid, const CGuid& segmentGuid,
                                const std::shared_ptr<IMSSpectrumParameter>& parameter,
                                const std::shared_ptr<IMSSpectrumRawData>& rawData,
                                const std::shared_ptr<IMSSpectrumReducedData>& reducedData) = 0;
    /// The same three without a segment: the writer chooses it.
    virtual int32_t AddSpectrum(CGuid& spectrumGuid, const std::shared_ptr<IMSSpectrumParameter>& parameter,
                                const std::shared_ptr<IMSSpectrumReducedData>& reducedData) = 0;
    virtual int32_t AddSpectrum(CGuid& spectrumGuid, const std::shared_ptr<IMSSpectrumParameter>& parameter,
                                const std::shared_ptr<IMSSpectrumRawData>& rawData) = 0;
    virtual int32_t AddSpectrum(CGuid& spectrumGuid, const std::shared_ptr<IMSSpectrumParameter>& parameter,
                                const std::shared_ptr<IMSSpectrumRawData>& rawData,
                                const std::shared_ptr<IMSSpectrumReducedData>& reducedData) = 0;

    virtual std::shared_ptr<ISegment> CreateSegment() = 0;
    /// `segmentGuid` receives the identifier under which later spectra name the segment.
    virtual int32_t AddSegment(CGuid& segmentGuid, const std::shared_ptr<ISegment>& segment) = 0;
    /// Writes everything added so far to the output.
    virtual int32_t Flush() = 0;
    virtual ~IAcquiredData() = default;
};

/// Meta information of an analysis: its parameter definitions, then the items below.
class IAcquiredDataMetaInfo : public virtual IParameterDefinitionCollection {
public:
    virtual int32_t SetAnalysisPath(const std::string& path) = 0;
    virtual int32_t SetOperator(const std::string& text) = 0;
    /// ISO-8601 text.
    virtual int32_t SetAcquisitionDateTime(const std::string& text) = 0;
    virtual int32_t SetAcquisitionDateTimeNow() = 0;
    /// The four numbers of the analysis description.
    virtual int32_t SetDescriptionNumbers(int32_t first, int32_t second, int32_t third, int32_t fourth) = 0;
    virtual int32_t SetDescriptionText2(const std::string& text) = 0;
    virtual int32_t SetDescriptionText7(const std::string& text) = 0;
    virtual int32_t SetMetaInfoNumber(int32_t number) = 0;
    virtual int32_t SetDescriptionText4(const std::string& text) = 0;
    virtual int32_t SetDescriptionText5(const std::string& text) = 0;
    virtual int32_t SetAcquisitionMethod(const std::string& text) = 0;
    virtual int32_t SetDescriptionText9(const std::string& text) = 0;
    virtual int32_t SetDescriptionText10(const std::string& text) = 0;
    virtual int32_t SetIonSourceType(int32_t type) = 0;
    /// Appends a typed object (its type GUID and serialized bytes) to the analysis.
    virtual int32_t AddAnonymousData(const std::shared_ptr<const ISerializableData>& data) = 0;
    virtual int32_t Accept(FlushDevice& device) = 0;
};

/// One segment: its parameter values.
class ISegment : public virtual IParameterValueCollection {
public:
    virtual int32_t Accept(FlushDevice& device) = 0;
};

/// Parameters of one spectrum.
class IMSSpectrumParameter : public virtual IParameterValueCollection {
public:
    virtual int32_t SetSpectrumGuid(const CGuid& spectrumGuid) = 0;
    virtual int32_t SetCalibrationTransformator(const CalibrationTransformatorPtr& transformator) = 0;
    /// Precursor m/z values, outermost first, and one further value.
    virtual int32_t SetDoubleList(const std::vector<double>& values, double value) = 0;
    /// Retention time in seconds.
    virtual int32_t SetTimeStamp(double seconds) = 0;
    /// The codes of the spectrum-type key: polarity (0), acquisition mode (1), scan mode (2),
    /// in this slot order.
    virtual int32_t SetKeyCode0(int32_t code) = 0;
    virtual int32_t SetKeyCode2(int32_t code) = 0;
    virtual int32_t SetKeyCode1(int32_t code) = 0;
    virtual int32_t SetReservedPairA(int32_t first, int32_t second) = 0;
    virtual int32_t SetReservedPairB(int32_t first, int32_t second) = 0;
    virtual int32_t SetReservedPairC(int32_t first, int32_t second) = 0;
    virtual int32_t Accept(FlushDevice& device) = 0;
};

/// The common part of the data writers.
class IMSSpectrumData {
public:
    virtual int32_t SetIntensities(const std::vector<double>& intensities) = 0;
    virtual int32_t SetIntensities(const std::vector<float>& intensities) = 0;
    virtual int32_t SetIntensities(const std::vector<uint32_t>& intensities) = 0;
    virtual int32_t SetIntensities(const std::vector<int32_t>& intensities) = 0;
    virtual int32_t SetDataFloat(double value) = 0;
    virtual int32_t SetIntensityRange(const double& minimum, const double& maximum) = 0;
    virtual ~IMSSpectrumData() = default;
};

/// Profile data.
class IMSSpectrumRawData : public virtual IMSSpectrumData {
public:
    virtual int32_t SetDataInt(int32_t value) = 0;
    virtual int32_t Accept(FlushDevice& device) = 0;
};

/// Line (peak) data: its own root, whose destructor comes last.
class IMSSpectrumReducedData {
public:
    virtual int32_t SetDataInt(int32_t value) = 0;
    virtual int32_t SetDataFloat(double value) = 0;
    virtual int32_t SetRange(double first, double last) = 0;
    virtual int32_t SetSecondRange(double first, double last) = 0;
    /// The peak columns, in this slot order: column 2, column 1 (the masses), columns 3 to 6.
    virtual int32_t SetColumn2(const std::vector<double>& values) = 0;
    virtual int32_t SetColumn1(const std::vector<double>& values) = 0;
    virtual int32_t SetColumn3(const std::vector<double>& values) = 0;
    virtual int32_t SetColumn4(const std::vector<double>& values) = 0;
    virtual int32_t SetColumn5(const std::vector<double>& values) = 0;
    virtual int32_t SetColumn6(const std::vector<double>& values) = 0;
    virtual int32_t Accept(FlushDevice& device) = 0;
    virtual ~IMSSpectrumReducedData() = default;
};

/// Processed data of an analysis (the Voxen writer's): processed spectra and their peak lists.
class IProcessedData {
public:
    virtual CGuid GetSecondaryGuid() = 0;
    virtual int32_t QueryCapability(int32_t capability) = 0;
    virtual int32_t GetAnalysisGuid(CGuid& guid) = 0;
    virtual std::shared_ptr<IProcessedDataMetaInfo> CreateMetaInfo() = 0;
    virtual int32_t SetMetaInfo(const std::shared_ptr<IProcessedDataMetaInfo>& metaInfo) = 0;
    virtual std::shared_ptr<IMSSpectrumParameter> CreateSpectrumParameter() = 0;
    virtual std::shared_ptr<IMSProcSpectrumProfileData> CreateSpectrumProfileData() = 0;
    virtual std::shared_ptr<IMSPeakList> CreatePeakList() = 0;
    /// `spectrumGuid` receives the identifier of the spectrum written.
    virtual int32_t AddSpectrum(CGuid& spectrumGuid, const std::shared_ptr<IMSSpectrumParameter>& parameter,
                                const std::shared_ptr<IMSProcSpectrumProfileData>& profileData) = 0;
    /// Writes the peak list of the spectrum `spectrumGuid`; `peakListGuid` receives the
    /// identifier of what was written.
    virtual int32_t AddPeakList(CGuid& peakListGuid, const std::shared_ptr<IMSPeakList>& peakList,
                                const CGuid& spectrumGuid) = 0;
    /// Pairs a processed spectrum with the raw spectrum it came from.
    virtual int32_t SetGuidPair(const CGuid& processedGuid, const CGuid& rawGuid) = 0;
    virtual int32_t SetAnalysisGuid(const CGuid& guid) = 0;
    virtual int32_t Flush() = 0;
    virtual ~IProcessedData() = default;
};

/// Meta information of processed data: its parameter definitions, then the items below.
class IProcessedDataMetaInfo : public virtual IParameterDefinitionCollection {
public:
    virtual int32_t SetOperator(const std::string& text) = 0;
    /// ISO-8601 text.
    virtual int32_t SetAcquisitionDateTime(const std::string& text) = 0;
    virtual int32_t SetAcquisitionDateTimeNow() = 0;
    virtual int32_t SetAnalysisMethodPath(const std::string& path) = 0;
    virtual int32_t Accept(FlushDevice& device) = 0;
};

/// Processed profile data.
class IMSProcSpectrumProfileData : public virtual IMSSpectrumData {
public:
    virtual int32_t Accept(FlushDevice& device) = 0;
};

/// A peak list.
class IMSPeakList {
public:
    virtual int32_t SetCreator(const std::string& text) = 0;
    virtual int32_t SetDateTime(const std::string& text) = 0;
    virtual int32_t SetNumberOfSummedSpectra(int32_t count) = 0;
    virtual int32_t SetSpectrumID(const std::string& text) = 0;
    virtual int32_t SetParentMass(double mass) = 0;
    virtual int32_t SetParentCharge(int32_t charge) = 0;
    virtual int32_t SetFragmentAllFlag(int32_t flag) = 0;
    virtual int32_t SetFragmentNonFlag(int32_t flag) = 0;
    /// Every peak as attribute name to value; the list replaces the peaks set before.
    virtual int32_t SetAllPeaks(const std::vector<std::map<std::string, double>>& peaks) = 0;
    /// Hands the list to the device, which writes it: 2 when written, else 0.
    virtual int32_t Accept(FlushDevice& device) = 0;
    virtual ~IMSPeakList() = default;
};

}  // namespace WRITE
}  // namespace OMRA
}  // namespace QORV
