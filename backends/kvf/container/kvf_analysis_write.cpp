/*
 * Writes an analysis as a main file with an index file and a table file beside it, in one forward
 * pass. The constructor lays down the file heads; the setters and the AddSpectrum overloads then
 * append blocks, and finishing adds the lists gathered on the way. A block object passes a visitor
 * that stamps its numbers, one that gathers its quick information and one that writes it, after
 * which its position goes into the index. Appending relies on the main file standing at its end
 * between calls. Two flags steer what is still allowed: m_failed after a write that threw,
 * m_finished once the main file is closed.
 */
#include "backends/kvf/container/kvf_analysis_write.h"

#include <unistd.h>

#include <cstring>
#include <exception>
#include <utility>

#include "backends/kvf/container/kvf_analysis_condition.h"
#include "backends/kvf/container/kvf_analysis_meta_info.h"
#include "backends/kvf/container/kvf_block_io.h"
#include "backends/kvf/container/kvf_byte_sink.h"
#include "backends/kvf/container/kvf_extension_data.h"
#include "backends/kvf/container/kvf_file_helper.h"
#include "backends/kvf/container/kvf_instrument_info.h"
#include "backends/kvf/container/kvf_line_spectrum.h"
#include "backends/kvf/container/kvf_platform_hooks.h"
#include "backends/kvf/container/kvf_scan_spectrum.h"
#include "backends/kvf/container/kvf_segment_condition.h"
#include "backends/kvf/container/kvf_spectrum_condition.h"
#include "foundation/gvl/src/generic/heap_binary.h"
#include "foundation/gvl/src/generic/record_writer.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omrahelper/path_helper.h"
#include "platform/files/file_io.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

using CONTAINER::CFileAccessLOWSTDIO;

// The free space a spectrum needs beyond twice its blocks and the records written at finishing.
constexpr uint64_t kSpectrumSpaceReserve = 500000;
// The capacities reserved up front, so that the lists grow without copying in a usual run.
constexpr std::size_t kSpectrumCapacity = 10000;
constexpr std::size_t kSegmentCapacity = 100;

constexpr uint32_t kRowHeadLength = sizeof(KvfTableRowHead);
constexpr uint32_t kSubEntryHeadLength = sizeof(KvfSubEntryHead);

// The interface names an empty object is reported with.
template <class T>
const char* InterfaceName();
// The primary template has no body, so an interface handed to RequireObject needs a specialisation
// here or the program does not build.
template <>
const char* InterfaceName<WRITE::IInstrumentInfo>() {
    return "class QORV::OMRA::KVF::WRITE::IInstrumentInfo";
}
template <>
const char* InterfaceName<WRITE::IAnalysisMetaInfo>() {
    return "class QORV::OMRA::KVF::WRITE::IAnalysisMetaInfo";
}
template <>
const char* InterfaceName<WRITE::IAnalysisCondition>() {
    return "class QORV::OMRA::KVF::WRITE::IAnalysisCondition";
}
template <>
const char* InterfaceName<WRITE::ISegmentCondition>() {
    return "class QORV::OMRA::KVF::WRITE::ISegmentCondition";
}
template <>
const char* InterfaceName<WRITE::ISpectrumCondition>() {
    return "class QORV::OMRA::KVF::WRITE::ISpectrumCondition";
}
template <>
const char* InterfaceName<WRITE::IScanSpectrum>() {
    return "class QORV::OMRA::KVF::WRITE::IScanSpectrum";
}
template <>
const char* InterfaceName<WRITE::ILineSpectrum>() {
    return "class QORV::OMRA::KVF::WRITE::ILineSpectrum";
}
template <>
const char* InterfaceName<WRITE::IExtension>() {
    return "class QORV::OMRA::KVF::WRITE::IExtension";
}

// WriteObject makes this check for every block, but CheckBeforeSpectrum makes it earlier for the
// parts of a spectrum. A missing line is thus reported before the condition and the scan are in
// the file.
template <class T>
void RequireObject(const T* object) {
    if (object == nullptr)
        throw COMRABaseException(OmraError::EmptyWriteObject, __FILE__, __LINE__, InterfaceName<T>());
}

// The spectrum-table list of a block type; kSpectrumTableListCount for the types in no list.
uint32_t TableListOf(uint16_t type) {
    switch (type) {
        case RT_SEGMENT_CONDITION:
            return kSegmentConditionList;
        case RT_SPECTRUM_CONDITION:
            return kSpectrumConditionList;
        case RT_SCAN_DATA:
            return kScanDataList;
        case RT_LINE_DATA:
            return kLineDataList;
        case RT_EXTENSION:
            return kExtensionList;
        default:
            return kSpectrumTableListCount;
    }
}

void WriteAll(CFileAccessLOWSTDIO& file, const std::vector<uint8_t>& bytes) {
    WriteToFile(file, bytes.data(), CheckedSize32(bytes.size()));
}

// The stored length of a table row made of an entry of `entryLength` bytes and `subEntries`;
// throws COMRAContentException 101 when a length or offset of the row does not fit its field.
uint32_t CheckedRowLength(std::size_t entryLength, const std::vector<KvfSubEntry>& subEntries) {
    uint64_t length = kRowHeadLength + uint64_t{entryLength};
    // Only a row with sub-entries stores where its entry ends, in a 16-bit offset, and how many
    // sub-entries follow, in a 16-bit count. Without them both fields stay 0, and the entry may be
    // longer than 16 bits can tell.
    if (!subEntries.empty()) {
        CheckedSize16(length);
        CheckedSize16(subEntries.size());
    }
    for (const KvfSubEntry& sub : subEntries) {
        const uint64_t subLength = kSubEntryHeadLength + uint64_t{sub.payload.size()};
        CheckedSize16(subLength);
        length += subLength;
    }
    // The row also has to fit the length word of its checksummed frame.
    CheckedSize32(length + kFrameOverhead);
    return static_cast<uint32_t>(length);
}

}  // namespace

// A throw from a constructor means the destructor does not run, so everything after the opening of
// the main file stands in a try block that cleans up by hand. The initialiser of m_setVisitor
// reads m_folder, which therefore has to stay declared before it.
CAnalysisWriteImpl::CAnalysisWriteImpl(const std::string& folder, int32_t stamp,
                                       const std::string& objectName, KvfWriterOptions options)
    : m_folder(NormalizePath(folder)),
      m_analysisGuid(GVL::GENERIC::CGuid::Create()),
      m_directory{
          sizeof(KvfAnalysisDirectory), MakeKvfIdentifier(RT_ANALYSIS_DIRECTORY), kKvfFormatVersion, 0, 0, 0},
      m_header(MakeLibraryHeader()),
      m_compressorListHead{0, MakeKvfIdentifier(RT_ANALYSIS_HEADER_2), sizeof(KvfCompressorListHead), 0, 0},
      m_setVisitor(m_folder + "/" + objectName + kKvfExtension, stamp) {
    // Every file of the analysis is checked before any is created, so that a folder holding an
    // analysis already is refused with all of its files untouched.
    for (const char* name : {kAnalysisFileName, kIndexFileName, kTableFileName})
        CheckForWriting(m_folder, name);

    // A failure to open is thrown outside the try block, before the removal of unfinished files
    // can come into play.
    const std::string path = ResolveNameInFolder(m_folder, kAnalysisFileName);
    if (!m_file.Open(path, CONTAINER::kCreateReadWrite)) {
        throw COMRAFileException(OmraError::FileNotCreated, __FILE__, __LINE__, path,
                                 "CAnalysisWriteImpl::CAnalysisWriteImpl");
    }
    try {
        // The compressors have to be settled before WriteFileHead, which stores their entries and
        // the version mark set there, and before the first block, because m_fileWriter is made in
        // the same call.
        SetupCompression(options.compressors != nullptr ? *options.compressors : GetCompressorRegistry());

        m_quickInfo.entries.reserve(kSpectrumCapacity);
        m_tableLists[kSegmentConditionList].reserve(kSegmentCapacity);
        m_tableLists[kSpectrumConditionList].reserve(kSpectrumCapacity);
        m_tableLists[kScanDataList].reserve(kSpectrumCapacity);
        m_tableLists[kLineDataList].reserve(kSpectrumCapacity);
        m_tableLists[kReservedList].reserve(kSegmentCapacity);

        // The guid must be in m_header before the head goes out, since only the directory is
        // rewritten later. CreateSideFiles hands the same guid to the index and table files, which
        // ties the three together.
        const auto guidBytes = m_analysisGuid.ToBytes();
        std::memcpy(m_header.guid, guidBytes.data(), guidBytes.size());
        WriteFileHead();
        CreateSideFiles();
    } catch (...) {
        RemoveUnfinishedFiles();
        throw;
    }
}

// Called from the constructor's catch block, where an exception is already on its way to the
// caller; hence noexcept, with all errors of the removal swallowed.
void CAnalysisWriteImpl::RemoveUnfinishedFiles() noexcept {
    // None of the three files existed before this writer was made (checked above), so whatever
    // is there now is this writer's own unfinished start: without it a second attempt in the same
    // folder would be refused as an existing analysis.
    m_tableFile.Close();
    m_indexFile.Close();
    m_file.Close();
    // Each name has its own try block, so a file that cannot be removed does not keep the others
    // from being tried. Only a regular file is unlinked; a name that does not exist, as when the
    // start failed before the side files, is passed over.
    for (const char* name : {kAnalysisFileName, kIndexFileName, kTableFileName}) {
        try {
            const std::string path = ResolveNameInFolder(m_folder, name);
            if (GetPathKind(path) == PathKind::File) ::unlink(path.c_str());
        } catch (...) {
            // Best effort: the error that ended the start is the one the caller sees.
        }
    }
}

// Finishes an analysis the caller has not finished; after an earlier successful Finish that call
// returns at once. Errors end in the log, because an exception must not leave a destructor. The
// table and index files are closed here and not in Finish.
CAnalysisWriteImpl::~CAnalysisWriteImpl() {
    try {
        Finish();
    } catch (const std::exception& error) {
        Log(std::string("KVF: could not finish the analysis in ") + m_folder + ": " + error.what(),
            kLogError);
    } catch (...) {
        Log(std::string("KVF: could not finish the analysis in ") + m_folder, kLogError);
    }
    if (!m_tableFile.Close()) Log("KVF: could not close " + m_tableFile.GetPath(), kLogError);
    if (!m_indexFile.Close()) Log("KVF: could not close " + m_indexFile.GetPath(), kLogError);
}

// Chooses at most one compressor, describes it for the file head and gives it to the file writer.
// With none selected, with compression disabled or with no compressor for the guid, the list stays
// empty and the writer gets a null pointer.
void CAnalysisWriteImpl::SetupCompression(CompressorRegistry& registry) {
    GVL::GENERIC::CGuid guid;
    GVL::GENERIC::CGuid standard;
    // The standard compressor is selected only when the registry has no selection yet, so a choice
    // made earlier by the caller stands. This changes the registry itself, not just this writer.
    if (!registry.GetSelectedCompressorGuid(guid) && registry.GetStandardCompressorGuid(standard) &&
        !standard.IsNil()) {
        registry.SelectCompressor(standard, true);
    }
    // The guid is cleared and asked for again, so that an existing selection and a standard one
    // made just above go through the same test.
    guid = GVL::GENERIC::CGuid();
    std::shared_ptr<ICompressor> compressor;
    if (registry.GetSelectedCompressorGuid(guid) && !guid.IsNil() && registry.IsCompressionEnabled())
        compressor = registry.GetCompressor(guid);
    if (compressor) {
        std::string guidText;
        std::string description;
        compressor->GetGuid(guidText);
        compressor->GetDescription(description);
        // The stored length counts the terminating zero: a description of 4 characters gives 5. An
        // empty description gives 0, and WriteFileHead then writes no text at all, not even the
        // zero. The two places must agree, or the entry length would no longer lead to the entry's
        // end.
        const uint32_t textLength = description.empty() ? 0 : CheckedSize16(description.size() + 1);
        KvfCompressorEntryHead entry{};
        entry.entryLength = CheckedSize16(uint64_t{sizeof(KvfCompressorEntryHead)} + textLength);
        entry.nameLength = static_cast<uint16_t>(textLength);
        entry.resourceType = RT_SCAN_DATA;
        const auto compressorGuid = GVL::GENERIC::CGuid(guidText).ToBytes();
        std::memcpy(entry.compressorGuid, compressorGuid.data(), compressorGuid.size());
        m_compressorEntries.push_back(entry);
        m_compressorDescriptions.push_back(description);
        m_header.versionBytes[2] = kCompressedScanDataMark;
    }
    // The compressor is moved away here, so its guid and description have to be read before this
    // point.
    m_fileWriter = std::make_unique<CWriteVisitor<CFileAccessLOWSTDIO>>(m_file, std::move(compressor));
}

// Puts the directory, the library header and the compressor list into one buffer and writes it at
// the start of the file. The directory must come first, because WriteDirectory later overwrites it
// at offset 0. The file is left standing behind the head, where the first block goes.
void CAnalysisWriteImpl::WriteFileHead() {
    // The list's size covers its own head and each entry with its description, so it has to be
    // known before the list head is appended to the buffer.
    uint64_t listSize = sizeof(KvfCompressorListHead);
    for (const KvfCompressorEntryHead& entry : m_compressorEntries) listSize += entry.entryLength;
    m_compressorListHead.size = CheckedSize32(listSize);
    m_compressorListHead.entryCount = static_cast<uint8_t>(m_compressorEntries.size());

    std::vector<uint8_t> head;
    head.reserve(sizeof m_directory + sizeof m_header + listSize);
    GVL::GENERIC::AppendRecord(head, m_directory);
    GVL::GENERIC::AppendRecord(head, m_header);
    GVL::GENERIC::AppendRecord(head, m_compressorListHead);
    for (std::size_t i = 0; i < m_compressorEntries.size(); ++i) {
        GVL::GENERIC::AppendRecord(head, m_compressorEntries[i]);
        const std::string& text = m_compressorDescriptions[i];
        if (!text.empty()) GVL::GENERIC::AppendBytes(head, text.c_str(), text.size() + 1);
    }
    m_file.Seek(0);
    WriteAll(m_file, head);
}

// Creates the index file before the table file and gives each its head, so that RegisterBlock and
// AppendQuickInfo only have to append. Space is requested before each write, here as there.
void CAnalysisWriteImpl::CreateSideFiles() {
    m_indexFile.Create(m_folder, kIndexFileName, m_analysisGuid);
    m_indexFile.EnsureDiskSpace(sizeof(KvfIndexTableHead));
    m_indexFile.WriteIndexHead();
    m_tableFile.Create(m_folder, kTableFileName, m_analysisGuid);
    m_tableFile.EnsureDiskSpace(sizeof(KvfTableHead));
    m_tableFile.WriteTableHead();
}

void CAnalysisWriteImpl::GetSecondaryGuid(GVL::GENERIC::CGuid& guid) const { guid = GVL::GENERIC::CGuid(); }

bool CAnalysisWriteImpl::QueryCapability(int32_t /*capability*/) const { return false; }

void CAnalysisWriteImpl::GetAnalysisGuid(GVL::GENERIC::CGuid& guid) const { guid = m_analysisGuid; }

// Wraps each change to the files. A throw halfway may leave a block without its index entry or its
// row, so the analysis is marked as failed for good: ThrowIfClosed refuses further calls, and
// Finish no longer writes the closing records. The exception itself goes on to the caller.
template <class Write>
void CAnalysisWriteImpl::Writing(Write&& write) {
    try {
        write();
    } catch (...) {
        m_failed = true;
        throw;
    }
}

// The failure is tested first, so an analysis that failed and was then closed still reports the
// incomplete writing and not merely that it is finished.
void CAnalysisWriteImpl::ThrowIfClosed() const {
    if (m_failed) {
        throw COMRAContentException(OmraError::WritingIncomplete, __FILE__, __LINE__,
                                    "writing incomplete: an earlier write of the analysis failed");
    }
    if (m_finished) {
        throw COMRAContentException(OmraError::AnalysisFinished, __FILE__, __LINE__,
                                    "analysis already finished");
    }
}

// Appends one block and returns the offset at which it starts, taken before the writing moves the
// file position. The visitors' order matters: the numbers must be stamped before the quick
// information is gathered and before the bytes go out, or both would carry the object's old
// numbers.
template <class Object>
uint64_t CAnalysisWriteImpl::WriteObject(Object* object) {
    RequireObject(object);
    const uint64_t position = m_file.Tell();
    object->Accept(m_setVisitor);
    object->Accept(m_quickInfoVisitor);
    object->Accept(*m_fileWriter);
    return position;
}

// Enters a block already written into the index file, with a number counted separately for each
// block type. Blocks that belong to the whole analysis come with id 0; segments and spectra come
// with their zero-based number plus 1, so 0 stays free for the former.
void CAnalysisWriteImpl::RegisterBlock(uint16_t type, uint32_t id, uint64_t position) {
    const int32_t sequence = m_sequenceNumbers[type]++;
    m_indexFile.EnsureDiskSpace(sizeof(KvfIndexEntry));
    KvfIndexEntry entry{};
    entry.type = type;
    entry.spectrumNumber = id;
    entry.sequenceNumber = static_cast<uint32_t>(sequence);
    entry.offset = position;
    m_indexFile.WriteIndexEntry(entry);
    const uint32_t list = TableListOf(type);
    // The pair is kept in memory until finishing, when the lists become the spectrum table of the
    // main file.
    if (list < kSpectrumTableListCount) m_tableLists[list].push_back({id, position});
}

// Overwrites the directory in place and returns to the former position. Without the return the
// next WriteObject would take its position just behind the directory and write over the head.
void CAnalysisWriteImpl::WriteDirectory() {
    const uint64_t position = m_file.Tell();
    m_file.Seek(0);
    WriteToFile(m_file, &m_directory, sizeof m_directory);
    m_file.Seek(position);
}

// The destructor logs from its catch handlers and after them, where an exception would end the
// program, so none may leave this method.
void CAnalysisWriteImpl::Log(const std::string& text, int32_t level) const {
    try {
        GetKvfPlatformHooks()->Log(text, level);
    } catch (...) {
        // The log is the last resort: a text it refuses is lost.
    }
}

void CAnalysisWriteImpl::SetInstrumentInfo(const std::shared_ptr<WRITE::IInstrumentInfo>& info) {
    Translated([&] {
        ThrowIfClosed();
        // A null pointer takes the same way as a second call: a warning, nothing written, and the
        // analysis stays open. The meta information differs, where a null pointer throws.
        if (m_instrumentInfoWritten || !info) {
            Log(kInstrumentInfoTwiceText, kLogWarning);
            return;
        }
        Writing([&] {
            const uint64_t position = WriteObject(info.get());
            m_instrumentInfoWritten = true;
            RegisterBlock(RT_INSTRUMENT_INFO, 0, position);
        });
    });
}

// The block is written once, and its offset goes to the directory on disk at once instead of at
// finishing, so the meta information can be found even if the analysis never gets its closing
// records.
void CAnalysisWriteImpl::SetAnalysisMetaInfo(const std::shared_ptr<WRITE::IAnalysisMetaInfo>& metaInfo) {
    Translated([&] {
        ThrowIfClosed();
        if (m_metaInfoWritten) {
            Log(kMetaInfoTwiceText, kLogWarning);
            return;
        }
        RequireObject(metaInfo.get());
        Writing([&] {
            const uint64_t position = WriteObject(metaInfo.get());
            m_metaInfoWritten = true;
            m_directory.metaInfoOffset = position;
            WriteDirectory();
            RegisterBlock(RT_META_INFO_HEADER, 0, position);
        });
        // calib.bin is a file of its own: the analysis stays sound when it cannot be written.
        WriteCalibrationFile(*metaInfo);
    });
}

void CAnalysisWriteImpl::WriteCalibrationFile(WRITE::IAnalysisMetaInfo& metaInfo) {
    const std::string path = ResolveNameInFolder(m_folder, kCalibrationFileName);
    bool failed = false;
    std::string reason;
    // Errors of the layout and of the replacement are first gathered as a text, so that both leave
    // through the one exception below, with the reason attached.
    try {
        // Laid out in memory, then put in place whole: a reader never sees half a calib.bin.
        GVL::GENERIC::OHeapBinary bytes;
        metaInfo.WriteCalibrationInformationMap(bytes);
        const lumivane::platform::FileError error =
            lumivane::platform::ReplaceAtomically(path, bytes.GetData(), bytes.GetSize());
        if (error) {
            failed = true;
            reason = error.Message();
        } else {
            GetKvfPlatformHooks()->Wrote();
        }
    } catch (const std::exception& exception) {
        failed = true;
        reason = exception.what();
    }
    if (failed) {
        throw COMRAFileException(OmraError::FileNotCreated, __FILE__, __LINE__, m_folder,
                                 "could not create calibration information file: " + reason);
    }
}

void CAnalysisWriteImpl::SetAnalysisCondition(const std::shared_ptr<WRITE::IAnalysisCondition>& condition) {
    Translated([&] {
        ThrowIfClosed();
        if (m_analysisConditionWritten || !condition) {
            Log(kAnalysisConditionTwiceText, kLogWarning);
            return;
        }
        Writing([&] {
            const uint64_t position = WriteObject(condition.get());
            m_analysisConditionWritten = true;
            RegisterBlock(RT_ANALYSIS_CONDITION, 0, position);
        });
    });
}

// Hands out zero-based segment numbers: the first segment gets 0 and is indexed under id 1. The
// set visitor is told the number before WriteObject, since it does its stamping there. The count
// goes up before the block is written, but a failure in between closes the analysis to further
// calls anyway.
void CAnalysisWriteImpl::AddSegment(uint32_t& segmentNumber,
                                    const std::shared_ptr<WRITE::ISegmentCondition>& segment) {
    Translated([&] {
        ThrowIfClosed();
        RequireObject(segment.get());
        Writing([&] {
            segmentNumber = m_segmentCount++;
            m_setVisitor.SetCurrentSegment(segmentNumber);
            const uint64_t position = WriteObject(segment.get());
            RegisterBlock(RT_SEGMENT_CONDITION, segmentNumber + 1, position);
        });
    });
}

// The overloads without an extension pass an empty pointer of the extension's type to the matching
// overload with one. The type is what selects the overload; a bare nullptr would fit more than one
// pointer type.
void CAnalysisWriteImpl::AddSpectrum(int32_t& spectrumNumber, uint32_t segmentNumber,
                                     const std::shared_ptr<WRITE::ISpectrumCondition>& condition) {
    int32_t scratch = 0;
    AddSpectrum(spectrumNumber, scratch, segmentNumber, condition, std::shared_ptr<WRITE::IExtension>());
}

void CAnalysisWriteImpl::AddSpectrum(int32_t& spectrumNumber, int32_t& lineNumber, uint32_t segmentNumber,
                                     const std::shared_ptr<WRITE::ISpectrumCondition>& condition,
                                     const std::shared_ptr<WRITE::ILineSpectrum>& line) {
    int32_t scratch = 0;
    AddSpectrum(spectrumNumber, lineNumber, scratch, segmentNumber, condition, line,
                std::shared_ptr<WRITE::IExtension>());
}

void CAnalysisWriteImpl::AddSpectrum(int32_t& spectrumNumber, int32_t& scanNumber, uint32_t segmentNumber,
                                     const std::shared_ptr<WRITE::ISpectrumCondition>& condition,
                                     const std::shared_ptr<WRITE::IScanSpectrum>& scan) {
    int32_t scratch = 0;
    AddSpectrum(spectrumNumber, scanNumber, scratch, segmentNumber, condition, scan,
                std::shared_ptr<WRITE::IExtension>());
}

void CAnalysisWriteImpl::AddSpectrum(int32_t& spectrumNumber, int32_t& scanNumber, int32_t& lineNumber,
                                     uint32_t segmentNumber,
                                     const std::shared_ptr<WRITE::ISpectrumCondition>& condition,
                                     const std::shared_ptr<WRITE::IScanSpectrum>& scan,
                                     const std::shared_ptr<WRITE::ILineSpectrum>& line) {
    int32_t scratch = 0;
    AddSpectrum(spectrumNumber, scanNumber, lineNumber, scratch, segmentNumber, condition, scan, line,
                std::shared_ptr<WRITE::IExtension>());
}

// The two flags at the end of the parts say whether a scan and a line belong to this call. They
// are kept apart from the pointers, so that a null scan passed to an overload that takes one is an
// error, while here its absence is intended.
void CAnalysisWriteImpl::AddSpectrum(int32_t& spectrumNumber, int32_t& extensionNumber,
                                     uint32_t segmentNumber,
                                     const std::shared_ptr<WRITE::ISpectrumCondition>& condition,
                                     const std::shared_ptr<WRITE::IExtension>& extension) {
    int32_t scan = 0;
    int32_t line = 0;
    Translated([&] {
        WriteSpectrum(spectrumNumber, scan, line, extensionNumber, segmentNumber,
                      {condition.get(), nullptr, nullptr, extension.get(), false, false});
    });
}

void CAnalysisWriteImpl::AddSpectrum(int32_t& spectrumNumber, int32_t& lineNumber, int32_t& extensionNumber,
                                     uint32_t segmentNumber,
                                     const std::shared_ptr<WRITE::ISpectrumCondition>& condition,
                                     const std::shared_ptr<WRITE::ILineSpectrum>& line,
                                     const std::shared_ptr<WRITE::IExtension>& extension) {
    int32_t scan = 0;
    Translated([&] {
        WriteSpectrum(spectrumNumber, scan, lineNumber, extensionNumber, segmentNumber,
                      {condition.get(), nullptr, line.get(), extension.get(), false, true});
    });
}

void CAnalysisWriteImpl::AddSpectrum(int32_t& spectrumNumber, int32_t& scanNumber, int32_t& extensionNumber,
                                     uint32_t segmentNumber,
                                     const std::shared_ptr<WRITE::ISpectrumCondition>& condition,
                                     const std::shared_ptr<WRITE::IScanSpectrum>& scan,
                                     const std::shared_ptr<WRITE::IExtension>& extension) {
    int32_t line = 0;
    Translated([&] {
        WriteSpectrum(spectrumNumber, scanNumber, line, extensionNumber, segmentNumber,
                      {condition.get(), scan.get(), nullptr, extension.get(), true, false});
    });
}

void CAnalysisWriteImpl::AddSpectrum(int32_t& spectrumNumber, int32_t& scanNumber, int32_t& lineNumber,
                                     int32_t& extensionNumber, uint32_t segmentNumber,
                                     const std::shared_ptr<WRITE::ISpectrumCondition>& condition,
                                     const std::shared_ptr<WRITE::IScanSpectrum>& scan,
                                     const std::shared_ptr<WRITE::ILineSpectrum>& line,
                                     const std::shared_ptr<WRITE::IExtension>& extension) {
    Translated([&] {
        WriteSpectrum(spectrumNumber, scanNumber, lineNumber, extensionNumber, segmentNumber,
                      {condition.get(), scan.get(), line.get(), extension.get(), true, true});
    });
}

// All AddSpectrum overloads end here. The checks come before Writing, so a spectrum refused for a
// missing part or an oversized block leaves m_failed unset, and the caller can go on with another
// one. The output numbers of parts not written are left as they were.
void CAnalysisWriteImpl::WriteSpectrum(int32_t& spectrumNumber, int32_t& scanNumber, int32_t& lineNumber,
                                       int32_t& extensionNumber, uint32_t segmentNumber,
                                       const SpectrumParts& parts) {
    ThrowIfClosed();
    CheckBeforeSpectrum(parts);
    if (segmentNumber > m_segmentCount) {
        const COMRAContentException warning(OmraError::InvalidSegmentNumber, __FILE__, __LINE__,
                                            " invalid segment");
        Log(warning.what(), kLogWarning);
    }
    Writing([&] {
        m_setVisitor.SetCurrentSegment(segmentNumber);
        // The kind is a bit set: 1 for a scan, 2 for a line, 3 for both and 0 for a condition with
        // neither. Like the segment it must be set before the condition passes the set visitor.
        m_setVisitor.SetDataKind((parts.withScan ? 1 : 0) | (parts.withLine ? 2 : 0));
        const uint64_t conditionPosition = WriteObject(parts.condition);
        // The counter is read only after the condition went through the set visitor. The number
        // returned is zero-based, and the id formed from it below is one higher: spectrum 0 is
        // indexed as 1.
        spectrumNumber = m_setVisitor.GetSpectrumCounter();
        uint64_t scanPosition = 0;
        uint64_t linePosition = 0;
        uint64_t extensionPosition = 0;
        if (parts.withScan) {
            scanPosition = WriteObject(parts.scan);
            scanNumber = m_setVisitor.GetScanCounter();
        }
        if (parts.withLine) {
            linePosition = WriteObject(parts.line);
            lineNumber = m_setVisitor.GetLineCounter();
        }
        if (parts.extension != nullptr) {
            extensionPosition = WriteObject(parts.extension);
            extensionNumber = m_setVisitor.GetExtensionCounter();
        }
        // All blocks of the spectrum are in the main file by now, so the row is built from the
        // quick information of each part. The index entries follow last, once blocks and row are
        // written.
        AppendQuickInfo();
        const uint32_t id = static_cast<uint32_t>(spectrumNumber) + 1;
        RegisterBlock(RT_SPECTRUM_CONDITION, id, conditionPosition);
        if (parts.withScan) RegisterBlock(RT_SCAN_DATA, id, scanPosition);
        if (parts.withLine) RegisterBlock(RT_LINE_DATA, id, linePosition);
        if (parts.extension != nullptr) RegisterBlock(RT_EXTENSION, id, extensionPosition);
    });
}

void CAnalysisWriteImpl::CheckBeforeSpectrum(const SpectrumParts& parts) {
    // Every part the call names must be there before the first block of the spectrum is written.
    RequireObject(parts.condition);
    if (parts.withScan) RequireObject(parts.scan);
    if (parts.withLine) RequireObject(parts.line);

    // The sizes also refuse a block too large for its size word before anything is written.
    uint64_t need = 0;
    // The size is set back to 0 for each object, so the result is that object's alone and not a
    // running sum.
    const auto addSize = [&](auto* object) {
        m_sizeVisitor.SetSize(0);
        object->Accept(m_sizeVisitor);
        return uint64_t{m_sizeVisitor.GetSize()};
    };
    need += addSize(parts.condition);
    if (parts.withScan) need += addSize(parts.scan);
    if (parts.withLine) need += addSize(parts.line);
    if (parts.extension != nullptr) addSize(parts.extension);
    CheckQuickInfoFits(parts);

    // The closing records grow with every spectrum, so the estimate includes what finishing would
    // have to write for the blocks registered so far.
    uint64_t pairs = 0;
    for (const auto& list : m_tableLists) pairs += list.size();
    need += sizeof(KvfQuickInfoListHead) + m_quickInfoEntryBytes;
    need += sizeof(KvfSpectrumTableHead) + pairs * sizeof(KvfSpectrumTableEntry);
    // With 10000 bytes of need this asks for 2 * (10000 + 500000) = 1020000 bytes.
    const uint64_t required = 2 * (need + kSpectrumSpaceReserve);

    std::string text;
    const int32_t result = CheckDiskSpace(m_folder, required, text);
    if (result == kNotEnoughDiskSpace) {
        // The analysis is finished before the error is thrown, while there may still be room for
        // the closing records, so the spectra written so far stay reachable. Later calls are then
        // refused as finished. The branch for unknown free space does the same.
        Finish();
        throw COMRAFileException(OmraError::NotEnoughDiskSpace, __FILE__, __LINE__, m_folder, text);
    }
    if (result == kDiskSpaceUnknown) {
        Finish();
        throw COMRAFileException(OmraError::FreeSpaceUnavailable, __FILE__, __LINE__, m_folder,
                                 "GetDiskFreeSpaceEx failed");
    }
}

// Builds the entry in advance only to have its lengths checked. Left to AppendQuickInfo, an
// oversized row would be noticed after the blocks were written and would fail the whole analysis.
// m_entryBytes serves both methods as a buffer and is cleared by each before use.
void CAnalysisWriteImpl::CheckQuickInfoFits(const SpectrumParts& parts) {
    // A quick-information visitor of its own gathers the entry the parts will make; its numbers
    // are not stamped yet, but its lengths are the ones the writer's visitor will gather.
    KvfQuickInfoList scratch;
    CQuickInfoVisitor collector(scratch);
    collector.Reset();
    parts.condition->Accept(collector);
    if (parts.withScan) parts.scan->Accept(collector);
    if (parts.withLine) parts.line->Accept(collector);
    if (parts.extension != nullptr) parts.extension->Accept(collector);
    m_entryBytes.clear();
    AppendQuickInfoEntryBytes(collector.GetEntry(), m_entryBytes);
    CheckedRowLength(m_entryBytes.size(), collector.GetSubEntries());
}

// Keeps the entry for the list written at finishing and appends a row to the table file: row head,
// entry, then each sub-entry with its head. The row is put together in m_rowPayload and written as
// one checksummed frame.
void CAnalysisWriteImpl::AppendQuickInfo() {
    const KvfQuickInfoRecord& entry = m_quickInfoVisitor.GetEntry();
    const std::vector<KvfSubEntry>& subEntries = m_quickInfoVisitor.GetSubEntries();
    m_entryBytes.clear();
    AppendQuickInfoEntryBytes(entry, m_entryBytes);
    const uint32_t rowLength = CheckedRowLength(m_entryBytes.size(), subEntries);
    m_quickInfo.entries.push_back(entry);
    m_quickInfoEntryBytes += m_entryBytes.size();

    m_tableFile.EnsureDiskSpace(rowLength);
    KvfTableRowHead head{};
    head.rowLength = rowLength;
    head.entryOffset = kRowHeadLength;
    // Without sub-entries both fields keep the 0 of the initialised head. The casts here and in
    // the loop lose nothing, because CheckedRowLength has already refused values beyond 16 bits.
    if (!subEntries.empty()) {
        head.firstSubEntryOffset = static_cast<uint16_t>(kRowHeadLength + m_entryBytes.size());
        head.subEntryCount = static_cast<uint16_t>(subEntries.size());
    }
    m_rowPayload.Clear();
    m_rowPayload.Reserve(rowLength);
    WriteToCrcBuffer(m_rowPayload, &head, kRowHeadLength);
    WriteToCrcBuffer(m_rowPayload, m_entryBytes.data(), static_cast<uint32_t>(m_entryBytes.size()));
    for (const KvfSubEntry& sub : subEntries) {
        // The gathered head is copied because the sub-entries are read through a const reference;
        // only the copy gets the lengths, and the stored length includes the head itself.
        KvfSubEntryHead subHead = sub.head;
        subHead.length = static_cast<uint16_t>(kSubEntryHeadLength + sub.payload.size());
        subHead.headLength = kSubEntryHeadLength;
        WriteToCrcBuffer(m_rowPayload, &subHead, kSubEntryHeadLength);
        WriteToCrcBuffer(m_rowPayload, sub.payload.data(), static_cast<uint32_t>(sub.payload.size()));
    }
    m_tableFile.WriteFramed(m_rowPayload);
    // The visitor is reset last, since entry and subEntries are references obtained from it and
    // are read up to this point.
    m_quickInfoVisitor.Reset();
}

// May be called repeatedly; once finished, it does nothing. If the closing records throw, m_failed
// is set but m_finished is not, so a further call, such as the destructor's, skips the records and
// only closes the file.
void CAnalysisWriteImpl::Finish() {
    if (m_finished) return;
    // A failed analysis keeps the directory of its last sound state: it is closed as it stands.
    if (!m_failed) Writing([&] { WriteFinishingRecords(); });
    if (!m_file.Close() && !m_failed) Log("KVF: could not close file in : " + m_folder, kLogWarning);
    m_finished = true;
}

// Appends the quick-information list and the spectrum table, and only then enters their offsets in
// the directory. In this order the directory on disk never points to a record that is not yet
// written.
void CAnalysisWriteImpl::WriteFinishingRecords() {
    const uint64_t quickInfoPosition = m_file.Tell();
    WriteAll(m_file, QuickInfoListBytes(m_quickInfo));

    const uint64_t tablePosition = m_file.Tell();
    KvfSpectrumTableHead head{};
    head.identifier = MakeKvfIdentifier(RT_SPECTRUM_TABLE);
    // Offsets count from the start of the table, not of the file, and begin behind its head. If
    // the first lists hold 1, 3 and 0 pairs, they get the head's size, that plus one entry, and 0
    // for the empty one; the next list with content would start four entries behind the head.
    uint64_t offset = sizeof head;
    for (uint32_t i = 0; i < kSpectrumTableListCount; ++i) {
        head.lists[i].count = CheckedSize32(m_tableLists[i].size());
        head.lists[i].offset = m_tableLists[i].empty() ? 0 : CheckedSize32(offset);
        offset += uint64_t{sizeof(KvfSpectrumTableEntry)} * m_tableLists[i].size();
    }
    head.size = CheckedSize32(offset);
    std::vector<uint8_t> table;
    table.reserve(static_cast<std::size_t>(offset));
    GVL::GENERIC::AppendRecord(table, head);
    // The lists must be appended in the same order in which the loop above assigned their offsets.
    for (const auto& list : m_tableLists)
        GVL::GENERIC::AppendBytes(table, list.data(), list.size() * sizeof(KvfSpectrumTableEntry));
    WriteAll(m_file, table);

    m_directory.quickInfoOffset = quickInfoPosition;
    m_directory.spectrumTableOffset = tablePosition;
    WriteDirectory();
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
