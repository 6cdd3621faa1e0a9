/*
 * Turns one parameter object and one intensity object into a spectrum folder: the pair is checked
 * first, then a VoxenFlushDevice is driven through parameter visit, data visit and flush. The
 * acquisition object also serves as its own meta information, and the definitions set there must
 * arrive before a spectrum parameter can be created. All spectra of one object pass through the
 * same device, so calls must not overlap. The other AddSpectrum forms and the descriptive setters
 * answer "not supported" and leave no trace.
 */
#include "backends/voxen/writer/voxen_write_acquisition_data.h"

#include <string>
#include <utility>

#include "backends/voxen/frontend/voxen_parameter_helper.h"
#include "backends/voxen/writer/voxen_write_records.h"
#include "backends/voxen/writer/voxen_write_spectrum_data.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

namespace {

using READ::kDelivered;
using READ::kNotProvided;
using READ::kNoValue;

// The write side answers with the read side's result codes; these aliases only give them names
// that suit writing.
constexpr int32_t kDone = kDelivered;
constexpr int32_t kNothing = kNoValue;
constexpr int32_t kNotSupported = kNotProvided;

// Room the definition lists get when the first definitions arrive.
constexpr std::size_t kDefinitionRoom = 100;

}  // namespace

// The pointer is taken by reference so that a collection created here ends up in the caller's own
// member. An existing collection is extended, not replaced, because spectrum parameters created
// earlier may hold the same pointer.
void AddWriterDefinitions(std::shared_ptr<ParameterDefinitionCollectionAllTypes>& collection,
                          const WRITE::ParameterDefinitionMap& definitions) {
    if (!collection) {
        collection = std::make_shared<ParameterDefinitionCollectionAllTypes>();
        collection->Reserve(kDefinitionRoom);
    }
    AddParameterDefinitionsByType(collection, definitions);
}

// All checks come before the first Accept, because the parameter visit already creates folders and
// begins data files. The order of the checks decides which error a caller sees: foreign objects
// first, then the wrong kind, then missing intensities.
void WriteVoxenSpectrum(VoxenFlushDevice& device,
                        const std::shared_ptr<WRITE::IMSSpectrumParameter>& parameter,
                        const std::shared_ptr<WRITE::IMSSpectrumData>& data, const char* operation) {
    // Only this writer's own objects reach the device: another writer's parameter would leave
    // the device on the previous spectrum, and its Flush would write that one again.
    auto* const ownParameter = dynamic_cast<CVoxenWriteSpectrumParameter*>(parameter.get());
    // A null data pointer does not count as foreign. It passes this test and is refused further
    // down as a spectrum without intensities, so it gives a COMRAFileException and not the content
    // exception thrown here.
    const bool foreignData = data && dynamic_cast<CVoxenWriteSpectrumRawData*>(data.get()) == nullptr &&
                             dynamic_cast<CVoxenWriteSpectrumProcData*>(data.get()) == nullptr;
    if (ownParameter == nullptr || foreignData) {
        throw COMRAContentException(OmraError::VoxenSpectrumWithoutParameter, __FILE__, __LINE__, operation);
    }
    // Readers find a spectrum by its intensity file: one without intensities would be answered
    // as written while no reader lists it, and its parameter files would replace those of any
    // spectrum already in its folder. It is refused before anything is written.
    const CVoxenWriteSpectrumData* record = nullptr;
    // A dynamic_cast of a null pointer gives null, so missing data falls through both branches and
    // leaves the record null.
    if (const auto* raw = dynamic_cast<const CVoxenWriteSpectrumRawData*>(data.get())) {
        record = &raw->GetRecord();
    } else if (const auto* processed = dynamic_cast<const CVoxenWriteSpectrumProcData*>(data.get())) {
        record = &processed->GetRecord();
    }
    const int kind = ownParameter->GetKind();
    // This must precede the emptiness test, which looks only at the value list belonging to the
    // parameter's kind. A processed record under an acquired parameter would otherwise be judged
    // by its integer list and could be reported as empty instead of mismatched.
    if (record != nullptr && record->GetStorageType() != kind) {
        throw COMRAContentException(OmraError::VoxenStorageTypeMismatch, __FILE__, __LINE__,
                                    std::string(operation) + ": intensities of another kind of spectrum");
    }
    // For example, an acquired record with three integers gives false and is written, while a
    // processed record with no doubles gives true and is refused.
    const bool noIntensities =
        record == nullptr || (kind == kVoxenSpectrumAcquired ? record->GetIntegerValues().empty()
                                                             : record->GetDoubleValues().empty());
    if (noIntensities) {
        throw COMRAFileException(OmraError::VoxenWriteFailed, __FILE__, __LINE__, "",
                                 std::string(operation) + ": a spectrum without intensities is not written");
    }
    (void)ownParameter->Accept(device);
    // The data must follow the parameter: the parameter visit makes the device's writer, and a
    // data visit without a writer throws.
    if (auto* raw = dynamic_cast<CVoxenWriteSpectrumRawData*>(data.get())) {
        (void)raw->Accept(device);
    } else if (auto* processed = dynamic_cast<CVoxenWriteSpectrumProcData*>(data.get())) {
        (void)processed->Accept(device);
    }
    // Reached only when neither visit threw. Flush gives the data files their final names, so
    // leaving it out would leave the spectrum incomplete.
    device.Flush();
}

// ---- acquired data ----

std::shared_ptr<WRITE::IAcquiredData> CVoxenWriteAcquisitionData::Create(const std::string& path,
                                                                         int32_t /*unused1*/,
                                                                         int32_t /*unused2*/) {
    return Translated([&]() -> std::shared_ptr<WRITE::IAcquiredData> {
        // The object has to be owned by a shared_ptr, because CreateMetaInfo relies on
        // shared_from_this; one built on the stack would throw std::bad_weak_ptr there.
        return std::make_shared<CVoxenWriteAcquisitionData>(path);
    });
}

// Only keeps the folder name and touches no disk; folders are first made when a spectrum's
// parameter visits the device.
CVoxenWriteAcquisitionData::CVoxenWriteAcquisitionData(std::string analysisFolder)
    : m_analysisFolder(std::move(analysisFolder)) {}

WRITE::CGuid CVoxenWriteAcquisitionData::GetSecondaryGuid() { return WRITE::CGuid(); }
int32_t CVoxenWriteAcquisitionData::QueryCapability(int32_t /*capability*/) { return kNotSupported; }
int32_t CVoxenWriteAcquisitionData::GetAnalysisGuid(WRITE::CGuid& /*guid*/) { return kNotSupported; }

std::shared_ptr<WRITE::IAcquiredDataMetaInfo> CVoxenWriteAcquisitionData::CreateMetaInfo() {
    return Translated([&]() -> std::shared_ptr<WRITE::IAcquiredDataMetaInfo> {
        // The aliasing constructor shares this object's reference count while pointing at its
        // meta-information base, so a caller holding only the meta information still keeps the
        // whole writer alive.
        return std::shared_ptr<WRITE::IAcquiredDataMetaInfo>(shared_from_this(), this);
    });
}

int32_t CVoxenWriteAcquisitionData::SetMetaInfo(
    const std::shared_ptr<WRITE::IAcquiredDataMetaInfo>& /*metaInfo*/) {
    // Nothing needs copying when the caller passes back what CreateMetaInfo gave: that is this
    // very object, and its definitions are already in place.
    return kDone;
}

std::shared_ptr<WRITE::IMSSpectrumParameter> CVoxenWriteAcquisitionData::CreateSpectrumParameter() {
    return Translated([&]() -> std::shared_ptr<WRITE::IMSSpectrumParameter> {
        // Callers must test for null here. A null parameter passed on to AddSpectrum is refused
        // with VoxenSpectrumWithoutParameter.
        if (!m_definitions) return nullptr;
        return std::make_shared<CVoxenWriteSpectrumParameter>(m_analysisFolder, kVoxenSpectrumAcquired,
                                                              m_definitions);
    });
}

std::shared_ptr<WRITE::IMSSpectrumRawData> CVoxenWriteAcquisitionData::CreateSpectrumRawData() {
    return Translated([&]() -> std::shared_ptr<WRITE::IMSSpectrumRawData> {
        // Unlike the parameter, the data object needs no definitions and can be created before
        // they are set.
        return std::make_shared<CVoxenWriteSpectrumRawData>(m_analysisFolder);
    });
}

std::shared_ptr<WRITE::IMSSpectrumReducedData> CVoxenWriteAcquisitionData::CreateSpectrumReducedData() {
    return nullptr;
}

// The unsupported forms leave the GUID argument as it was, so a caller has to look at the result
// before using it.
int32_t CVoxenWriteAcquisitionData::AddSpectrum(
    WRITE::CGuid& /*spectrumGuid*/, const WRITE::CGuid& /*segmentGuid*/,
    const std::shared_ptr<WRITE::IMSSpectrumParameter>& /*parameter*/,
    const std::shared_ptr<WRITE::IMSSpectrumReducedData>& /*reduced*/) {
    return kNotSupported;
}

int32_t CVoxenWriteAcquisitionData::AddSpectrum(
    WRITE::CGuid& /*spectrumGuid*/, const WRITE::CGuid& /*segmentGuid*/,
    const std::shared_ptr<WRITE::IMSSpectrumParameter>& /*parameter*/,
    const std::shared_ptr<WRITE::IMSSpectrumRawData>& /*rawData*/) {
    return kNotSupported;
}

int32_t CVoxenWriteAcquisitionData::AddSpectrum(
    WRITE::CGuid& /*spectrumGuid*/, const WRITE::CGuid& /*segmentGuid*/,
    const std::shared_ptr<WRITE::IMSSpectrumParameter>& /*parameter*/,
    const std::shared_ptr<WRITE::IMSSpectrumRawData>& /*rawData*/,
    const std::shared_ptr<WRITE::IMSSpectrumReducedData>& /*reduced*/) {
    return kNotSupported;
}

int32_t CVoxenWriteAcquisitionData::AddSpectrum(
    WRITE::CGuid& /*spectrumGuid*/, const std::shared_ptr<WRITE::IMSSpectrumParameter>& /*parameter*/,
    const std::shared_ptr<WRITE::IMSSpectrumReducedData>& /*reduced*/) {
    return kNotSupported;
}

int32_t CVoxenWriteAcquisitionData::AddSpectrum(WRITE::CGuid& spectrumGuid,
                                                const std::shared_ptr<WRITE::IMSSpectrumParameter>& parameter,
                                                const std::shared_ptr<WRITE::IMSSpectrumRawData>& rawData) {
    // The GUID is assigned only after the whole spectrum was written. If WriteVoxenSpectrum
    // throws, the caller's variable keeps its old value.
    return Translated([&] {
        WriteVoxenSpectrum(m_device, parameter, rawData, "CVoxenWriteAcquisitionData::AddSpectrum");
        spectrumGuid = m_device.GetSpectrumGuid();
        return kDone;
    });
}

// Line data beside the intensities makes the whole call unsupported: the intensities are not
// written either. A caller that has both must use the form with parameter and raw data alone.
int32_t CVoxenWriteAcquisitionData::AddSpectrum(
    WRITE::CGuid& /*spectrumGuid*/, const std::shared_ptr<WRITE::IMSSpectrumParameter>& /*parameter*/,
    const std::shared_ptr<WRITE::IMSSpectrumRawData>& /*rawData*/,
    const std::shared_ptr<WRITE::IMSSpectrumReducedData>& /*reduced*/) {
    return kNotSupported;
}

std::shared_ptr<WRITE::ISegment> CVoxenWriteAcquisitionData::CreateSegment() { return nullptr; }
int32_t CVoxenWriteAcquisitionData::AddSegment(WRITE::CGuid& /*segmentGuid*/,
                                               const std::shared_ptr<WRITE::ISegment>& /*segment*/) {
    return kNotSupported;
}
// The result 1 says nothing about spectra added earlier; each of them was flushed through the
// device within its own AddSpectrum call.
int32_t CVoxenWriteAcquisitionData::Flush() { return kNotSupported; }

int32_t CVoxenWriteAcquisitionData::SetParameterDefinitionCollection(
    const WRITE::ParameterDefinitionMap& definitions) {
    return Translated([&] {
        // The first call creates the collection and thereby enables CreateSpectrumParameter;
        // further calls add to the same collection.
        AddWriterDefinitions(m_definitions, definitions);
        return kDone;
    });
}

// This and the setters below drop their arguments. After SetAnalysisPath, for instance, spectra
// still go below the folder given at construction.
int32_t CVoxenWriteAcquisitionData::SetAnalysisPath(const std::string& /*path*/) { return kNotSupported; }
int32_t CVoxenWriteAcquisitionData::SetOperator(const std::string& /*text*/) { return kNotSupported; }
int32_t CVoxenWriteAcquisitionData::SetAcquisitionDateTime(const std::string& /*text*/) {
    return kNotSupported;
}
int32_t CVoxenWriteAcquisitionData::SetAcquisitionDateTimeNow() { return kNotSupported; }
int32_t CVoxenWriteAcquisitionData::SetDescriptionNumbers(int32_t /*first*/, int32_t /*second*/,
                                                          int32_t /*third*/, int32_t /*fourth*/) {
    return kNotSupported;
}
int32_t CVoxenWriteAcquisitionData::SetDescriptionText2(const std::string& /*text*/) { return kNotSupported; }
int32_t CVoxenWriteAcquisitionData::SetDescriptionText7(const std::string& /*text*/) { return kNotSupported; }
int32_t CVoxenWriteAcquisitionData::SetMetaInfoNumber(int32_t /*number*/) { return kNotSupported; }
int32_t CVoxenWriteAcquisitionData::SetDescriptionText4(const std::string& /*text*/) { return kNotSupported; }
int32_t CVoxenWriteAcquisitionData::SetDescriptionText5(const std::string& /*text*/) { return kNotSupported; }
int32_t CVoxenWriteAcquisitionData::SetAcquisitionMethod(const std::string& /*text*/) {
    return kNotSupported;
}
int32_t CVoxenWriteAcquisitionData::SetDescriptionText9(const std::string& /*text*/) { return kNotSupported; }
int32_t CVoxenWriteAcquisitionData::SetDescriptionText10(const std::string& /*text*/) {
    return kNotSupported;
}
int32_t CVoxenWriteAcquisitionData::SetIonSourceType(int32_t /*type*/) { return kNotSupported; }
int32_t CVoxenWriteAcquisitionData::AddAnonymousData(
    const std::shared_ptr<const ISerializableData>& /*data*/) {
    return kNotSupported;
}
// The device is left untouched, so an Accept between two spectra does not disturb its state;
// spectra reach it only through AddSpectrum.
int32_t CVoxenWriteAcquisitionData::Accept(WRITE::FlushDevice& /*device*/) { return kNothing; }

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
