#pragma once
// The handlers through which a caller writes single KVF blocks into a device of its own, and
// learns their sizes, without an analysis writer: each block is numbered by a set visitor of its
// own and written by a device write visitor without compression.

#include <cstdint>
#include <string>

#include "backends/kvf/container/kvf_object_factory_interface.h"
#include "backends/kvf/container/kvf_write_visitors.h"

namespace QORV {
namespace OMRA {
namespace KVF {
namespace WRITE {

class CKvfExternalWriteHandler final : public CExternalWriteHandler {
public:
    void WriteMetaInfo(DETAIL::WriteDeviceAdapter* device, IAnalysisMetaInfo* metaInfo,
                       const std::string& text, int32_t stamp) override;
    void WriteSegmentCondition(DETAIL::WriteDeviceAdapter* device, ISegmentCondition* segment, int32_t stamp,
                               uint32_t segmentNumber) override;
    void WriteSpectrumCondition(DETAIL::WriteDeviceAdapter* device, ISpectrumCondition* condition,
                                uint32_t segmentNumber, int32_t spectrumNumber, int32_t dataKind) override;
    void WriteScanSpectrum(DETAIL::WriteDeviceAdapter* device, IScanSpectrum* scan, int32_t spectrumNumber,
                           int32_t scanNumber) override;
    void WriteLineSpectrum(DETAIL::WriteDeviceAdapter* device, ILineSpectrum* line, int32_t spectrumNumber,
                           int32_t lineNumber) override;
    void WriteExtension(DETAIL::WriteDeviceAdapter* device, IExtension* extension, int32_t spectrumNumber,
                        int32_t extensionNumber, bool explicitBlock) override;
};

class CKvfExternalSizeHandler final : public CExternalSizeHandler {
public:
    uint32_t GetMetaInfoSize(IAnalysisMetaInfo* metaInfo) override;
    uint32_t GetSegmentConditionSize(ISegmentCondition* segment) override;
    uint32_t GetSpectrumConditionSize(ISpectrumCondition* condition) override;
    uint32_t GetScanSpectrumSize(IScanSpectrum* scan) override;
    uint32_t GetLineSpectrumSize(ILineSpectrum* line) override;
    uint32_t GetExtensionSize(IExtension* extension) override;
    /// 60 + 4 per precursor value + the calibration bytes of the entry the quick-information
    /// visitor gathers from the parts.
    uint32_t GetQuickInfoSize(ISpectrumCondition* condition, IScanSpectrum* scan,
                              ILineSpectrum* line) override;

private:
    template <class Object>
    uint32_t SizeOf(Object* object);

    CSizeVisitor m_sizeVisitor;
};

}  // namespace WRITE
}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
