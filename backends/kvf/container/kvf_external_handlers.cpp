/*
 * Writes single records into a caller's device and reports how many bytes such records take. For a
 * write, a fresh numbering visitor is seeded with the caller's numbers and sent through the
 * object, and a write visitor then puts the object into the device. An extension can instead be
 * written as a separate record built from its entries, without touching the original. Sizes come
 * from one size visitor kept in the handler, except for the quick-information entry, whose size is
 * computed from what a collecting visitor gathers. A null device or object writes nothing, and a
 * null object has size 0.
 */
#include "backends/kvf/container/kvf_external_handlers.h"

#include "backends/kvf/container/kvf_analysis_meta_info.h"
#include "backends/kvf/container/kvf_block_visitors.h"
#include "backends/kvf/container/kvf_byte_sink.h"
#include "backends/kvf/container/kvf_extension_data.h"
#include "backends/kvf/container/kvf_line_spectrum.h"
#include "backends/kvf/container/kvf_quick_info_list.h"
#include "backends/kvf/container/kvf_record_format.h"
#include "backends/kvf/container/kvf_scan_spectrum.h"
#include "backends/kvf/container/kvf_segment_condition.h"
#include "backends/kvf/container/kvf_spectrum_condition.h"

namespace QORV {
namespace OMRA {
namespace KVF {
namespace WRITE {

namespace {

using DeviceWriter = CWriteVisitor<DETAIL::WriteDeviceAdapter>;

// Numbers `object` with `numbering`, then writes it into `device`.
template <class Object>
void NumberAndWrite(DETAIL::WriteDeviceAdapter& device, Object& object, CSetVisitor& numbering) {
    // Must come before the writer's visit: numbering changes the object itself, and the writer
    // emits the numbers it then holds.
    object.Accept(numbering);
    DeviceWriter writer(device);
    object.Accept(writer);
}

// The quick-information entry's fixed part; its array and blob follow it.
constexpr uint32_t kQuickInfoEntryFixedSize = 60;

}  // namespace

void CKvfExternalWriteHandler::WriteMetaInfo(DETAIL::WriteDeviceAdapter* device, IAnalysisMetaInfo* metaInfo,
                                             const std::string& text, int32_t stamp) {
    if (device == nullptr || metaInfo == nullptr) return;
    CSetVisitor numbering(text, stamp);
    NumberAndWrite(*device, *metaInfo, numbering);
}

void CKvfExternalWriteHandler::WriteSegmentCondition(DETAIL::WriteDeviceAdapter* device,
                                                     ISegmentCondition* segment, int32_t stamp,
                                                     uint32_t segmentNumber) {
    if (device == nullptr || segment == nullptr) return;
    CSetVisitor numbering(std::string(), stamp);
    numbering.SetCurrentSegment(segmentNumber);
    NumberAndWrite(*device, *segment, numbering);
}

void CKvfExternalWriteHandler::WriteSpectrumCondition(DETAIL::WriteDeviceAdapter* device,
                                                      ISpectrumCondition* condition, uint32_t segmentNumber,
                                                      int32_t spectrumNumber, int32_t dataKind) {
    if (device == nullptr || condition == nullptr) return;
    CSetVisitor numbering(std::string(), -1);
    numbering.SetCurrentSegment(segmentNumber);
    // The counter is set one below the wanted number: spectrum 5 seeds it with 4.
    numbering.SetSpectrumCounter(spectrumNumber - 1);
    numbering.SetDataKind(dataKind);
    NumberAndWrite(*device, *condition, numbering);
}

void CKvfExternalWriteHandler::WriteScanSpectrum(DETAIL::WriteDeviceAdapter* device, IScanSpectrum* scan,
                                                 int32_t spectrumNumber, int32_t scanNumber) {
    if (device == nullptr || scan == nullptr) return;
    CSetVisitor numbering(std::string(), -1);
    // The spectrum counter takes the number as passed, unlike in WriteSpectrumCondition; just the
    // scan counter is set one back. Spectrum 5 with scan 3 seeds 5 and 2.
    numbering.SetSpectrumCounter(spectrumNumber);
    numbering.SetScanCounter(scanNumber - 1);
    NumberAndWrite(*device, *scan, numbering);
}

void CKvfExternalWriteHandler::WriteLineSpectrum(DETAIL::WriteDeviceAdapter* device, ILineSpectrum* line,
                                                 int32_t spectrumNumber, int32_t lineNumber) {
    if (device == nullptr || line == nullptr) return;
    CSetVisitor numbering(std::string(), -1);
    // Seeded like a scan: the spectrum number unchanged, the line number less one.
    numbering.SetSpectrumCounter(spectrumNumber);
    numbering.SetLineCounter(lineNumber - 1);
    NumberAndWrite(*device, *line, numbering);
}

void CKvfExternalWriteHandler::WriteExtension(DETAIL::WriteDeviceAdapter* device, IExtension* extension,
                                              int32_t spectrumNumber, int32_t extensionNumber,
                                              bool explicitBlock) {
    if (device == nullptr || extension == nullptr) return;
    // The ordinary path numbers and writes the caller's object itself, so that object keeps the
    // new numbers afterwards.
    if (!explicitBlock) {
        CSetVisitor numbering(std::string(), -1);
        numbering.SetSpectrumCounter(spectrumNumber);
        numbering.SetExtensionCounter(extensionNumber - 1);
        NumberAndWrite(*device, *extension, numbering);
        return;
    }
    // A record of its own for the spectrum, carrying the entries of this library's extensions.
    CExtensionDataImpl block;
    // The record's fields are 1-based, and both arguments are raised by one for them: 4 and 0 are
    // stored as 5 and 1.
    block.SetNumbers(RT_SPECTRUM_CONDITION, static_cast<uint32_t>(spectrumNumber) + 1,
                     static_cast<uint32_t>(extensionNumber) + 1);
    // Another implementation of the interface offers no access to its entries, so the cast gives
    // null and the record goes out as the bare 28-byte head with an entry count of 0.
    if (const auto* source = dynamic_cast<const CExtensionDataImpl*>(extension))
        block.SetEntries(source->GetEntries());
    CDeviceByteSink sink(*device);
    block.Write(sink);
}

// The result travels through the member visitor: Accept lets the object leave its size there, and
// it is read back at once. Calls on one handler therefore must not overlap.
template <class Object>
uint32_t CKvfExternalSizeHandler::SizeOf(Object* object) {
    if (object == nullptr) return 0;
    // An object of another library visits nothing: its size is unknown, not the last one.
    m_sizeVisitor.SetSize(0);
    object->Accept(m_sizeVisitor);
    return m_sizeVisitor.GetSize();
}

uint32_t CKvfExternalSizeHandler::GetMetaInfoSize(IAnalysisMetaInfo* metaInfo) { return SizeOf(metaInfo); }
uint32_t CKvfExternalSizeHandler::GetSegmentConditionSize(ISegmentCondition* segment) {
    return SizeOf(segment);
}
uint32_t CKvfExternalSizeHandler::GetSpectrumConditionSize(ISpectrumCondition* condition) {
    return SizeOf(condition);
}
uint32_t CKvfExternalSizeHandler::GetScanSpectrumSize(IScanSpectrum* scan) { return SizeOf(scan); }
uint32_t CKvfExternalSizeHandler::GetLineSpectrumSize(ILineSpectrum* line) { return SizeOf(line); }
uint32_t CKvfExternalSizeHandler::GetExtensionSize(IExtension* extension) { return SizeOf(extension); }

// The condition is required, as the entry is built around it; scan and line are optional and add
// to the same collector. The size can be taken only after the last visit, because the values and
// the blob make up its variable part.
uint32_t CKvfExternalSizeHandler::GetQuickInfoSize(ISpectrumCondition* condition, IScanSpectrum* scan,
                                                   ILineSpectrum* line) {
    if (condition == nullptr) return 0;
    // Serves the collector during this call alone; nothing of it is kept or written.
    KvfQuickInfoList target;
    CQuickInfoVisitor collector(target);
    collector.Reset();
    condition->Accept(collector);
    if (scan != nullptr) scan->Accept(collector);
    if (line != nullptr) line->Accept(collector);
    const KvfQuickInfoRecord& entry = collector.GetEntry();
    // Three values and a blob of 10 bytes give 60 + 3 * 4 + 10 = 82. The count is widened to 64
    // bits before the multiplication, so the sum cannot wrap before CheckedSize32 narrows it.
    return CheckedSize32(kQuickInfoEntryFixedSize + uint64_t{entry.values.size()} * 4 + entry.blob.size());
}

}  // namespace WRITE
}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
