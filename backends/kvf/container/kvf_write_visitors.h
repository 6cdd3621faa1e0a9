#pragma once
// The visitors that turn the objects of a KVF analysis into bytes:
// - CWriteVisitor writes each visited block into the analysis file or into a caller's device
//   (the same bytes either way), compressing scans when it holds a compressor;
// - CSizeVisitor predicts the size of the last visited block without writing anything.
// Both refuse a block before writing any of it when its size does not fit its 32-bit size word
// or its line columns differ in length (COMRAContentException 101 "writing incomplete").

#include <cstdint>
#include <memory>

#include "backends/kvf/container/kvf_object_factory_interface.h"
#include "backends/kvf/container/kvf_visitor.h"
#include "omra/src/omracompression/icompressor.h"
#include "omra/src/omracontainer/file_access_low_stdio.h"

namespace QORV {
namespace OMRA {
namespace KVF {

class CByteSink;

/// Writes every visited block at the file's position or into the device. `File` is
/// CONTAINER::CFileAccessLOWSTDIO or WRITE::DETAIL::WriteDeviceAdapter.
template <class File>
class CWriteVisitor final : public CVisitor {
public:
    /// `file` must outlive the visitor. `compressor`, when set, compresses the scans whose
    /// element type it supports.
    explicit CWriteVisitor(File& file, std::shared_ptr<ICompressor> compressor = nullptr)
        : m_file(&file), m_compressor(std::move(compressor)) {}

    void VisitExtension(CExtensionDataImpl& extension) override;
    void VisitLineSpectrum(CLineSpectrumImpl& line) override;
    void VisitScanSpectrum(CScanSpectrumImpl& scan) override;
    void VisitSpectrumCondition(CSpectrumConditionImpl& condition) override;
    void VisitSegmentCondition(CSegmentConditionImpl& segment) override;
    void VisitAnalysisMetaInfo(CAnalysisMetaInfoImpl& metaInfo) override;
    void VisitAnalysisCondition(CAnalysisConditionImpl& condition) override;
    void VisitInstrumentInfo(CInstrumentInfoImpl& info) override;

private:
    template <class Write>
    void WithSink(Write&& write);

    File* m_file;
    std::shared_ptr<ICompressor> m_compressor;
};

extern template class CWriteVisitor<CONTAINER::CFileAccessLOWSTDIO>;
extern template class CWriteVisitor<WRITE::DETAIL::WriteDeviceAdapter>;

/// The size the write visitor writes for the last visited extension, line spectrum, scan
/// (uncompressed, in its current element type), spectrum condition, segment condition or meta
/// information; visiting an analysis condition or instrument information leaves it unchanged.
/// One size visitor serves one caller at a time.
class CSizeVisitor final : public CVisitor {
public:
    uint32_t GetSize() const noexcept { return m_size; }
    void SetSize(uint32_t size) noexcept { m_size = size; }

    void VisitExtension(CExtensionDataImpl& extension) override;
    void VisitLineSpectrum(CLineSpectrumImpl& line) override;
    void VisitScanSpectrum(CScanSpectrumImpl& scan) override;
    void VisitSpectrumCondition(CSpectrumConditionImpl& condition) override;
    void VisitSegmentCondition(CSegmentConditionImpl& segment) override;
    void VisitAnalysisMetaInfo(CAnalysisMetaInfoImpl& metaInfo) override;

private:
    uint32_t m_size = 0;
};

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
