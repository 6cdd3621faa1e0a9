#pragma once
// CAnalysisWriteImpl: writes a new KVF analysis into a folder while it is being acquired.
//
// analysis.kvf receives its fixed head (directory, library header, compressor list), then every
// block in the order it is handed in, appended at the file's end, and when the analysis is
// finished the quick-information list and the spectrum table; the directory at offset 0 is the
// only record rewritten in place. analysis.kvf_idx gets one checksummed index entry per block and
// analysis.kvf_xtr one checksummed table row per spectrum, so that a reader can follow the
// analysis before it is finished; both end with their file-end record when the writer goes.
// calib.bin holds the calibration information of the meta information.
//
// Failures. A spectrum is checked before any of its blocks is written: empty parts, blocks or a
// quick-information entry too large for their size fields, and too little free disk space are
// refused without writing (a full disk finishes the analysis first). A write that fails
// afterwards leaves the writer failed: every later operation throws COMRAContentException 101,
// and the analysis is never finished, so its directory never presents the broken file as
// complete; a reader still finds the blocks written before through the index.
//
// One writer serves one thread at a time; writers share nothing.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backends/kvf/container/acquisition_writable_file.h"
#include "backends/kvf/container/kvf_block_visitors.h"
#include "backends/kvf/container/kvf_object_factory_interface.h"
#include "backends/kvf/container/kvf_quick_info_list.h"
#include "backends/kvf/container/kvf_record_format.h"
#include "backends/kvf/container/kvf_write_visitors.h"
#include "foundation/gvl/src/generic/guid.h"
#include "omra/src/omracompression/compressor_registry.h"
#include "omra/src/omracontainer/crc_buffer_access.h"
#include "omra/src/omracontainer/file_access_low_stdio.h"

namespace QORV {
namespace OMRA {
namespace KVF {

struct KvfWriterOptions {
    /// Where the scan compressor is chosen; null: the process's registry.
    CompressorRegistry* compressors = nullptr;
};

/// The warnings the writer logs (through the KVF platform hooks, at warning level).
inline constexpr const char* kInstrumentInfoTwiceText = "KVF: attempted to write instrument info twice";
inline constexpr const char* kMetaInfoTwiceText = "KVF: attempted to write analysis meta information twice";
inline constexpr const char* kAnalysisConditionTwiceText = "KVF: attempted to write analysis condition twice";

class CAnalysisWriteImpl final : public WRITE::IAnalysis {
public:
    /// Creates the analysis in `folder` (created when missing): analysis.kvf with its head and
    /// both side files with their headers. `stamp` is the value the numbering stores in the meta
    /// information and every segment condition; `objectName` names the analysis in the meta
    /// information's label (folder, '/', name, ".kvf").
    /// Throws COMRAFileException 125 when the folder already holds a file of the analysis (all
    /// three names are checked before anything is created), 119/128 from the folder check, 98
    /// when a file cannot be created, 121/127 when the disk is full or its free space unknown,
    /// COMRAContentException 101 for a failed write, and GuidGenerationException.
    CAnalysisWriteImpl(const std::string& folder, int32_t stamp, const std::string& objectName,
                       KvfWriterOptions options = {});
    /// Finishes the analysis unless it is finished or failed, then closes analysis.kvf_xtr and
    /// analysis.kvf_idx, each after its file-end record. Failures go to the data-access log at
    /// error level.
    ~CAnalysisWriteImpl() override;
    CAnalysisWriteImpl(const CAnalysisWriteImpl&) = delete;
    CAnalysisWriteImpl& operator=(const CAnalysisWriteImpl&) = delete;

    void GetSecondaryGuid(GVL::GENERIC::CGuid& guid) const override;
    bool QueryCapability(int32_t capability) const override;
    void GetAnalysisGuid(GVL::GENERIC::CGuid& guid) const override;
    void SetInstrumentInfo(const std::shared_ptr<WRITE::IInstrumentInfo>& info) override;
    /// Also records the block's position in the directory and writes calib.bin (failure:
    /// COMRAFileException 98 "could not create calibration information file: " and the reason,
    /// the analysis itself stays sound).
    void SetAnalysisMetaInfo(const std::shared_ptr<WRITE::IAnalysisMetaInfo>& metaInfo) override;
    void SetAnalysisCondition(const std::shared_ptr<WRITE::IAnalysisCondition>& condition) override;
    void AddSegment(uint32_t& segmentNumber,
                    const std::shared_ptr<WRITE::ISegmentCondition>& segment) override;

    void AddSpectrum(int32_t& spectrumNumber, uint32_t segmentNumber,
                     const std::shared_ptr<WRITE::ISpectrumCondition>& condition) override;
    void AddSpectrum(int32_t& spectrumNumber, int32_t& lineNumber, uint32_t segmentNumber,
                     const std::shared_ptr<WRITE::ISpectrumCondition>& condition,
                     const std::shared_ptr<WRITE::ILineSpectrum>& line) override;
    void AddSpectrum(int32_t& spectrumNumber, int32_t& scanNumber, uint32_t segmentNumber,
                     const std::shared_ptr<WRITE::ISpectrumCondition>& condition,
                     const std::shared_ptr<WRITE::IScanSpectrum>& scan) override;
    void AddSpectrum(int32_t& spectrumNumber, int32_t& scanNumber, int32_t& lineNumber,
                     uint32_t segmentNumber, const std::shared_ptr<WRITE::ISpectrumCondition>& condition,
                     const std::shared_ptr<WRITE::IScanSpectrum>& scan,
                     const std::shared_ptr<WRITE::ILineSpectrum>& line) override;
    void AddSpectrum(int32_t& spectrumNumber, int32_t& extensionNumber, uint32_t segmentNumber,
                     const std::shared_ptr<WRITE::ISpectrumCondition>& condition,
                     const std::shared_ptr<WRITE::IExtension>& extension) override;
    void AddSpectrum(int32_t& spectrumNumber, int32_t& lineNumber, int32_t& extensionNumber,
                     uint32_t segmentNumber, const std::shared_ptr<WRITE::ISpectrumCondition>& condition,
                     const std::shared_ptr<WRITE::ILineSpectrum>& line,
                     const std::shared_ptr<WRITE::IExtension>& extension) override;
    void AddSpectrum(int32_t& spectrumNumber, int32_t& scanNumber, int32_t& extensionNumber,
                     uint32_t segmentNumber, const std::shared_ptr<WRITE::ISpectrumCondition>& condition,
                     const std::shared_ptr<WRITE::IScanSpectrum>& scan,
                     const std::shared_ptr<WRITE::IExtension>& extension) override;
    void AddSpectrum(int32_t& spectrumNumber, int32_t& scanNumber, int32_t& lineNumber,
                     int32_t& extensionNumber, uint32_t segmentNumber,
                     const std::shared_ptr<WRITE::ISpectrumCondition>& condition,
                     const std::shared_ptr<WRITE::IScanSpectrum>& scan,
                     const std::shared_ptr<WRITE::ILineSpectrum>& line,
                     const std::shared_ptr<WRITE::IExtension>& extension) override;
    void Flush() override {}

    /// Writes the quick-information list and the spectrum table, points the directory at them
    /// and closes analysis.kvf. Does nothing when finished; a failed writer is only closed.
    void Finish();

    bool IsFinished() const noexcept { return m_finished; }
    bool IsFailed() const noexcept { return m_failed; }
    const std::string& GetFolder() const noexcept { return m_folder; }

private:
    // The parts of one spectrum as the call names them: a scan or line that the call takes must
    // be there; the extension may be null.
    struct SpectrumParts {
        WRITE::ISpectrumCondition* condition;
        WRITE::IScanSpectrum* scan;
        WRITE::ILineSpectrum* line;
        WRITE::IExtension* extension;
        bool withScan;
        bool withLine;
    };

    void SetupCompression(CompressorRegistry& registry);
    void WriteFileHead();
    void CreateSideFiles();
    // Closes and deletes the files a start that failed part-way had created.
    void RemoveUnfinishedFiles() noexcept;

    // Runs `write`; when it throws, the writer is failed from then on.
    template <class Write>
    void Writing(Write&& write);
    // COMRAContentException 101 once a write has failed, 1281 once finished.
    void ThrowIfClosed() const;
    // Lets the object accept the numbering, the quick-information and the file visitor, in turn;
    // returns the block's position.
    template <class Object>
    uint64_t WriteObject(Object* object);
    void RegisterBlock(uint16_t type, uint32_t id, uint64_t position);
    void WriteDirectory();
    void WriteCalibrationFile(WRITE::IAnalysisMetaInfo& metaInfo);

    void WriteSpectrum(int32_t& spectrumNumber, int32_t& scanNumber, int32_t& lineNumber,
                       int32_t& extensionNumber, uint32_t segmentNumber, const SpectrumParts& parts);
    // Everything that can refuse the spectrum before its first byte is written.
    void CheckBeforeSpectrum(const SpectrumParts& parts);
    void CheckQuickInfoFits(const SpectrumParts& parts);
    void AppendQuickInfo();
    void WriteFinishingRecords();
    void Log(const std::string& text, int32_t level) const;

    std::string m_folder;
    GVL::GENERIC::CGuid m_analysisGuid;
    CONTAINER::CFileAccessLOWSTDIO m_file;
    // Declared in this order so that the table file is closed before the index file.
    CAcquisitionWritableFile m_indexFile{KvfSideFileKind::kIndex};
    CAcquisitionWritableFile m_tableFile{KvfSideFileKind::kTable};
    bool m_instrumentInfoWritten = false;
    bool m_metaInfoWritten = false;
    bool m_analysisConditionWritten = false;
    KvfAnalysisDirectory m_directory;
    KvfLibraryHeader m_header;
    KvfCompressorListHead m_compressorListHead;
    std::vector<KvfCompressorEntryHead> m_compressorEntries;
    std::vector<std::string> m_compressorDescriptions;
    KvfQuickInfoList m_quickInfo;
    // Stored length of the quick-information entries gathered so far.
    uint64_t m_quickInfoEntryBytes = 0;
    std::vector<KvfSpectrumTableEntry> m_tableLists[kSpectrumTableListCount];
    std::unique_ptr<CWriteVisitor<CONTAINER::CFileAccessLOWSTDIO>> m_fileWriter;
    CQuickInfoVisitor m_quickInfoVisitor{m_quickInfo};
    CSetVisitor m_setVisitor;
    uint32_t m_segmentCount = 0;
    CSizeVisitor m_sizeVisitor;
    bool m_finished = false;
    bool m_failed = false;
    std::map<int32_t, int32_t> m_sequenceNumbers;
    // The payload of a table row, reused from row to row.
    CONTAINER::CCRCBufferAccess m_rowPayload;
    std::vector<uint8_t> m_entryBytes;
};

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
