/*
 * Writes a KVF analysis through the data-access write interfaces. The wrapper objects handed out
 * by CKvfWriteAcqData carry container objects, and Accept passes these to the KVFFlushDevice
 * through its Visit overloads. Segments and meta information go to the writer at once, while a
 * spectrum's condition, scan and line are held until WriteSpectrum adds them together. The device
 * also keeps the current segment number and counts segment and meta information visits, from which
 * the analysis tells whether an Accept reached the writer. A spectrum filed under a segment key
 * needs an earlier AddSegment that returned that key; without a key it goes to the current
 * segment.
 */
#include "backends/kvf/frontend/kvf_write_acq_data.h"

#include <utility>

#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

using ::QORV::OMRA::READ::Delivered;
using ::QORV::OMRA::READ::kDelivered;
using ::QORV::OMRA::READ::kNotProvided;
using ::QORV::OMRA::READ::kNoValue;

// Microseconds per tick of the analyses this front end writes.
constexpr int32_t kMicrosecondsPerTick = 1;

constexpr const char* kInvalidSegmentGuidText = "writing to KVF analysis: invalid segment guid";

// Drops the device's spectrum parts when the write is over, whichever way it ends.
class SpectrumPartsRelease {
public:
    explicit SpectrumPartsRelease(KVFFlushDevice& device) : m_device(device) {}
    ~SpectrumPartsRelease() { m_device.ForgetSpectrumParts(); }
    // Not copyable, because a copy going out of scope would drop the parts while the write still
    // needs them.
    SpectrumPartsRelease(const SpectrumPartsRelease&) = delete;
    SpectrumPartsRelease& operator=(const SpectrumPartsRelease&) = delete;

private:
    // Only a reference, so the device must outlive the guard; both uses are locals inside a call
    // on that device.
    KVFFlushDevice& m_device;
};

}  // namespace

// ---- flush device ----

KVFFlushDevice::KVFFlushDevice(std::shared_ptr<WRITE::IAnalysis> writer,
                               std::shared_ptr<IKVFObjectFactory> factory, int32_t kind)
    : m_writer(std::move(writer)), m_factory(std::move(factory)), m_kind(kind) {
    // Checked once here, so the other methods use m_writer without testing it.
    if (!m_writer) {
        throw COMRAFactoryException(OmraError::FlushDeviceWithoutWriter, __FILE__, __LINE__,
                                    "KVFFlushDevice::KVFFlushDevice");
    }
}

// Only stores the object; nothing is written until WriteSpectrum. A second visit before that
// replaces the first object, and the same holds for the scan and the condition.
void KVFFlushDevice::Visit(const CKvfWriteSpectrumLineData& lineData) {
    m_line = lineData.GetContainerObject();
}

void KVFFlushDevice::Visit(const CKvfWriteSpectrumRawData& rawData) { m_scan = rawData.GetContainerObject(); }

void KVFFlushDevice::Visit(const CKvfWriteSpectrumParameter& parameter) {
    m_condition = parameter.GetContainerObject();
}

void KVFFlushDevice::Visit(const CKvfWriteSegment& segment) {
    // The key first: a segment is never written without one.
    const GVL::GENERIC::CGuid key = GVL::GENERIC::CGuid::Create();
    uint32_t number = 0;
    m_writer->AddSegment(number, segment.GetContainerObject());
    // The newest segment becomes the current one, so spectra added without a key follow it from
    // here on.
    m_currentSegment = static_cast<int32_t>(number);
    m_lastSegmentGuid = key;
    // Raised last: if the writer throws, the count, the key and the current segment all keep their
    // earlier values.
    ++m_segmentVisits;
}

void KVFFlushDevice::Visit(const CKvfWriteAcqDataMetaInfo& metaInfo) {
    m_writer->SetAnalysisMetaInfo(metaInfo.GetContainerObject());
    // Counts each visit the writer did not throw on, including one whose meta information it
    // dropped, so the count alone does not prove that the data was taken.
    ++m_metaInfoVisits;
}

void KVFFlushDevice::ForgetSpectrumParts() noexcept {
    m_condition.reset();
    m_scan.reset();
    m_line.reset();
}

// The condition is required in every case, the scan and line only as the choice asks. With a
// condition and a scan held, Scan gives true, but Line and ScanAndLine give false.
bool KVFFlushDevice::HasSpectrumParts(SpectrumParts parts) const noexcept {
    if (!m_condition) return false;
    switch (parts) {
        case SpectrumParts::Line:
            return m_line != nullptr;
        case SpectrumParts::Scan:
            return m_scan != nullptr;
        case SpectrumParts::ScanAndLine:
            return m_scan != nullptr && m_line != nullptr;
    }
    return false;
}

// Gives spectra without a key a segment to go to. It acts only for the in-process kind and while
// the current number is -1, so repeated calls add one segment at most. That segment gets no key
// and does not count as a visit, so it cannot be named in a later AddSpectrum.
void KVFFlushDevice::EnsureSegment() {
    if (m_kind != kKvfFactoryInProcess || m_currentSegment != -1) return;
    const std::shared_ptr<WRITE::ISegmentCondition> segment =
        MakeKvfShared(m_factory->CreateSegmentCondition(), m_factory);
    uint32_t number = 0;
    m_writer->AddSegment(number, segment);
    m_currentSegment = static_cast<int32_t>(number);
}

// Adds the held parts as one spectrum and drops them on every exit, including the false return. A
// second call without new visits therefore returns false instead of writing the same spectrum
// twice.
bool KVFFlushDevice::WriteSpectrum(uint32_t segmentNumber, SpectrumParts parts) {
    const SpectrumPartsRelease release(*this);
    if (!HasSpectrumParts(parts)) return false;
    // The writer fills these numbers, but they are not passed on to the caller.
    int32_t spectrumNumber = -1;
    int32_t scanNumber = -1;
    int32_t lineNumber = -1;
    switch (parts) {
        case SpectrumParts::Line:
            // This call and the Scan one differ only in the type of the last argument, which
            // selects the writer's overload.
            m_writer->AddSpectrum(spectrumNumber, lineNumber, segmentNumber, m_condition, m_line);
            break;
        case SpectrumParts::Scan:
            m_writer->AddSpectrum(spectrumNumber, scanNumber, segmentNumber, m_condition, m_scan);
            break;
        case SpectrumParts::ScanAndLine:
            // The three numbers share one type, so swapping scan and line here would still
            // compile.
            m_writer->AddSpectrum(spectrumNumber, scanNumber, lineNumber, segmentNumber, m_condition, m_scan,
                                  m_line);
            break;
    }
    return true;
}

// ---- analysis ----

std::shared_ptr<OmraWrite::IAcquiredData> CKvfWriteAcqData::Create(const std::string& path,
                                                                   int32_t /*unused1*/, int32_t /*unused2*/) {
    return Translated([&]() -> std::shared_ptr<OmraWrite::IAcquiredData> {
        std::shared_ptr<IKVFObjectFactory> factory = CreateKvfObjectFactory(kKvfFactoryInProcess);
        std::shared_ptr<WRITE::IAnalysis> writer =
            MakeKvfShared(factory->CreateAnalysisWriter(path, kMicrosecondsPerTick, 0, 0, 0), factory);
        // Tested before the device is built, so a missing writer is reported as NoAnalysisWriter
        // from Create and not as the device's own error.
        if (!writer) {
            throw COMRAFactoryException(OmraError::NoAnalysisWriter, __FILE__, __LINE__,
                                        "CKvfWriteAcqData::Create");
        }
        // The factory is copied here and moved only in the next statement, which still needs it.
        KVFFlushDevice device(std::move(writer), factory, kKvfFactoryInProcess);
        return std::make_shared<CKvfWriteAcqData>(std::move(factory), std::move(device), path);
    });
}

CKvfWriteAcqData::CKvfWriteAcqData(std::shared_ptr<IKVFObjectFactory> factory, KVFFlushDevice device,
                                   std::string path)
    : m_device(std::move(device)), m_factory(std::move(factory)), m_path(std::move(path)) {}

// Returns whatever the writer put into the guid, without the nil test that GetAnalysisGuid makes.
OmraWrite::CGuid CKvfWriteAcqData::GetSecondaryGuid() {
    return Translated([&] {
        OmraWrite::CGuid guid;
        m_device.GetWriter().GetSecondaryGuid(guid);
        return guid;
    });
}

int32_t CKvfWriteAcqData::QueryCapability(int32_t capability) {
    return Translated([&] {
        return m_device.GetWriter().QueryCapability(capability) ? static_cast<int32_t>(kDelivered)
                                                                : static_cast<int32_t>(kNotProvided);
    });
}

int32_t CKvfWriteAcqData::GetAnalysisGuid(OmraWrite::CGuid& guid) {
    return Translated([&] {
        m_device.GetWriter().GetAnalysisGuid(guid);
        // The guid is handed out in either case; the result reports whether it is other than nil.
        return Delivered(!guid.IsNil());
    });
}

// The new object is not yet part of the analysis; it gets there only through SetMetaInfo.
std::shared_ptr<OmraWrite::IAcquiredDataMetaInfo> CKvfWriteAcqData::CreateMetaInfo() {
    return Translated([&]() -> std::shared_ptr<OmraWrite::IAcquiredDataMetaInfo> {
        return std::make_shared<CKvfWriteAcqDataMetaInfo>(
            MakeKvfShared(m_factory->CreateAnalysisMetaInfo(), m_factory));
    });
}

int32_t CKvfWriteAcqData::SetMetaInfo(const std::shared_ptr<OmraWrite::IAcquiredDataMetaInfo>& metaInfo) {
    return Translated([&] {
        if (!metaInfo) return static_cast<int32_t>(kNoValue);
        // The writer takes the first meta information only (a later one is logged and dropped).
        const uint32_t before = m_device.GetMetaInfoVisits();
        (void)metaInfo->Accept(m_device);
        // On the first call the count goes from 0 to 1, which is reported as delivered. A second
        // call goes from 1 to 2 and is not, since before is no longer 0. If Accept never reaches
        // the device, the count stays the same and nothing is reported as delivered.
        return Delivered(before == 0 && m_device.GetMetaInfoVisits() != before);
    });
}

// The caller fills this object and passes it to AddSpectrum; until then the writer knows nothing
// of it. The raw and reduced data objects below work the same way.
std::shared_ptr<OmraWrite::IMSSpectrumParameter> CKvfWriteAcqData::CreateSpectrumParameter() {
    return Translated([&]() -> std::shared_ptr<OmraWrite::IMSSpectrumParameter> {
        return std::make_shared<CKvfWriteSpectrumParameter>(
            MakeKvfShared(m_factory->CreateSpectrumCondition(), m_factory));
    });
}

std::shared_ptr<OmraWrite::IMSSpectrumRawData> CKvfWriteAcqData::CreateSpectrumRawData() {
    return Translated([&]() -> std::shared_ptr<OmraWrite::IMSSpectrumRawData> {
        return std::make_shared<CKvfWriteSpectrumRawData>(
            MakeKvfShared(m_factory->CreateScanSpectrum(), m_factory));
    });
}

std::shared_ptr<OmraWrite::IMSSpectrumReducedData> CKvfWriteAcqData::CreateSpectrumReducedData() {
    return Translated([&]() -> std::shared_ptr<OmraWrite::IMSSpectrumReducedData> {
        return std::make_shared<CKvfWriteSpectrumLineData>(
            MakeKvfShared(m_factory->CreateLineSpectrum(), m_factory));
    });
}

int32_t CKvfWriteAcqData::AddSpectrum(OmraWrite::CGuid& spectrumGuid, const OmraWrite::CGuid& segmentGuid,
                                      const std::shared_ptr<OmraWrite::IMSSpectrumParameter>& parameter,
                                      const std::shared_ptr<OmraWrite::IMSSpectrumReducedData>& reducedData) {
    // The key goes on as a pointer, so that a null pointer can stand for "no key given" in the
    // overloads without one. A nil key is different: it is given, and it is rejected.
    return AddSpectrumParts(spectrumGuid, &segmentGuid, parameter, nullptr, reducedData, SpectrumParts::Line);
}

int32_t CKvfWriteAcqData::AddSpectrum(OmraWrite::CGuid& spectrumGuid, const OmraWrite::CGuid& segmentGuid,
                                      const std::shared_ptr<OmraWrite::IMSSpectrumParameter>& parameter,
                                      const std::shared_ptr<OmraWrite::IMSSpectrumRawData>& rawData) {
    return AddSpectrumParts(spectrumGuid, &segmentGuid, parameter, rawData, nullptr, SpectrumParts::Scan);
}

int32_t CKvfWriteAcqData::AddSpectrum(OmraWrite::CGuid& spectrumGuid, const OmraWrite::CGuid& segmentGuid,
                                      const std::shared_ptr<OmraWrite::IMSSpectrumParameter>& parameter,
                                      const std::shared_ptr<OmraWrite::IMSSpectrumRawData>& rawData,
                                      const std::shared_ptr<OmraWrite::IMSSpectrumReducedData>& reducedData) {
    return AddSpectrumParts(spectrumGuid, &segmentGuid, parameter, rawData, reducedData,
                            SpectrumParts::ScanAndLine);
}

int32_t CKvfWriteAcqData::AddSpectrum(OmraWrite::CGuid& spectrumGuid,
                                      const std::shared_ptr<OmraWrite::IMSSpectrumParameter>& parameter,
                                      const std::shared_ptr<OmraWrite::IMSSpectrumReducedData>& reducedData) {
    // Without a key the spectrum goes to the current segment, and one is added first if there is
    // none.
    return AddSpectrumParts(spectrumGuid, nullptr, parameter, nullptr, reducedData, SpectrumParts::Line);
}

int32_t CKvfWriteAcqData::AddSpectrum(OmraWrite::CGuid& spectrumGuid,
                                      const std::shared_ptr<OmraWrite::IMSSpectrumParameter>& parameter,
                                      const std::shared_ptr<OmraWrite::IMSSpectrumRawData>& rawData) {
    return AddSpectrumParts(spectrumGuid, nullptr, parameter, rawData, nullptr, SpectrumParts::Scan);
}

int32_t CKvfWriteAcqData::AddSpectrum(OmraWrite::CGuid& spectrumGuid,
                                      const std::shared_ptr<OmraWrite::IMSSpectrumParameter>& parameter,
                                      const std::shared_ptr<OmraWrite::IMSSpectrumRawData>& rawData,
                                      const std::shared_ptr<OmraWrite::IMSSpectrumReducedData>& reducedData) {
    return AddSpectrumParts(spectrumGuid, nullptr, parameter, rawData, reducedData,
                            SpectrumParts::ScanAndLine);
}

// Common path of the six AddSpectrum overloads. It resolves the key, checks the arguments,
// collects the parts through Accept, makes sure of a segment and then writes. A bad key throws,
// while a missing object or part returns kNoValue.
int32_t CKvfWriteAcqData::AddSpectrumParts(
    OmraWrite::CGuid& spectrumGuid, const OmraWrite::CGuid* segmentGuid,
    const std::shared_ptr<OmraWrite::IMSSpectrumParameter>& parameter,
    const std::shared_ptr<OmraWrite::IMSSpectrumRawData>& rawData,
    const std::shared_ptr<OmraWrite::IMSSpectrumReducedData>& reducedData, SpectrumParts parts) {
    return Translated([&] {
        // The segment is looked up before anything else, so an unknown key writes nothing.
        uint32_t segmentNumber = 0;
        if (segmentGuid != nullptr) {
            const auto found = m_segments.find(*segmentGuid);
            if (segmentGuid->IsNil() || found == m_segments.end()) {
                throw COMRAContentException(OmraError::InvalidSegmentGuid, __FILE__, __LINE__,
                                            kInvalidSegmentGuidText);
            }
            segmentNumber = found->second;
        }
        // For Scan, withScan is true and withLine false, so raw data must be present and the
        // reduced data is not looked at.
        const bool withScan = parts != SpectrumParts::Line;
        const bool withLine = parts != SpectrumParts::Scan;
        // The casts give all returns of the lambda the same type, which deducing its return type
        // requires.
        if (!parameter || (withScan && !rawData) || (withLine && !reducedData))
            return static_cast<int32_t>(kNoValue);

        // Only what this call's objects hand over makes the spectrum: nothing is left over from
        // the spectrum before.
        const SpectrumPartsRelease release(m_device);
        m_device.ForgetSpectrumParts();
        (void)parameter->Accept(m_device);
        if (withScan) (void)rawData->Accept(m_device);
        if (withLine) (void)reducedData->Accept(m_device);
        // Tested before EnsureSegment, so an incomplete spectrum does not leave an empty segment
        // behind in the analysis.
        if (!m_device.HasSpectrumParts(parts)) return static_cast<int32_t>(kNoValue);

        if (segmentGuid == nullptr) {
            m_device.EnsureSegment();
            segmentNumber = static_cast<uint32_t>(m_device.GetCurrentSegment());
        }
        // WriteSpectrum drops the parts itself; the guard above covers the exits before this
        // point, and clearing twice does no harm.
        if (!m_device.WriteSpectrum(segmentNumber, parts)) return static_cast<int32_t>(kNoValue);
        // Spectra get no key here: the caller receives a default-constructed guid, and only on
        // success. On the other exits the argument keeps its value.
        spectrumGuid = OmraWrite::CGuid();
        return static_cast<int32_t>(kDelivered);
    });
}

std::shared_ptr<OmraWrite::ISegment> CKvfWriteAcqData::CreateSegment() {
    return Translated([&]() -> std::shared_ptr<OmraWrite::ISegment> {
        return std::make_shared<CKvfWriteSegment>(
            MakeKvfShared(m_factory->CreateSegmentCondition(), m_factory));
    });
}

// Writes the segment at once and returns the key made during the visit. Adding the same object
// again would produce another key.
int32_t CKvfWriteAcqData::AddSegment(OmraWrite::CGuid& segmentGuid,
                                     const std::shared_ptr<OmraWrite::ISegment>& segment) {
    return Translated([&] {
        if (!segment) return static_cast<int32_t>(kNoValue);
        const uint32_t before = m_device.GetSegmentVisits();
        (void)segment->Accept(m_device);
        // An unchanged count means the object never reached the device, so the last key still
        // belongs to an earlier segment and must not be returned.
        if (m_device.GetSegmentVisits() == before) return static_cast<int32_t>(kNoValue);
        segmentGuid = m_device.GetLastSegmentGuid();
        // Reads the number the visit has just set. Storing it lets a later spectrum name this
        // segment even after another has become current.
        m_segments.emplace(segmentGuid, static_cast<uint32_t>(m_device.GetCurrentSegment()));
        return static_cast<int32_t>(kDelivered);
    });
}

// No spectrum parts can be waiting in the device at this point, since AddSpectrum writes or drops
// them before it returns; only the writer has anything to flush.
int32_t CKvfWriteAcqData::Flush() {
    return Translated([&] {
        m_device.GetWriter().Flush();
        return static_cast<int32_t>(kDelivered);
    });
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
