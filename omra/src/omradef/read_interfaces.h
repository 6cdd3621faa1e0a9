#pragma once
// The read view of one analysis, which every back end implements and the conversion engine
// consumes.
//
// Conventions:
// - Every operation is const. Objects are handed out as shared pointers to const interfaces and
//   may be kept after their parent is released.
// - The order of the operations below is the contract between the back ends and their callers;
//   keep it. A root interface declares its destructor last; a derived interface appends its
//   operations after everything its base declares (the base's destructor included). Bases are
//   virtual, so an implementation may name the base interface and the derived one as bases.
// - A getter fills its out-argument (cleared first) and returns a ReadResult code:
//   kDelivered (2), kNoValue (0: empty text, empty list, zero, nil identifier),
//   kNotProvided (1: this back end does not provide the item) or kWithheld (3: the analysis
//   holds the item, but damage leaves its value unknown). Callers treat every code other than
//   kDelivered as "no value"; an output leaves a withheld value out rather than write a stand-in
//   for it. Operations that return a shared pointer return an empty one for "none".
// - Every implementation wraps the body of each operation in a catch-all that calls
//   TranslateCurrentException, so an operation returns or throws a data-access exception (or
//   passes a standard or foreign exception unchanged).
// - Parameter values are (parameter id, value) pairs; the id is that of a parameter definition.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/gvl/src/generic/guid.h"
#include "omra/src/omradef/data_element_type.h"
#include "omra/src/omradef/data_format_id.h"
#include "omra/src/omradef/omra_forward.h"
#include "omra/src/omradef/parameter_definition_entry.h"
#include "omra/src/omrageneric/calibration_information.h"
#include "omra/src/omrageneric/spectrum_type_key.h"
#include "platform/files/folder_entries.h"

namespace QORV {
namespace OMRA {
namespace READ {

/// Result codes of the read and write interfaces.
enum ReadResult : int32_t {
    kNoValue = 0,
    kNotProvided = 1,
    kDelivered = 2,
    /// The analysis holds the item for this object, but its damage leaves the value unknown (the
    /// back end tells why): not zero, not "none", and not to be written.
    kWithheld = 3,
};

/// kDelivered when the value was given, kNoValue when it was not.
inline int32_t Delivered(bool delivered) { return delivered ? kDelivered : kNoValue; }

using CGuid = ::QORV::GVL::GENERIC::CGuid;
using CalibrationTransformatorPtr = std::shared_ptr<::qorv::calibration::ICalibrationTransformator>;

class IAcquiredDataMetaInfo;
class IInstrumentInfo;
class IAcquiredDataParameter;
class IQuickInfo;
class IExtensionObject;
class ISegment;
class IMSSpectrum;
class IMSSpectrumParameter;
class IMSSpectrumRawData;
class IMSSpectrumReducedData;

/// Values of named parameters, one list per value type. 2 when the list is not empty, else 0.
class IParameterValueCollection {
public:
    virtual int32_t GetParameterValues(
        std::vector<std::pair<int32_t, std::vector<std::string>>>& values) const = 0;
    virtual int32_t GetParameterValues(
        std::vector<std::pair<int32_t, std::vector<double>>>& values) const = 0;
    virtual int32_t GetParameterValues(
        std::vector<std::pair<int32_t, std::vector<int32_t>>>& values) const = 0;
    virtual int32_t GetParameterValues(std::vector<std::pair<int32_t, std::string>>& values) const = 0;
    virtual int32_t GetParameterValues(std::vector<std::pair<int32_t, double>>& values) const = 0;
    virtual int32_t GetParameterValues(std::vector<std::pair<int32_t, int32_t>>& values) const = 0;
    virtual ~IParameterValueCollection() = default;
};

/// Analysis-level parameter values.
class IAcquiredDataParameter : public virtual IParameterValueCollection {};

/// The parameter definitions of an analysis.
class IParameterDefinitionCollection {
public:
    /// Parameter name to parameter id.
    virtual int32_t GetParameterDefinitions(std::map<std::string, int32_t>& definitions) const = 0;
    /// Parameter id to definition.
    virtual int32_t GetParameterDefinitionsAlt(
        std::map<int32_t, std::shared_ptr<const IParameterDefinitionEntry>>& definitions) const = 0;
    virtual ~IParameterDefinitionCollection() = default;
};

/// Four 32-bit values describing an analysis; the second is 1 for an analysis with one
/// spectrum and 2 for more. The others are each back end's.
struct AnalysisKind {
    int32_t value0 = 0;
    int32_t spectrumMultiplicity = 0;
    int32_t value2 = 0;
    int32_t value3 = 0;
};

/// One analysis; the root object that Open returns.
class IAcquiredData {
public:
    /// Detects the data format of `path`, hands the path as given to the opener registered for
    /// that format and returns what it returns. Failures: COMRAFileException 120 (missing
    /// path), 124 (unclassifiable path), 97 (a folder cannot be listed);
    /// COMRAFactoryException 48 (no format recognised), 51 (no opener for the format); an
    /// opener's data-access exception unchanged; any other failure COMRABaseException 0 whose
    /// message keeps the original text.
    static std::shared_ptr<const IAcquiredData> Open(const std::string& path);
    /// Open that also tells the format it detected, so that a caller needs no detection of its own.
    static std::shared_ptr<const IAcquiredData> Open(const std::string& path, DataFormatId& format);

    virtual CGuid GetSecondaryGuid() const = 0;
    /// 2 when the back end has the capability, 1 when not.
    virtual int32_t QueryCapability(int32_t capability) const = 0;
    /// 2 when the identifier is not nil, else 0.
    virtual int32_t GetAnalysisGuid(CGuid& guid) const = 0;
    /// True while the acquisition is still writing the analysis.
    virtual bool IsBeingAcquired() const = 0;
    /// Re-reads what an ongoing acquisition added: 2, or 0 when there is nothing to refresh.
    virtual int32_t Refresh() const = 0;
    virtual std::shared_ptr<const IAcquiredDataMetaInfo> GetMetaInfo() const = 0;
    virtual std::shared_ptr<const IInstrumentInfo> GetInstrumentInfo() const = 0;
    virtual std::shared_ptr<const IAcquiredDataParameter> GetParameters() const = 0;
    virtual std::shared_ptr<const IQuickInfo> GetQuickInfo() const = 0;
    virtual std::shared_ptr<const IExtensionObject> GetExtensionObject() const = 0;
    virtual int32_t GetSegments(std::vector<std::shared_ptr<const ISegment>>& segments) const = 0;
    /// The segments added since the last refresh, in the form of GetSegments.
    virtual int32_t GetSegmentsSinceRefresh(std::vector<std::shared_ptr<const ISegment>>& segments) const = 0;
    /// Empties the vector, then appends one spectrum per index 0 to n-1.
    virtual int32_t GetSpectra(std::vector<std::shared_ptr<const IMSSpectrum>>& spectra) const = 0;
    /// As GetSpectra, after refreshing the spectrum count.
    virtual int32_t RefreshAndGetSpectra(std::vector<std::shared_ptr<const IMSSpectrum>>& spectra) const = 0;
    /// Appends the spectra whose index is not yet in the vector (from its current length up to
    /// the count - 1): 2, or 0 when the back end does not support it.
    virtual int32_t GetSpectraSinceLast(std::vector<std::shared_ptr<const IMSSpectrum>>& spectra) const = 0;
    /// Spectrum id (the retention time in seconds) to index: 2 when filled, 0 when empty.
    virtual int32_t GetSpectrumIdIndexMap(std::map<double, int32_t>& idToIndex) const = 0;
    /// Spectrum identifier to index: 2 when filled, 0 when empty.
    virtual int32_t GetGuidIndexMap(std::map<CGuid, int32_t>& guidToIndex) const = 0;
    virtual AnalysisKind GetAnalysisKind() const = 0;
    /// Calls `visit` with the raw data file of every spectrum GetSpectra lists, in the list's
    /// order: the file that holds the spectrum's acquired data, as the spectrum's reading opens
    /// it (spelled as it is on disk). kDelivered when the back end keeps a raw data file per
    /// spectrum; kNotProvided, with no call, when the data lie in the analysis file (the default).
    virtual int32_t VisitRawFiles(const std::function<void(const std::string& file)>& visit) const {
        static_cast<void>(visit);
        return kNotProvided;
    }
    /// The raw data file of spectrum `index` of GetSpectra, as VisitRawFiles names it: kDelivered
    /// with `file` written; kNoValue for an index outside the list; kNotProvided, `file`
    /// untouched, for a back end without raw data files per spectrum (the default).
    virtual int32_t GetSpectrumRawFile(int32_t index, std::string& file) const {
        static_cast<void>(index);
        static_cast<void>(file);
        return kNotProvided;
    }
    /// Calls `visit` with every folder the opening listed (the folder the analysis was found in
    /// and each below it) and the entries its listing held, so that a caller can look for other
    /// analyses there without listing the tree again: kDelivered while the back end keeps those
    /// listings (a Voxen analysis until it first lists its spectra); kNotProvided, with no call,
    /// otherwise (the default).
    virtual int32_t VisitFolderListings(
        const std::function<void(const std::string& folder,
                                 const std::vector<lumivane::platform::FolderEntry>& entries)>& visit) const {
        static_cast<void>(visit);
        return kNotProvided;
    }
    /// The number of precursor m/z values (the MS level minus 1) the analysis gives the spectrum
    /// at `place` of its list (the places a listing leaves out counted), asked for a spectrum
    /// whose own view does not give its precursors: one the listing leaves out, one whose
    /// parameters cannot be read, one whose precursor values are withheld. kDelivered with `count`
    /// where what the analysis holds of the spectrum still tells the number whole; kWithheld where
    /// it does not (`count` untouched); kNotProvided, `count` untouched, for a back end that does
    /// not tell (the default).
    virtual int32_t GetPrecursorCountAt(uint32_t place, uint32_t& count) const {
        static_cast<void>(place);
        static_cast<void>(count);
        return kNotProvided;
    }
    /// The fewest precursor m/z values the spectrum at `place` may have, asked where
    /// GetPrecursorCountAt does not tell the number whole: kDelivered with `count` where every
    /// copy of a list the analysis holds that may be the spectrum's is read whole and gives at
    /// least `count` values (above 0); kWithheld where nothing bounds it (`count` untouched);
    /// kNotProvided, `count` untouched, for a back end that does not tell (the default).
    virtual int32_t GetLeastPrecursorCountAt(uint32_t place, uint32_t& count) const {
        static_cast<void>(place);
        static_cast<void>(count);
        return kNotProvided;
    }
    virtual ~IAcquiredData() = default;
};

/// An analysis's extension object: a list of spectrum identifiers in index order.
class IExtensionObject {
public:
    /// 2 when the list is not empty, else 0.
    virtual int32_t GetSpectrumGuids(std::vector<CGuid>& guids) const = 0;
    virtual ~IExtensionObject() = default;
};

/// A 16-bit instrument code and a value.
struct InstrumentKind {
    int16_t code = 0;
    float value = 0.0f;
};

/// Meta information of an analysis: its parameter definitions, then the items below.
class IAcquiredDataMetaInfo : public virtual IParameterDefinitionCollection {
public:
    /// The time-stamp base b (ticks per second) gives 1000000 / b; only 1 <= b <= 999999 gives a
    /// value. Otherwise -1 and 0.
    virtual int32_t GetMicrosecondsPerTick(int32_t& microseconds) const = 0;
    virtual int32_t GetAnalysisName(std::string& text) const = 0;
    virtual int32_t GetOperatorName(std::string& text) const = 0;
    /// ISO-8601 text with milliseconds.
    virtual int32_t GetAcquisitionDateTime(std::string& text) const = 0;
    virtual int32_t GetInstrumentKind(InstrumentKind& kind) const = 0;
    virtual int32_t GetInstrumentName(std::string& text) const = 0;
    virtual int32_t GetDescription(std::string& text) const = 0;
    virtual int32_t GetAnalysisNumber(int32_t& number) const = 0;
    virtual int32_t GetAcquisitionSoftware(std::string& text) const = 0;
    virtual int32_t GetAcquisitionSoftwareVersion(std::string& text) const = 0;
    virtual int32_t GetAcquisitionMethod(std::string& text) const = 0;
    virtual int32_t GetSampleName(std::string& text) const = 0;
    virtual int32_t GetSampleComment(std::string& text) const = 0;
    virtual int32_t GetIonSourceType(int32_t& type) const = 0;
    /// 2 when the analysis holds a calibration, 0 when not.
    virtual int32_t HasCalibration() const = 0;
    virtual int32_t GetReferenceCalibrators(
        std::map<SpectrumTypeKey, std::shared_ptr<ICalibrationInformationCommon>>& calibrators) const = 0;
};

/// Instrument information: three texts and two numbers.
class IInstrumentInfo {
public:
    virtual std::string GetFirstText() const = 0;
    virtual std::string GetSecondText() const = 0;
    virtual std::string GetThirdText() const = 0;
    virtual int32_t GetFirstNumber() const = 0;
    virtual int32_t GetSecondNumber() const = 0;
    virtual ~IInstrumentInfo() = default;
};

/// Per-spectrum summary columns. Has* answers 2 when the column exists, else 0; the matching
/// Get* fills the column's value for every spectrum in index order. The per-index getters
/// report an index beyond the count with COMRAInvalidIndexException.
class IQuickInfo {
public:
    /// Reads the columns; 2.
    virtual int32_t Load() const = 0;
    /// Number of spectra covered.
    virtual uint32_t GetCount() const = 0;
    virtual int32_t HasTimes() const = 0;
    virtual void GetRetentionTimes(std::vector<double>& seconds) const = 0;
    virtual int32_t HasSpectrumNumbers() const = 0;
    virtual void GetSpectrumNumbers(std::vector<int32_t>& numbers) const = 0;
    virtual int32_t HasDataFlags() const = 0;
    /// Bit 0: profile data present; bit 1: line data present.
    virtual void GetDataFlags(std::vector<int32_t>& flags) const = 0;
    virtual int32_t HasPositionRanges() const = 0;
    virtual void GetPositionRanges(std::vector<std::pair<double, double>>& ranges) const = 0;
    virtual int32_t HasMzRanges() const = 0;
    virtual void GetMzRanges(std::vector<std::pair<double, double>>& ranges) const = 0;
    virtual int32_t HasFirstLineValues() const = 0;
    virtual void GetFirstLineValues(std::vector<double>& values) const = 0;
    virtual int32_t HasHighestIntensities() const = 0;
    virtual void GetHighestIntensities(std::vector<double>& values) const = 0;
    virtual int32_t HasIntensitySums() const = 0;
    virtual void GetIntensitySums(std::vector<double>& values) const = 0;
    virtual int32_t HasPolarities() const = 0;
    virtual void GetPolarities(std::vector<int32_t>& polarities) const = 0;
    virtual int32_t HasScanModes() const = 0;
    virtual void GetScanModes(std::vector<int32_t>& scanModes) const = 0;
    virtual int32_t HasConditionValues() const = 0;
    virtual void GetConditionValues(std::vector<double>& values) const = 0;
    virtual int32_t HasArrayCounts() const = 0;
    virtual void GetArrayCounts(std::vector<int32_t>& counts) const = 0;
    virtual int32_t HasPrecursorLists() const = 0;
    virtual void GetPrecursorLists(std::vector<std::vector<double>>& lists) const = 0;
    /// The spectra whose two stored copies of the precursor list disagree, by position: for each,
    /// the copy GetPrecursorLists does not deliver. Neither copy is confirmed, so a spectrum is
    /// nested under a parent, or a child under it, only where both copies lead to the same one.
    /// 2 when there is such a spectrum, else 0 (a back end that keeps one copy has none).
    virtual int32_t GetDisputedPrecursorLists(std::map<uint32_t, std::vector<double>>& lists) const {
        lists.clear();
        return 0;
    }
    virtual int32_t HasTransformators() const = 0;
    virtual void GetTransformators(std::vector<CalibrationTransformatorPtr>& transformators) const = 0;
    /// 2 when the analysis stores enhanced MS/MS data.
    virtual int32_t HasEnhancedMSMSData() const = 0;
    /// The enhanced MS/MS head of the spectrum at `index`: its group value, its second pair (the
    /// spectrum's own key) and its first pair (the key of its parent spectrum).
    virtual int32_t GetEnhancedMSMSHead(int32_t& value, std::pair<int32_t, int32_t>& secondPair,
                                        std::pair<int32_t, int32_t>& firstPair, uint32_t index) const = 0;
    virtual int32_t GetEnhancedMSMSValues1(std::vector<int32_t>& values, uint32_t index) const = 0;
    virtual int32_t GetEnhancedMSMSArrays1(std::vector<std::vector<float>>& arrays, uint32_t index) const = 0;
    virtual int32_t GetActivationCodes(std::vector<int32_t>& codes, uint32_t index) const = 0;
    virtual int32_t GetEnhancedMSMSArrays2(std::vector<std::vector<float>>& arrays, uint32_t index) const = 0;
    virtual int32_t GetEnhancedMSMSValues3(std::vector<int32_t>& values, uint32_t index) const = 0;
    virtual int32_t GetEnhancedMSMSArrays3(std::vector<std::vector<float>>& arrays, uint32_t index) const = 0;
    virtual int32_t GetEnhancedMSMSPairs(std::vector<std::pair<int32_t, int32_t>>& pairs,
                                         uint32_t index) const = 0;
    virtual int32_t HasParameter(int32_t parameterId) const = 0;
    virtual int32_t GetParameterValue(std::vector<double>& value, int32_t parameterId,
                                      uint32_t index) const = 0;
    virtual int32_t GetParameterValue(double& value, int32_t parameterId, uint32_t index) const = 0;
    virtual int32_t GetParameterValue(int32_t& value, int32_t parameterId, uint32_t index) const = 0;
    virtual ~IQuickInfo() = default;
};

/// One segment: its own parameter values, the spectrum types it stores values for, and the
/// values stored for one spectrum type.
class ISegment : public virtual IParameterValueCollection {
public:
    virtual int32_t GetSegmentVector(std::vector<SpectrumTypeKey>& keys) const = 0;
    virtual int32_t GetParameterValues(std::vector<std::pair<int32_t, std::vector<std::string>>>& values,
                                       const SpectrumTypeKey& key) const = 0;
    virtual int32_t GetParameterValues(std::vector<std::pair<int32_t, std::vector<double>>>& values,
                                       const SpectrumTypeKey& key) const = 0;
    virtual int32_t GetParameterValues(std::vector<std::pair<int32_t, std::vector<int32_t>>>& values,
                                       const SpectrumTypeKey& key) const = 0;
    virtual int32_t GetParameterValues(std::vector<std::pair<int32_t, std::string>>& values,
                                       const SpectrumTypeKey& key) const = 0;
    virtual int32_t GetParameterValues(std::vector<std::pair<int32_t, double>>& values,
                                       const SpectrumTypeKey& key) const = 0;
    virtual int32_t GetParameterValues(std::vector<std::pair<int32_t, int32_t>>& values,
                                       const SpectrumTypeKey& key) const = 0;
    using IParameterValueCollection::GetParameterValues;
};

/// One spectrum. Its parts may be built on first request and cached by the back end.
class IMSSpectrum {
public:
    /// 2, or 0 when the spectrum has no index.
    virtual int32_t GetIndex(int32_t& index) const = 0;
    virtual std::shared_ptr<const IMSSpectrumParameter> GetParameter() const = 0;
    /// Profile data; empty when the spectrum has none.
    virtual std::shared_ptr<const IMSSpectrumRawData> GetRawData() const = 0;
    /// Line data; empty when the spectrum has none.
    virtual std::shared_ptr<const IMSSpectrumReducedData> GetReducedData() const = 0;
    virtual ~IMSSpectrum() = default;
};

/// Scan-mode codes of GetScanMode: 0 MS scan, 1 high-resolution MS scan, 2 MS/MS scan,
/// 3 high-resolution MS/MS scan, 4 CID MS/MS scan, 254 independent (any); 255 none.
class IMSSpectrumParameter : public virtual IParameterValueCollection {
public:
    virtual int32_t GetCalibrationTransformator(CalibrationTransformatorPtr& transformator) const = 0;
    /// Precursor m/z values, outermost first: 2 when not empty, else 0.
    virtual int32_t GetPrecursorMasses(std::vector<double>& masses) const = 0;
    /// Retention time in seconds.
    virtual int32_t GetTimeStamp(double& seconds) const = 0;
    /// 2 when the condition holds, else 0.
    virtual int32_t QueryCondition(int32_t condition) const = 0;
    /// 0 when the code is 255, else 2 (the same for the two getters below).
    virtual int32_t GetPolarity(int32_t& polarity) const = 0;
    virtual int32_t GetScanMode(int32_t& scanMode) const = 0;
    virtual int32_t GetAcquisitionMode(int32_t& acquisitionMode) const = 0;
    virtual int32_t GetSpectrumKey(SpectrumTypeKey& key) const = 0;
    /// Three yes/no queries about a pair of values: 2 for yes, else 0.
    virtual int32_t QueryIndexedValue1(int32_t first, int32_t second) const = 0;
    virtual int32_t QueryIndexedValue2(int32_t first, int32_t second) const = 0;
    virtual int32_t QueryIndexedValue3(int32_t first, int32_t second) const = 0;
};

/// The common part of profile and line data.
class IMSSpectrumData {
public:
    virtual DataElementType GetDataType() const = 0;
    virtual void GetIntensities(std::vector<double>& intensities) const = 0;
    virtual void GetIntensities(std::vector<float>& intensities) const = 0;
    virtual void GetIntensities(std::vector<uint32_t>& intensities) const = 0;
    virtual void GetIntensities(std::vector<int32_t>& intensities) const = 0;
    /// The m/z value of every point, through the spectrum's calibration.
    virtual void GetMasses(std::vector<double>& masses) const = 0;
    /// The stored axis values.
    virtual void GetIndices(std::vector<double>& indices) const = 0;
    virtual void GetMassRange(double& low, double& high) const = 0;
    virtual ~IMSSpectrumData() = default;
};

/// Profile data.
class IMSSpectrumRawData : public virtual IMSSpectrumData {
public:
    /// The number of points: 2 when not zero, else 0.
    virtual int32_t GetRawCount(uint32_t& count) const = 0;
};

/// Line (peak) data.
class IMSSpectrumReducedData : public virtual IMSSpectrumData {
public:
    /// 0 when the code is 255, else 2.
    virtual int32_t GetLineCode(int32_t& code) const = 0;
    /// Peak columns: 2 when not empty, else 0.
    virtual int32_t GetPeakWidths(std::vector<double>& values) const = 0;
    virtual int32_t GetPeakValues3(std::vector<double>& values) const = 0;
    virtual int32_t GetPeakValues4(std::vector<double>& values) const = 0;
    virtual int32_t GetPeakValues5(std::vector<double>& values) const = 0;
    /// First and last peak position: 2.
    virtual int32_t GetPositionRange(double& first, double& last) const = 0;
};

}  // namespace READ
}  // namespace OMRA
}  // namespace QORV
