#pragma once
// The read view of the processed side of an analysis: processed spectra (their processing
// parameters and processed profile data) and their peak lists. Only the Voxen back end offers it;
// its opener sits in the processed-data map of the read registry, which no conversion consults.
//
// The conventions of read_interfaces.h hold: every operation is const, objects are handed out as
// shared pointers to const interfaces, the operation order below is the contract (a root
// interface declares its destructor where it stands, a derived one appends after its base),
// results are the ReadResult codes, and every implementation lets its failures leave through
// TranslateCurrentException.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "omra/src/omradef/read_interfaces.h"

namespace QORV {
namespace OMRA {
namespace READ {

class IProcessedDataMetaInfo;
class IMSProcSpectrum;
class IMSProcSpectrumParameter;
class IMSProcSpectrumProfileData;
class IMSPeakList;

/// The processed data of an analysis; the root object of the processed-data opener.
class IProcessedData {
public:
    virtual CGuid GetSecondaryGuid() const = 0;
    /// 2 when the back end has the capability, 1 when not.
    virtual int32_t QueryCapability(int32_t capability) const = 0;
    /// 2 when the identifier was delivered, else 0.
    virtual int32_t GetAnalysisGuid(CGuid& guid) const = 0;
    /// Re-reads what was added since the analysis was opened: 2, or 0 when there is nothing to
    /// refresh.
    virtual int32_t Refresh() const = 0;
    virtual std::shared_ptr<const IProcessedDataMetaInfo> GetMetaInfo() const = 0;
    /// Empties the vector, then appends the processed spectra in index order.
    virtual int32_t GetSpectra(std::vector<std::shared_ptr<const IMSProcSpectrum>>& spectra) const = 0;
    /// Processed spectrum identifier to the identifier of the raw spectrum it was made from:
    /// 2 when filled, 0 when empty.
    virtual int32_t GetGuidPairMap(std::map<CGuid, CGuid>& processedToRaw) const = 0;
    /// The extension object of the processed data; empty when there is none.
    virtual std::shared_ptr<const IExtensionObject> GetExtensionObject() const = 0;
    /// Processed spectrum identifier to index: 2 when filled, 0 when empty.
    virtual int32_t GetGuidIndexMap(std::map<CGuid, int32_t>& guidToIndex) const = 0;
    /// The identifier of the processed spectrum made from the raw spectrum `rawGuid`; nil when
    /// there is none.
    virtual CGuid GetProcessedGuid(const CGuid& rawGuid) const = 0;
    virtual AnalysisKind GetAnalysisKind() const = 0;
    virtual ~IProcessedData() = default;
};

/// Meta information of processed data: its parameter definitions, then the items below.
class IProcessedDataMetaInfo : public virtual IParameterDefinitionCollection {
public:
    virtual int32_t GetAnalysisName(std::string& text) const = 0;
    virtual int32_t GetOperatorName(std::string& text) const = 0;
    /// ISO-8601 text with milliseconds.
    virtual int32_t GetAcquisitionDateTime(std::string& text) const = 0;
    virtual int32_t GetInstrumentKind(InstrumentKind& kind) const = 0;
    /// The path of the file holding the method the analysis was processed with.
    virtual int32_t GetAnalysisMethodPath(std::string& path) const = 0;
};

/// One processed spectrum. Its parts may be built on first request and cached by the back end;
/// every part shares ownership of what it was taken from.
class IMSProcSpectrum {
public:
    virtual std::shared_ptr<const IMSProcSpectrumParameter> GetParameter() const = 0;
    virtual std::shared_ptr<const IMSProcSpectrumProfileData> GetProfileData() const = 0;
    /// The spectrum's peak list (its operations answer 0 when the spectrum has none).
    virtual std::shared_ptr<const IMSPeakList> GetPeakList() const = 0;
    virtual ~IMSProcSpectrum() = default;
};

/// The parameters of a processed spectrum: its parameter values, then the items below.
class IMSProcSpectrumParameter : public virtual IParameterValueCollection {
public:
    virtual int32_t GetCalibrationTransformator(CalibrationTransformatorPtr& transformator) const = 0;
    /// Precursor m/z values, appended: 2 when one was given, else 0.
    virtual int32_t GetDoubleList(std::vector<double>& values) const = 0;
    /// The identifier of the processed spectrum: 2 when delivered, else 0.
    virtual int32_t QueryCondition(CGuid& spectrumGuid) const = 0;
    /// 0 when the code is 255, else 2 (the same for the two code getters below).
    virtual int32_t GetPolarityCode(int32_t& polarity) const = 0;
    virtual int32_t GetSecondaryTypeCode(uint8_t& code) const = 0;
    virtual int32_t GetSpectrumTypeCode(int32_t& code) const = 0;
    /// Three yes/no queries about a pair of values: 2 for yes, else 0.
    virtual int32_t QueryIndexedValue1(int32_t first, int32_t second) const = 0;
    virtual int32_t QueryIndexedValue2(int32_t first, int32_t second) const = 0;
    virtual int32_t QueryIndexedValue3(int32_t first, int32_t second) const = 0;
};

/// Processed profile data.
class IMSProcSpectrumProfileData : public virtual IMSSpectrumData {};

/// The peak list of a processed spectrum. Every getter but the first answers 2 when it
/// delivered, else 0, and writes its out-argument only when it delivers.
class IMSPeakList {
public:
    /// The number of peaks; 0 when there is no peak list.
    virtual int32_t GetNumberOfPeaks() const = 0;
    virtual int32_t GetCreator(std::string& text) const = 0;
    virtual int32_t GetDateTime(std::string& text) const = 0;
    virtual int32_t GetNumberOfSummedSpectra(int32_t& count) const = 0;
    virtual int32_t GetSpectrumID(std::string& text) const = 0;
    virtual int32_t GetParentMass(double& mass) const = 0;
    virtual int32_t GetParentCharge(int32_t& charge) const = 0;
    virtual int32_t GetFragmentAllFlag(bool& flag) const = 0;
    virtual int32_t GetFragmentNonFlag(bool& flag) const = 0;
    /// Every peak as attribute name to value, in peak order; replaces the vector's content.
    virtual int32_t GetAllPeaks(std::vector<std::map<std::string, double>>& peaks) const = 0;
    virtual ~IMSPeakList() = default;
};

}  // namespace READ
}  // namespace OMRA
}  // namespace QORV
