/*
 * Routes each visited block to its own Write or GetRecordSize. For writing, WithSink wraps the
 * file or device in a short-lived byte sink and hands it to the block as a CByteSink, so the
 * blocks need not know their target. The size visitor goes no further than GetRecordSize, narrowed
 * by CheckedSize32, and keeps one result that the next visit overwrites.
 */
#include "backends/kvf/container/kvf_write_visitors.h"

#include "backends/kvf/container/kvf_analysis_condition.h"
#include "backends/kvf/container/kvf_analysis_meta_info.h"
#include "backends/kvf/container/kvf_byte_sink.h"
#include "backends/kvf/container/kvf_extension_data.h"
#include "backends/kvf/container/kvf_instrument_info.h"
#include "backends/kvf/container/kvf_line_spectrum.h"
#include "backends/kvf/container/kvf_scan_spectrum.h"
#include "backends/kvf/container/kvf_segment_condition.h"
#include "backends/kvf/container/kvf_spectrum_condition.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

// Both overloads must stay declared ahead of WithSink. Its call depends on File, so ordinary
// lookup sees only what is declared before the template, and argument-dependent lookup does not
// search this unnamed namespace.
CFileByteSink SinkOf(CONTAINER::CFileAccessLOWSTDIO& file) { return CFileByteSink(file); }
CDeviceByteSink SinkOf(WRITE::DETAIL::WriteDeviceAdapter& device) { return CDeviceByteSink(device); }

}  // namespace

template <class File>
template <class Write>
void CWriteVisitor<File>::WithSink(Write&& write) {
    // The overload is picked at compile time from File. The sink lives for this one call, so a
    // block must not keep a reference to it.
    auto sink = SinkOf(*m_file);
    write(sink);
}

template <class File>
void CWriteVisitor<File>::VisitExtension(CExtensionDataImpl& extension) {
    WithSink([&extension](CByteSink& sink) { extension.Write(sink); });
}

template <class File>
void CWriteVisitor<File>::VisitLineSpectrum(CLineSpectrumImpl& line) {
    WithSink([&line](CByteSink& sink) { line.Write(sink); });
}

template <class File>
void CWriteVisitor<File>::VisitScanSpectrum(CScanSpectrumImpl& scan) {
    // The compressor is lent as a plain pointer, null when the visitor was built without one; the
    // visitor keeps ownership.
    WithSink([this, &scan](CByteSink& sink) { scan.Write(sink, m_compressor.get()); });
}

template <class File>
void CWriteVisitor<File>::VisitSpectrumCondition(CSpectrumConditionImpl& condition) {
    WithSink([&condition](CByteSink& sink) { condition.Write(sink); });
}

template <class File>
void CWriteVisitor<File>::VisitSegmentCondition(CSegmentConditionImpl& segment) {
    WithSink([&segment](CByteSink& sink) { segment.Write(sink); });
}

template <class File>
void CWriteVisitor<File>::VisitAnalysisMetaInfo(CAnalysisMetaInfoImpl& metaInfo) {
    WithSink([&metaInfo](CByteSink& sink) { metaInfo.Write(sink); });
}

template <class File>
void CWriteVisitor<File>::VisitAnalysisCondition(CAnalysisConditionImpl& condition) {
    WithSink([&condition](CByteSink& sink) { condition.Write(sink); });
}

template <class File>
void CWriteVisitor<File>::VisitInstrumentInfo(CInstrumentInfoImpl& info) {
    WithSink([&info](CByteSink& sink) { info.Write(sink); });
}

// The member definitions are visible only in this source, so another File type needs an
// instantiation here as well as a SinkOf overload.
template class CWriteVisitor<CONTAINER::CFileAccessLOWSTDIO>;
template class CWriteVisitor<WRITE::DETAIL::WriteDeviceAdapter>;

void CSizeVisitor::VisitExtension(CExtensionDataImpl& extension) {
    // The assignment comes after the check, so when CheckedSize32 throws, m_size still holds the
    // previous block's size.
    m_size = CheckedSize32(extension.GetRecordSize());
}

void CSizeVisitor::VisitLineSpectrum(CLineSpectrumImpl& line) {
    m_size = CheckedSize32(line.GetRecordSize());
}

void CSizeVisitor::VisitScanSpectrum(CScanSpectrumImpl& scan) {
    m_size = CheckedSize32(scan.GetRecordSize());
}

void CSizeVisitor::VisitSpectrumCondition(CSpectrumConditionImpl& condition) {
    m_size = CheckedSize32(condition.GetRecordSize());
}

void CSizeVisitor::VisitSegmentCondition(CSegmentConditionImpl& segment) {
    m_size = CheckedSize32(segment.GetRecordSize());
}

void CSizeVisitor::VisitAnalysisMetaInfo(CAnalysisMetaInfoImpl& metaInfo) {
    m_size = CheckedSize32(metaInfo.GetRecordSize());
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
