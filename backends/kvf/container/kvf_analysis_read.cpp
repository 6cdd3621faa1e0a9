#include "backends/kvf/container/kvf_analysis_read.h"

#include <algorithm>
#include <boost/numeric/conversion/converter_policies.hpp>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <limits>
#include <optional>
#include <set>
#include <utility>

#include "backends/kvf/container/kvf_analysis_condition.h"
#include "backends/kvf/container/kvf_analysis_meta_info.h"
#include "backends/kvf/container/kvf_block_io.h"
#include "backends/kvf/container/kvf_definition_mismatch.h"
#include "backends/kvf/container/kvf_extension_data.h"
#include "backends/kvf/container/kvf_file_helper.h"
#include "backends/kvf/container/kvf_instrument_info.h"
#include "backends/kvf/container/kvf_line_spectrum.h"
#include "backends/kvf/container/kvf_platform_hooks.h"
#include "backends/kvf/container/kvf_quick_info_collection.h"
#include "backends/kvf/container/kvf_scan_spectrum.h"
#include "backends/kvf/container/kvf_segment_condition.h"
#include "backends/kvf/container/kvf_spectrum_condition.h"
#include "foundation/gvl/src/generic/file_binary.h"
#include "foundation/gvl/src/generic/gvl_exception.h"
#include "foundation/gvl/src/generic/magic_number.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omrahelper/path_helper.h"
#include "platform/files/file_io.h"
#include "platform/paths/path_separators.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

constexpr int kAcquisitionPolls = 20;
constexpr uint32_t kAcquisitionPollMs = 200;
constexpr std::size_t kReservedSegments = 10;
constexpr std::size_t kReservedSpectra = 1000;

/// A stored 1-based number as the 0-based number the operations hand out: the stored word less
/// one, taken in 32 bits as the word is, so that any stored value gives a number (0 gives -1)
/// and none overflows.
int32_t ZeroBased(uint32_t stored) noexcept { return static_cast<int32_t>(stored - 1u); }

// The smallest spectrum condition: an index entry naming a spectrum number above the length of
// analysis.kvf divided by this cannot belong to the file.
constexpr uint64_t kSmallestConditionRecord = 40;

// Whether an index entry of `type` belongs to one spectrum, which its spectrum number names.
bool NamesSpectrum(uint16_t type) noexcept {
    return type == RT_SCAN_DATA || type == RT_LINE_DATA || type == RT_SPECTRUM_CONDITION ||
           type == RT_EXTENSION;
}

[[noreturn]] void ThrowContent(int32_t code, const std::string& message, int line) {
    throw COMRAContentException(code, __FILE__, line, message);
}

// A path that names analysis.kvf itself, in any case, stands for its folder; the file is then
// found there without regard to case like every other file of the set.
void NameAnalysisFolder(std::string& path) {
    if (IsDirectory(path)) return;
    std::string file = path;
    std::string name;
    std::string folder;
    SplitPath(file, name, folder);
    if (folder.empty() || name.size() != std::strlen(kAnalysisFileName)) return;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(name[i])) != kAnalysisFileName[i]) return;
    }
    path = folder;
}

// Runs `body` with any exception handed to TranslateCurrentException; a data-access exception
// that names no file yet names `path`, the analysis file.
template <class Body>
void Translated(const std::string& path, Body&& body) {
    try {
        body();
    } catch (COMRABaseException& e) {
        e.AddFilePath(path);
        TranslateCurrentException();
    } catch (...) {
        TranslateCurrentException();
    }
}

// The part of calib.bin a tag begins, in words, and the tag, by the name the stream knows the
// tag under; false for a name not among them.
bool TaggedPart(const std::string& name, std::string& part, uint32_t& tag) {
    using GVL::GENERIC::CMagicNumber;
    struct Known {
        const char* name;
        const char* part;
    };
    static const Known kKnown[] = {
        {"CMap", "the map of calibration information"},
        {"SpectrumTypeKey", "the entry's spectrum type"},
        {"CalibrationInformationCommonImpl", "the entry's calibration information"},
        {"CalibrationInformationBaseImpl", "the entry's calibration information"},
        {"Optional", "an optional value of the calibration information"},
        {"CArray", "a list of the calibration information"},
        {"CStringArray", "a list of the calibration information"},
        {"CString-ASCII", "a text of the calibration information"},
    };
    for (const Known& known : kKnown) {
        if (name != known.name) continue;
        part = known.part;
        tag = name == "CMap"           ? GVL::GENERIC::CMapMagic().GetValue()
              : name == "CArray"       ? GVL::GENERIC::CArrayMagic().GetValue()
              : name == "CStringArray" ? GVL::GENERIC::CStringArrayMagic().GetValue()
                                       : CMagicNumber::ComputeHash(known.name);
        return true;
    }
    return false;
}

// The tag a calib.bin stream read last, when `what` (the stream's own report of a wrong tag,
// "... but expected 0x... (name)") names the one it expected: where it stands, what it reads,
// and which part of the file it should begin. Empty when that cannot be told.
std::string DescribeDamagedTag(GVL::GENERIC::IFileBinary& in, const std::string& what) {
    using qorv::sys::formatHex;
    const std::size_t at = what.find("but expected 0x");
    const std::size_t open = at == std::string::npos ? at : what.find('(', at);
    const std::size_t close = open == std::string::npos ? open : what.find(')', open);
    const uint64_t end = in.doGetReadPos();
    std::string part;
    uint32_t expected = 0;
    if (close == std::string::npos || end < 4 ||
        !TaggedPart(what.substr(open + 1, close - open - 1), part, expected))
        return std::string();
    uint32_t found = 0;
    try {
        in.doSetReadPos(GVL::GENERIC::SeekBegin, static_cast<int64_t>(end - 4));
        in >> found;
    } catch (const std::exception&) {
        return std::string();
    }
    if (found == expected) return std::string();
    return "the tag at " + formatHex(end - 4) + " reads " + formatHex(found) + " where " + part +
           " begins with the tag " + formatHex(expected);
}

// "spectrum 3", or "spectra 3 to 5": spectra by the 1-based numbers the outputs give them.
std::string NamedSpectra(uint64_t first, uint64_t last) {
    using qorv::sys::formatInteger;
    if (first == last) return "spectrum " + formatInteger(first);
    return "spectra " + formatInteger(first) + " to " + formatInteger(last);
}

// The version a calib.bin stream read last, when `what` (the stream's own report, "... but
// expecting V1.0)") names the one it expected: where it stands, what it reads and what it
// should be. Empty when that cannot be told.
std::string DescribeDamagedVersion(GVL::GENERIC::IFileBinary& in, const std::string& what) {
    using qorv::sys::formatHex;
    using qorv::sys::formatInteger;
    const std::string marker = "expecting V";
    const std::size_t at = what.find(marker);
    const std::size_t close = at == std::string::npos ? at : what.find(')', at);
    const uint64_t end = in.doGetReadPos();
    if (close == std::string::npos || end < 4) return std::string();
    const std::string expected = what.substr(at + marker.size(), close - at - marker.size());
    uint16_t major = 0;
    uint16_t minor = 0;
    try {
        in.doSetReadPos(GVL::GENERIC::SeekBegin, static_cast<int64_t>(end - 4));
        in >> major >> minor;
    } catch (const std::exception&) {
        return std::string();
    }
    return "the version number at " + formatHex(end - 4) + " reads " + formatInteger(major) + "." +
           formatInteger(minor) + " where the calibration information has its version " + expected;
}

}  // namespace

CAnalysisReadImpl::CAnalysisReadImpl(const std::string& folder, KvfReaderOptions options)
    : m_folder(folder),
      m_index(KvfSideFileKind::kIndex),
      m_libraryHeader(MakeLibraryHeader()),
      m_options(std::move(options)) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    try {
        Open();
    } catch (COMRABaseException& e) {
        // Every failure while the analysis is opened names its file (its folder until the file
        // has been found).
        e.AddFilePath(m_path.empty() ? m_folder : m_path);
        throw;
    }
}

CAnalysisReadImpl::~CAnalysisReadImpl() = default;

void CAnalysisReadImpl::Open() {
    // 1. The analysis file; a path naming analysis.kvf itself makes its folder the analysis.
    m_folder = NormalizePath(m_folder);
    NameAnalysisFolder(m_folder);
    int32_t code = 0;
    ResolveForReading(m_beingAcquired, code, m_path, m_folder, kAnalysisFileName);
    if (code != 0) ThrowNotReadable(code, m_path);

    // 2.
    if (!m_file.Open(m_path, CONTAINER::kOpenRead)) {
        // What the system said ("Permission denied") is the reason a user can act on.
        COMRAFileException failure(OmraError::AnalysisOpenFailed, __FILE__, __LINE__, m_path,
                                   "opening KVF analysis error");
        if (m_file.LastOpenError() != 0) failure.AddDetail(std::strerror(m_file.LastOpenError()));
        throw failure;
    }
    m_records.Forget();

    // 3. and 4. The index; while an acquisition holds analysis.kvf, wait for it.
    m_indexState = OpenIndex();
    if (m_indexState != 0 && m_indexHeaderDamage.empty()) {
        LogException(
            COMRAFileException(m_indexState, __FILE__, __LINE__, m_index.GetPath(), "index open failed"),
            kLogMessage);
    }
    if (m_beingAcquired && m_indexState != 0 && m_indexHeaderDamage.empty()) {
        const auto hooks = GetKvfPlatformHooks();
        for (int i = 0; i < kAcquisitionPolls && m_indexState != 0 && m_indexHeaderDamage.empty(); ++i) {
            hooks->Sleep(kAcquisitionPollMs);
            m_indexState = OpenIndex();
        }
        if (m_indexState != 0)
            ThrowContent(OmraError::AnalysisBeingAcquired, m_path + " reading during acquistion not possible",
                         __LINE__);
    }

    // 5. to 7.
    ReadDirectory();
    ReadLibraryHeader();
    if (m_libraryHeader.versionBytes[2] == kCompressedScanDataMark) ReadCompressorList();

    // 8. and 9. An index of another container tells nothing about this one's records.
    if (m_indexState == 0 && m_index.GetGuid() != m_analysisGuid) {
        m_indexState = OmraError::IndexGuidMismatch;
        m_indexHeaderDamage = "library header frame at " + qorv::sys::formatHex(kSideFileHeaderFrameLength) +
                              ": container GUID " + m_index.GetGuid().ToString() + " instead of " +
                              kAnalysisFileName + "'s " + m_analysisGuid.ToString();
    }
    if (m_indexState == 0)
        TakeIndex();
    else if (!m_indexHeaderDamage.empty())
        TakeTablesInPlaceOfIndex();
    else
        TakeFinishedTables();

    // 10.
    bool metaInfoOpen = OpenMetaInfo();
    if (!metaInfoOpen && m_indexState == 0 && !m_indexHeadRead && !m_beingAcquired) {
        // The head of the index was waited for and no writer added it: the index ends before it,
        // and a finished analysis.kvf lists its records itself.
        std::size_t taken = 0;
        if (TakeWhatTheIndexLacks(taken)) {
            ReportIndexDamage(
                {{m_index.DescribeLastFrameFault("index head frame", kIndexTableHeadFrameLength), false}},
                &taken);
            metaInfoOpen = OpenMetaInfo();
        }
    }
    if (!metaInfoOpen) {
        if (m_indexState == 0 && m_metaHeadOffset == 0) {
            // The index is what lacks the meta information's place, not the meta information:
            // the index is named, with where it ends when its head never came.
            const std::string where =
                m_indexHeadRead
                    ? std::string()
                    : m_index.DescribeLastFrameFault("index head frame", kIndexTableHeadFrameLength) + "; ";
            COMRAContentException e(OmraError::MetaInfoNotOpened, __FILE__, __LINE__,
                                    where + "the index lists no analysis meta information");
            e.AddFilePath(m_index.GetPath());
            throw e;
        }
        ThrowContent(OmraError::MetaInfoNotOpened, m_path + " could not open analysis meta info", __LINE__);
    }
    // Without an index the finished analysis's own quick-information list is the collection.
    if (m_indexState != 0) m_quickInfo = QuickInfoFromList();
}

int32_t CAnalysisReadImpl::OpenIndex() {
    m_indexHeaderDamage.clear();
    try {
        return m_index.TryOpen(m_folder, kIndexFileName);
    } catch (const COMRAVersionException& e) {
        if (e.GetErrorCode() != OmraError::UnsupportedVersion) throw;
        // A version this reader does not know: the entries cannot be trusted to mean what they
        // would in its own, but analysis.kvf may list its records itself.
        const uint32_t version = m_index.GetFileHeader().version;
        m_indexHeaderDamage = "side-file header frame at 0x0: version " + qorv::sys::formatHex(version) +
                              " instead of " + qorv::sys::formatHex(kKvfFormatVersion);
        return OmraError::UnsupportedVersion;
    } catch (const COMRAContentException& e) {
        // Header frames that no writer will complete: the index cannot be read, but analysis.kvf
        // may list its records itself.
        if (e.GetErrorCode() != OmraError::SideFileHeaderTimeout || m_index.GetHeaderDamage().empty()) throw;
        m_indexHeaderDamage = m_index.GetHeaderDamage();
        return OmraError::SideFileHeaderTimeout;
    }
}

void CAnalysisReadImpl::TakeTablesInPlaceOfIndex() {
    // Only a finished analysis lists its records itself: a spectrum table, a quick-information
    // list and the meta information's offset in its directory.
    const bool finished = m_directory.spectrumTableOffset != 0 && m_directory.quickInfoOffset != 0 &&
                          m_directory.metaInfoOffset != 0;
    const std::string analysis = kAnalysisFileName;
    if (m_beingAcquired || !finished) {
        COMRAContentException e(
            m_indexState, __FILE__, __LINE__,
            m_indexHeaderDamage +
                (m_beingAcquired
                     ? "; while " + analysis + " is being written only the index lists its spectra"
                     : "; " + analysis + " has no spectrum table of its own to read in its place"));
        e.AddFilePath(m_index.GetPath());
        throw e;
    }
    TakeFinishedTables();
    const std::size_t count = m_spectra.size();
    ReportDamage(m_index.GetFileName() + ": " + m_indexHeaderDamage + "; the index is not read: " +
                 (count == 1 ? std::string("the one spectrum is")
                             : "all " + qorv::sys::formatInteger(count) + " spectra are") +
                 " taken from " + analysis + "'s own spectrum table");
}

void CAnalysisReadImpl::ReadFixedRecord(void* record, uint32_t length, const char* name) {
    const uint64_t start = m_file.Tell();
    const uint64_t fileLength = m_file.GetFileLength();
    // A record of fixed length whose type was read, which the file's end cuts: the file was cut
    // short, and nothing behind the record can be read.
    if (start <= fileLength && fileLength - start < length)
        ThrowContent(OmraError::ReadingIncomplete,
                     "cut short at " + qorv::sys::formatHex(fileLength) + ", inside its " + name + " at " +
                         qorv::sys::formatHex(start) + "; none of its records can be found",
                     __LINE__);
    ReadFromFile(m_file, record, length);
}

void CAnalysisReadImpl::ReadDirectory() {
    if (!PeekResourceType(m_file, RT_ANALYSIS_DIRECTORY)) {
        // Fewer bytes than a record head, those there the directory's own: cut inside it.
        const uint64_t length = m_file.GetFileLength();
        KvfRecordHead head{sizeof(KvfAnalysisDirectory), RT_ANALYSIS_DIRECTORY, kKvfTag};
        uint8_t bytes[sizeof head] = {};
        if (length != 0 && length < sizeof head) {
            m_records.ReadAt(0, bytes, static_cast<std::size_t>(length));
            if (std::memcmp(bytes, &head, static_cast<std::size_t>(length)) == 0) {
                m_file.Seek(0);
                ReadFixedRecord(&m_directory, sizeof m_directory, "directory");
            }
        }
        ThrowContent(OmraError::MissingContent, m_path + " not a KVF analysis", __LINE__);
    }
    ReadFixedRecord(&m_directory, sizeof m_directory, "directory");
    CheckResourceType(ReadRecordHead(&m_directory), RT_ANALYSIS_DIRECTORY, m_file.Tell());
    // Too little behind the directory for any record, while it names one further on: cut there.
    const uint64_t length = m_file.GetFileLength();
    const uint64_t meta = m_directory.metaInfoOffset;
    if (length - m_file.Tell() < sizeof(KvfRecordHead) && meta >= length)
        ThrowContent(OmraError::ReadingIncomplete,
                     "cut short at " + qorv::sys::formatHex(length) +
                         ", behind its directory; none of its records can be found",
                     __LINE__);
}

void CAnalysisReadImpl::ReadLibraryHeader() {
    if (!PeekResourceType(m_file, RT_ANALYSIS_HEADER)) return;
    KvfLibraryHeader header;
    ReadFixedRecord(&header, sizeof header, "library header");
    CheckResourceType(ReadRecordHead(&header), RT_ANALYSIS_HEADER, m_file.Tell());
    m_libraryHeader = header;
    m_analysisGuid = GVL::GENERIC::CGuid::FromBytes(m_libraryHeader.guid);
}

void CAnalysisReadImpl::ReadCompressorList() {
    if (!PeekResourceType(m_file, RT_ANALYSIS_HEADER_2)) return;
    // The whole list, its size checked against the file, then every entry against the list.
    const uint64_t recordStart = m_file.Tell();
    const std::vector<uint8_t> record =
        ReadWholeRecord(m_file, RT_ANALYSIS_HEADER_2, sizeof(KvfCompressorListHead));
    const RecordView view = ViewOf(record, "compressor list", recordStart);
    m_compressorListHead = view.Load<KvfCompressorListHead>(0);
    constexpr uint64_t kEntryHead = sizeof(KvfCompressorEntryHead);
    const uint64_t first = m_compressorListHead.firstEntryOffset;
    const uint32_t count = m_compressorListHead.entryCount;
    view.Require(first, count * kEntryHead);
    m_compressorEntries.clear();
    m_compressorEntries.reserve(count);
    uint64_t start = first;
    for (uint32_t i = 0; i < count; ++i) {
        KvfCompressorEntry entry;
        entry.head = view.Load<KvfCompressorEntryHead>(start);
        const uint64_t length = entry.head.entryLength;
        if (length < kEntryHead) view.Fail(start, kEntryHead);
        const RecordView fields = view.Sub(start, length);
        if (entry.head.nameLength != 0) entry.name = fields.Text(kEntryHead, entry.head.nameLength);
        m_compressorEntries.push_back(std::move(entry));
        start += length;
    }
    LookupScanCompressor();
}

void CAnalysisReadImpl::LookupScanCompressor() {
    const auto found =
        std::find_if(m_compressorEntries.begin(), m_compressorEntries.end(),
                     [](const KvfCompressorEntry& e) { return e.head.resourceType == RT_SCAN_DATA; });
    if (found == m_compressorEntries.end()) return;
    const GVL::GENERIC::CGuid guid = GVL::GENERIC::CGuid::FromBytes(found->head.compressorGuid);
    CompressorRegistry& registry =
        m_options.compressors != nullptr ? *m_options.compressors : GetCompressorRegistry();
    if (!registry.IsCompressorAvailable(guid))
        throw COMRACompressionException(
            OmraError::ScanCompressorMissing, __FILE__, __LINE__,
            "the following compressor is missing to read scan data : " + found->name, guid.ToString());
    m_scanCompressor = registry.GetCompressor(guid);
}

void CAnalysisReadImpl::TakeIndex() {
    m_segmentOffsets.reserve(kReservedSegments);
    m_spectra.reserve(kReservedSpectra);
    std::vector<IndexDamage> damage;
    LoadIndexEntries(&damage);
    if (damage.empty()) {
        DropUnlistedSpectra();
        return;
    }
    // A damaged index of an analysis that is not being acquired lists all it ever will. What it
    // cannot list, analysis.kvf's own spectrum table still may: only what neither lists is lost.
    std::size_t taken = 0;
    const bool fromTable = !m_beingAcquired && TakeWhatTheIndexLacks(taken);
    DropUnlistedSpectra();
    // Without a spectrum or the meta information nothing can be converted, and the reason is
    // the damage.
    const bool noSpectra = ListedSpectra() == 0;
    if (!m_beingAcquired && (noSpectra || m_metaHeadOffset == 0)) {
        COMRAContentException e(OmraError::MissingContent, __FILE__, __LINE__,
                                damage.front().text + (noSpectra ? "; the index lists no spectrum"
                                                                 : "; the index does not list the "
                                                                   "analysis meta information"));
        e.AddFilePath(damage.front().file.empty() ? m_index.GetPath() : m_path);
        throw e;
    }
    ReportIndexDamage(damage, fromTable ? &taken : nullptr);
}

bool CAnalysisReadImpl::TakeWhatTheIndexLacks(std::size_t& taken) {
    taken = 0;
    const uint64_t tableOffset = m_directory.spectrumTableOffset;  // a copy: the packed field is unaligned
    if (tableOffset == 0) return false;
    std::vector<uint64_t> segments;
    std::vector<SpectrumOffsets> spectra;
    KvfRecordDamageList damage;
    try {
        ParseSpectrumTable(
            m_records.ReadWholeRecord(tableOffset, RT_SPECTRUM_TABLE, sizeof(KvfSpectrumTableHead)),
            tableOffset, segments, spectra, damage);
    } catch (const COMRABaseException&) {
        // A table that does not read gives nothing; the index alone is read.
        return false;
    }
    ReportRecordDamage(damage, 0);
    if (spectra.size() > m_spectra.size()) m_spectra.resize(spectra.size());
    for (std::size_t i = 0; i < spectra.size(); ++i) {
        SpectrumOffsets& own = m_spectra[i];
        const SpectrumOffsets& table = spectra[i];
        bool took = false;
        for (auto field : {&SpectrumOffsets::condition, &SpectrumOffsets::line, &SpectrumOffsets::scan,
                           &SpectrumOffsets::extension}) {
            if (own.*field == 0 && table.*field != 0) {
                own.*field = table.*field;
                took = true;
            }
        }
        if (took) ++taken;
    }
    // The segments are listed by their place too: the table's list when the index lost one.
    if (segments.size() > m_segmentOffsets.size()) m_segmentOffsets = std::move(segments);
    if (m_metaHeadOffset == 0) m_metaHeadOffset = m_directory.metaInfoOffset;
    return true;
}

namespace {

bool KnownPolarity(int32_t code) { return code == 0 || code == 1 || code == 255; }

std::string Seconds(uint64_t microseconds) {
    return qorv::sys::formatShortest(static_cast<double>(microseconds) / 1e6) + " s";
}

}  // namespace

void CAnalysisReadImpl::TakeFinishedTables() {
    if (m_directory.spectrumTableOffset == 0)
        ThrowContent(OmraError::MissingContent, m_path + " missing index", __LINE__);
    const uint64_t tableOffset = m_directory.spectrumTableOffset;  // a copy: the packed field is unaligned
    m_file.Seek(tableOffset);
    std::vector<uint8_t> table;
    try {
        table = ReadWholeRecord(m_file, RT_SPECTRUM_TABLE, sizeof(KvfSpectrumTableHead));
    } catch (const COMRAContentException& e) {
        if (e.GetErrorCode() != OmraError::ReadingIncomplete) throw;
        // Without an index the spectrum table is the only list of the records: a file that ends
        // before the table's end cannot be read, and the reason is that it was cut short.
        const std::string cut = DescribeCutBeforeTableEnd();
        if (cut.empty()) throw;
        ThrowContent(OmraError::ReadingIncomplete,
                     cut + "; without " + kIndexFileName + " its spectra cannot be found", __LINE__);
    }
    TakeSpectrumTable(table, tableOffset);

    // The list itself is read once the meta information gives the time-stamp base to hold its
    // own against.
    if (m_directory.quickInfoOffset == 0)
        ThrowContent(OmraError::MissingContent, m_path + " missing q-information", __LINE__);

    if (m_directory.metaInfoOffset == 0)
        ThrowContent(OmraError::MissingContent, m_path + " missing analysis header", __LINE__);
    m_metaHeadOffset = m_directory.metaInfoOffset;
}

std::string CAnalysisReadImpl::DescribeCutBeforeTableEnd() {
    using qorv::sys::formatHex;
    const uint64_t length = m_file.GetFileLength();
    const uint64_t table = m_directory.spectrumTableOffset;
    const uint64_t list = m_directory.quickInfoOffset;
    const std::string cut = "cut short at " + formatHex(length);
    // What is left of the table's head: its identifier says it is the table, and both its size
    // and the lists it lays out must reach past the end, so that a damaged size is not taken
    // for a cut.
    KvfSpectrumTableHead head{};
    const std::size_t left =
        table < length ? static_cast<std::size_t>(std::min<uint64_t>(length - table, sizeof head)) : 0;
    if (left >= sizeof(KvfRecordHead)) {
        try {
            m_records.ReadAt(table, &head, left);
        } catch (const COMRABaseException&) {
            return std::string();
        }
        if (head.identifier != MakeKvfIdentifier(RT_SPECTRUM_TABLE)) return std::string();
        const std::string inside = cut + ", inside its spectrum table at " + formatHex(table);
        // A fixed part the file cannot hold is cut whatever its words say.
        if (left < sizeof head) return inside;
        uint64_t laidOut = sizeof head;
        for (uint32_t i = 0; i < kSpectrumTableListCount; ++i) {
            const KvfListDescriptor& d = head.lists[i];
            if (i == kReservedList || d.count == 0 || d.offset == 0) continue;
            laidOut = std::max<uint64_t>(
                laidOut, uint64_t{d.offset} + uint64_t{d.count} * sizeof(KvfSpectrumTableEntry));
        }
        return head.size > length - table && laidOut > length - table ? inside : std::string();
    }
    // The file ends before the table's head is whole: the quick-information list, which the
    // directory names too, must show it as well (it ends past the file's end, or where the table
    // begins), so that one damaged offset is not taken for a cut.
    bool shown = list != 0 && list >= length;
    if (list != 0 && list < table && list < length && length - list >= sizeof(KvfRecordHead)) {
        KvfRecordHead listHead{};
        try {
            m_records.ReadAt(list, &listHead, sizeof listHead);
            shown = listHead.type == RT_QUICK_INFO_HEADER && listHead.tag == kKvfTag &&
                    (listHead.size > length - list || list + listHead.size == table);
        } catch (const COMRABaseException&) {
            shown = false;
        }
    }
    if (!shown) return std::string();
    if (table == length) return cut + ", where its spectrum table should begin";
    return cut + (left != 0 ? ", inside" : ", before") + " its spectrum table at " + formatHex(table);
}

bool CAnalysisReadImpl::OwnListCutAway() {
    const uint64_t list = m_directory.quickInfoOffset;  // a copy: the packed field is unaligned
    if (list == 0 || DescribeCutBeforeTableEnd().empty()) return false;
    const uint64_t length = m_file.GetFileLength();
    if (list >= length) return true;
    KvfRecordHead head{};
    if (length - list < sizeof head) return false;
    try {
        m_records.ReadAt(list, &head, sizeof head);
    } catch (const COMRABaseException&) {
        return false;
    }
    return head.type == RT_QUICK_INFO_HEADER && head.tag == kKvfTag && head.size > length - list;
}

std::shared_ptr<READ::IQuickInfoCollection> CAnalysisReadImpl::QuickInfoFromList() {
    if (m_directory.quickInfoOffset == 0) return nullptr;
    const uint64_t offset = m_directory.quickInfoOffset;  // a copy: the packed field is unaligned
    std::optional<int32_t> timeStampBase;
    if (m_metaInfo) timeStampBase = m_timeStampBase;
    KvfRecordDamageList headDamage;
    std::vector<uint8_t> record = ReadQuickInfoListByItsEntries(offset, headDamage);
    if (record.empty()) {
        m_file.Seek(offset);
        record = ReadWholeRecord(m_file, RT_QUICK_INFO_HEADER, sizeof(KvfQuickInfoListHead));
    }
    auto list = std::make_shared<CQuickInfoCollectionImpl>(record, offset, timeStampBase, m_spectra.size());
    ReportRecordDamage(headDamage, 0);
    ReportRecordDamage(list->GetDamage(), 0);
    return list;
}

std::vector<uint8_t> CAnalysisReadImpl::ReadQuickInfoListByItsEntries(uint64_t offset,
                                                                      KvfRecordDamageList& damage) {
    using qorv::sys::formatHex;
    using qorv::sys::formatInteger;
    const uint64_t fileLength = m_file.GetFileLength();
    KvfQuickInfoListHead head{};
    if (offset > fileLength || fileLength - offset < sizeof head) return {};
    m_records.ReadAt(offset, &head, sizeof head);
    const uint64_t table = m_directory.spectrumTableOffset;
    const bool ownType = head.identifier == MakeKvfIdentifier(RT_QUICK_INFO_HEADER);
    // A list whose type word and size are its own, and whose size ends where the spectrum table
    // begins (or which has none behind it), is read as it stands.
    const uint64_t declaredEnd = offset + head.size;
    if (ownType && declaredEnd <= fileLength && (table <= offset || table == declaredEnd)) return {};
    // Where the entries laid out as written end, as many as the list counts, from behind its
    // head; none where one is not laid out as written or reaches past the file.
    if (head.firstEntryOffset != sizeof head) return {};
    uint64_t at = offset + sizeof head;
    for (uint32_t i = 0; i < head.entryCount; ++i) {
        KvfQuickInfoEntry fixed{};
        if (at > fileLength || fileLength - at < sizeof fixed) return {};
        m_records.ReadAt(at, &fixed, sizeof fixed);
        const uint64_t array = uint64_t{fixed.arrayCount} * sizeof(float);
        const uint64_t length = fixed.entryLength;
        if (fixed.arrayOffset != (array != 0 ? sizeof fixed : 0)) return {};
        if (fixed.blobOffset != 0 && fixed.blobOffset != sizeof fixed + array) return {};
        if (length < sizeof fixed + array || (fixed.blobOffset == 0 && length != sizeof fixed + array))
            return {};
        if (fileLength - at < length) return {};
        at += length;
    }
    const uint64_t entriesEnd = at;
    const uint64_t size = entriesEnd - offset;
    // The entries confirm the size, or the spectrum table begins right behind them.
    const bool sizeConfirmed = declaredEnd == entriesEnd;
    if (!sizeConfirmed && table != entriesEnd) return {};
    if (ownType && sizeConfirmed) return {};
    const std::string entries =
        formatInteger(head.entryCount) + (head.entryCount == 1 ? " entry" : " entries");
    std::string text;
    if (!ownType) {
        char type[16];
        std::snprintf(type, sizeof type, "0x%08x", static_cast<unsigned>(head.identifier));
        text = "its type word " + std::string(type) +
               " is not a quick-information list's, but the directory names it one and its " + entries +
               " are laid out as a list's are written" +
               (sizeConfirmed ? " up to its size " + formatHex(size)
                              : " up to the spectrum table at " + formatHex(table)) +
               "; it is read as one";
    }
    if (!sizeConfirmed) {
        text += (text.empty() ? "" : "; ") + std::string("its size ") + formatHex(head.size) +
                " contradicts its " + entries +
                ", which are laid out as written up to the spectrum table at " + formatHex(table) +
                "; it is read as " + formatHex(size) + " bytes long";
    }
    if (size > UINT32_MAX) return {};
    std::vector<uint8_t> record(size);
    m_records.ReadAt(offset, record.data(), record.size());
    KvfQuickInfoListHead mended = head;
    mended.size = static_cast<uint32_t>(size);
    mended.identifier = MakeKvfIdentifier(RT_QUICK_INFO_HEADER);
    std::memcpy(record.data(), &mended, sizeof mended);
    damage.push_back({"quick-information list", offset, text});
    return record;
}

void CAnalysisReadImpl::TakeSpectrumTable(const std::vector<uint8_t>& record, uint64_t base) {
    m_segmentOffsets.clear();
    m_spectra.clear();
    KvfRecordDamageList damage;
    ParseSpectrumTable(record, base, m_segmentOffsets, m_spectra, damage);
    ReportRecordDamage(damage, 0);
}

namespace {

// The spectrum conditions define the spectra: their keys are the spectrum numbers 1 to N. A key
// outside them, or one another entry holds too, is damage; where every other entry holds the key
// of its place, the place gives the damaged one's number. Otherwise which condition is which
// spectrum cannot be told, and nothing is read under a number that may be another's.
void MendConditionKeys(std::vector<KvfSpectrumTableEntry>& conditions, uint64_t listStart,
                       KvfRecordDamageList& damage, uint64_t tableStart) {
    const std::size_t count = conditions.size();
    std::vector<bool> seen(count + 1, false);
    bool numbers = true;
    for (const KvfSpectrumTableEntry& entry : conditions) {
        const uint32_t key = entry.key;
        if (key == 0 || key > count || seen[key]) {
            numbers = false;
            break;
        }
        seen[key] = true;
    }
    if (numbers) return;
    std::size_t misplaced = count;
    std::size_t others = 0;
    for (std::size_t j = 0; j < count; ++j) {
        if (conditions[j].key == j + 1) continue;
        misplaced = j;
        ++others;
    }
    const std::string list = "its spectrum-condition list at " + qorv::sys::formatHex(listStart);
    if (others != 1) {
        ThrowContent(OmraError::IdentifierMismatch,
                     "spectrum table at " + qorv::sys::formatHex(tableStart) + ": the keys of " + list +
                         " are not the spectrum numbers 1 to " + qorv::sys::formatInteger(count) +
                         ", and their places do not tell them; which condition is which spectrum cannot be "
                         "told",
                     __LINE__);
    }
    const std::string number = qorv::sys::formatInteger(misplaced + 1);
    damage.push_back(
        {"spectrum table", tableStart,
         "entry " + number + " of " + list + " has key " +
             qorv::sys::formatInteger(conditions[misplaced].key) +
             ", while the other entries hold the keys of their places; its place gives spectrum " + number +
             ", and it is read as spectrum " + number});
    conditions[misplaced].key = static_cast<uint32_t>(misplaced + 1);
}

// The profile, line and extension records are matched to the spectra by their keys: a key that
// names no spectrum of the spectrum-condition list, or one an entry before it holds, leaves its
// record unread, which is told with the record that is not read. A list with an entry for every
// spectrum in which every other entry holds the key of its place gives the damaged one's number,
// as for the spectrum conditions; the record's own spectrum number is still held against its
// condition when it is read.
void TellUnplacedKeys(std::vector<KvfSpectrumTableEntry>& entries, std::size_t spectra, uint32_t list,
                      uint64_t listStart, KvfRecordDamageList& damage, uint64_t tableStart) {
    using qorv::sys::formatHex;
    using qorv::sys::formatInteger;
    static constexpr const char* kListNames[kSpectrumTableListCount] = {
        "", "", "profile-record", "line-record", "", "extension-record"};
    static constexpr const char* kRecordNames[kSpectrumTableListCount] = {
        "", "", "profile record", "line record", "", "extension record"};
    // The condition keys are the spectrum numbers 1 to `spectra` (MendConditionKeys).
    const std::size_t count = entries.size();
    std::size_t misplaced = count;
    std::size_t others = 0;
    bool rising = true;
    for (std::size_t j = 0; j < count; ++j) {
        const uint32_t key = entries[j].key;
        if (key == 0 || key > spectra || (j > 0 && key <= entries[j - 1].key)) rising = false;
        if (key == j + 1) continue;
        misplaced = j;
        ++others;
    }
    // As written: each key a spectrum's, each once, in order.
    if (rising) return;
    const std::string in = " of its " + std::string(kListNames[list]) + " list at " + formatHex(listStart);
    if (count == spectra && others == 1) {
        const std::string number = formatInteger(misplaced + 1);
        damage.push_back(
            {"spectrum table", tableStart,
             "entry " + number + in + " has key " + formatInteger(entries[misplaced].key) +
                 ", while the other entries hold the keys of their places; its place gives spectrum " +
                 number + ", and its " + kRecordNames[list] + " is read as spectrum " + number + "'s"});
        entries[misplaced].key = static_cast<uint32_t>(misplaced + 1);
        return;
    }
    std::vector<std::size_t> holder(spectra + 1, count);
    for (std::size_t j = 0; j < count; ++j) {
        const uint32_t key = entries[j].key;
        const uint64_t record = entries[j].offset;  // a copy: the packed field is unaligned
        std::string text = "entry " + formatInteger(j + 1) + in + " has key " + formatInteger(key);
        if (key == 0 || key > spectra) {
            text += ", which names no spectrum of its spectrum-condition list";
        } else if (holder[key] != count) {
            text += ", which entry " + formatInteger(holder[key] + 1) + " holds too";
        } else {
            holder[key] = j;
            continue;
        }
        damage.push_back(
            {"spectrum table", tableStart,
             text + "; the " + kRecordNames[list] + " at " + formatHex(record) + " is not read"});
        // Read under no number: past every key.
        entries[j].key = UINT32_MAX;
    }
}

// As written, the lists of a spectrum table lie one behind the other from the end of its fixed
// part to its end, in list order, each holding its count's entries; a list without entries has
// no offset. One count, or one offset, that breaks this while the others and the size hold the
// layout is mended from them and told; any other break is left to the reads, which refuse what
// does not fit the record.
void MendListLayout(KvfSpectrumTableHead& head, uint64_t size, KvfRecordDamageList& damage,
                    uint64_t tableStart) {
    using qorv::sys::formatHex;
    using qorv::sys::formatInteger;
    static constexpr const char* kListNames[kSpectrumTableListCount] = {
        "segment-condition", "spectrum-condition", "profile-record",
        "line-record",       "reserved",           "extension-record"};
    constexpr uint64_t kEntry = sizeof(KvfSpectrumTableEntry);
    constexpr uint64_t kFixed = sizeof(KvfSpectrumTableHead);
    std::array<uint32_t, kSpectrumTableListCount> order{};
    std::size_t present = 0;
    std::size_t orphans = 0;
    uint32_t orphan = 0;
    for (uint32_t list = 0; list < kSpectrumTableListCount; ++list) {
        const KvfListDescriptor& d = head.lists[list];
        if (d.offset == 0) {
            if (d.count != 0 && list != kReservedList) {
                ++orphans;
                orphan = list;
            }
            continue;
        }
        std::size_t at = present++;
        for (; at > 0 && head.lists[order[at - 1]].offset > d.offset; --at) order[at] = order[at - 1];
        order[at] = list;
    }
    const auto entriesOf = [](uint64_t n) { return formatInteger(n) + (n == 1 ? " entry" : " entries"); };
    const auto listAt = [&](uint32_t list) {
        return "its " + std::string(kListNames[list]) + " list at " +
               formatHex(tableStart + head.lists[list].offset);
    };
    // The room of each present list: up to the next one, the last up to the record's end.
    const auto room = [&](std::size_t i) -> uint64_t {
        const uint64_t from = head.lists[order[i]].offset;
        const uint64_t to = i + 1 < present ? uint64_t{head.lists[order[i + 1]].offset} : size;
        return to >= from ? to - from : UINT64_MAX;
    };
    bool written = present == 0 || head.lists[order[0]].offset == kFixed;
    std::size_t wrong = present;
    std::size_t wrongCount = 0;
    for (std::size_t i = 0; i < present && written; ++i) {
        const uint64_t r = room(i);
        if (r == UINT64_MAX || r % kEntry != 0) written = false;
        if (r != uint64_t{head.lists[order[i]].count} * kEntry) {
            wrong = i;
            ++wrongCount;
        }
    }
    if (present == 0 && orphans == 0) return;
    if (written && wrongCount == 0 && orphans == 0) return;
    if (written && wrongCount == 1 && orphans == 0) {
        KvfListDescriptor& d = head.lists[order[wrong]];
        const uint64_t entries = room(wrong) / kEntry;
        if (entries > UINT32_MAX) return;
        const std::string held = entriesOf(entries);
        damage.push_back({"spectrum table", tableStart,
                          listAt(order[wrong]) + " counts " + entriesOf(d.count) +
                              ", but the offsets of its lists and its size " + formatHex(size) +
                              " leave room for " + held + "; the " + held + " are read"});
        d.count = static_cast<uint32_t>(entries);
        return;
    }
    if (orphans == 1 && wrongCount == 1 && present != 0) {
        // The list whose room holds more than its count: the orphan's entries may be the rest.
        // As written the orphan lies right behind the present list of the lower number before it.
        const std::size_t i = wrong;
        const KvfListDescriptor& before = head.lists[order[i]];
        const uint64_t gap = room(i) - uint64_t{before.count} * kEntry;
        const bool inOrder = order[i] < orphan && (i + 1 == present || order[i + 1] > orphan);
        if (written && inOrder && room(i) != UINT64_MAX && room(i) > uint64_t{before.count} * kEntry &&
            gap == uint64_t{head.lists[orphan].count} * kEntry) {
            const uint64_t offset = before.offset + uint64_t{before.count} * kEntry;
            damage.push_back(
                {"spectrum table", tableStart,
                 "its " + std::string(kListNames[orphan]) + " list counts " +
                     entriesOf(head.lists[orphan].count) + " but has no offset, and the " +
                     entriesOf(head.lists[orphan].count) + " behind its " + kListNames[order[i]] +
                     " list fill the room up to " +
                     formatHex(i + 1 < present ? uint64_t{head.lists[order[i + 1]].offset} : size) +
                     "; they are read as its entries at " + formatHex(tableStart + offset)});
            head.lists[orphan].offset = static_cast<uint32_t>(offset);
            return;
        }
    }
    for (uint32_t list = 0; list < kSpectrumTableListCount; ++list) {
        const KvfListDescriptor& d = head.lists[list];
        if (d.offset != 0 || d.count == 0 || list == kReservedList) continue;
        damage.push_back({"spectrum table", tableStart,
                          "its " + std::string(kListNames[list]) + " list counts " + entriesOf(d.count) +
                              " but has no offset; it is not read"});
    }
}

}  // namespace

void CAnalysisReadImpl::ParseSpectrumTable(const std::vector<uint8_t>& record, uint64_t base,
                                           std::vector<uint64_t>& segments,
                                           std::vector<SpectrumOffsets>& spectra,
                                           KvfRecordDamageList& damage) {
    const RecordView view = ViewOf(record, "spectrum table", base);
    auto head = view.Load<KvfSpectrumTableHead>(0);
    MendListLayout(head, view.size(), damage, base);
    std::array<std::vector<KvfSpectrumTableEntry>, kSpectrumTableListCount> lists;
    for (uint32_t list = 0; list < kSpectrumTableListCount; ++list) {
        const KvfListDescriptor& d = head.lists[list];
        if (list == kReservedList || d.count == 0 || d.offset == 0) continue;
        // Count and offset checked against the record before anything is reserved.
        const uint64_t bytes = uint64_t{d.count} * sizeof(KvfSpectrumTableEntry);
        if (d.offset > view.size() || bytes > view.size() - d.offset) {
            static constexpr const char* kLists[kSpectrumTableListCount] = {
                "segment-condition", "spectrum-condition", "profile-record", "line-record", "",
                "extension-record"};
            static constexpr const char* kRecords[kSpectrumTableListCount] = {
                "", "", "profile records", "line records", "", "spectrum extensions"};
            const std::string text =
                "its " + std::string(kLists[list]) + " list at " + qorv::sys::formatHex(base + d.offset) +
                " of " + qorv::sys::formatInteger(d.count) + (d.count == 1 ? " entry" : " entries") +
                " runs past its end at " + qorv::sys::formatHex(base + view.size());
            // Which spectra have records of this kind, and where, cannot be told: said in words.
            std::string cost = "; the " + std::string(kRecords[list]) + " it lists cannot be found";
            if (list == kSpectrumConditionList) cost = "; which spectra the analysis holds cannot be told";
            if (list == kSegmentConditionList) cost = "; the segments' parameters cannot be read";
            ThrowContent(OmraError::ReadingIncomplete,
                         "spectrum table at " + qorv::sys::formatHex(base) + ": " + text + cost, __LINE__);
        }
        lists[list].resize(d.count);
        view.Copy(d.offset, lists[list].data(), bytes);
        if (list == kSpectrumConditionList) MendConditionKeys(lists[list], base + d.offset, damage, base);
        if (list == kScanDataList || list == kLineDataList || list == kExtensionList)
            TellUnplacedKeys(lists[list], lists[kSpectrumConditionList].size(), list, base + d.offset, damage,
                             base);
        std::stable_sort(
            lists[list].begin(), lists[list].end(),
            [](const KvfSpectrumTableEntry& a, const KvfSpectrumTableEntry& b) { return a.key < b.key; });
    }
    segments.reserve(segments.size() + lists[kSegmentConditionList].size());
    for (const KvfSpectrumTableEntry& entry : lists[kSegmentConditionList])
        segments.push_back(uint64_t{entry.offset});  // a copy: the packed field is unaligned

    // Walk the conditions in key order; each other list advances while its key matches.
    std::size_t line = 0, scan = 0, extension = 0;
    // A key that names no spectrum (told above) is passed, so that it holds up none of the entries
    // behind it.
    const auto take = [](const std::vector<KvfSpectrumTableEntry>& list, std::size_t& at,
                         uint32_t key) -> uint64_t {
        while (at < list.size() && list[at].key < key) ++at;
        if (at < list.size() && list[at].key == key) return list[at++].offset;
        return 0;
    };
    spectra.reserve(spectra.size() + lists[kSpectrumConditionList].size());
    for (const KvfSpectrumTableEntry& condition : lists[kSpectrumConditionList]) {
        SpectrumOffsets offsets;
        offsets.condition = condition.offset;
        offsets.line = take(lists[kLineDataList], line, condition.key);
        offsets.scan = take(lists[kScanDataList], scan, condition.key);
        offsets.extension = take(lists[kExtensionList], extension, condition.key);
        spectra.push_back(offsets);
    }
}

void CAnalysisReadImpl::LoadIndexEntries(std::vector<IndexDamage>* damage) {
    // A head frame that was not yet written at open is read once it is there.
    if (!m_indexHeadRead) {
        KvfIndexTableHead head{};
        if (!m_index.ReadIndexHead(head)) {
            // A head frame that is there but does not read is damaged: a writer completes a frame
            // it has not finished, but does not mend one; and where no acquisition holds the
            // analysis, none will complete a frame the file's end cuts either. The entries behind
            // it cannot be reached. (A start record that gives another length than the head's own
            // is damaged there: what it says shows no cut.) A head not begun yet is waited for.
            if (damage != nullptr && !m_beingAcquired && !m_index.LastFrameNotBegun())
                damage->push_back(
                    {m_index.DescribeLastFrameFault("index head frame", kIndexTableHeadFrameLength), false});
            return;
        }
        m_indexHeadRead = true;
    }
    const uint64_t fileLength = m_file.GetFileLength();
    const uint64_t maxSpectra = fileLength / kSmallestConditionRecord;
    std::vector<IndexDamage> met;
    // Entries refused because they name a record beyond the end of analysis.kvf: one cause, told
    // once with its count.
    std::size_t beyond = 0;
    for (;;) {
        KvfIndexEntry entry{};
        bool pastTheEnd = false;
        // An entry that cannot address analysis.kvf as it stands is refused like a damaged frame,
        // so memory stays proportional to the file. Each entry stands on its own (it names its
        // record's type and spectrum), so one that is refused is skipped and the rest are read.
        const KvfListFrame frame = m_index.ReadListFrame(
            [&](CCRCBufferAccess& payload) {
                ReadFromCrcBuffer(payload, &entry, sizeof entry);
                if (entry.offset > fileLength || fileLength - entry.offset < sizeof(KvfRecordHead)) {
                    pastTheEnd = true;
                    ThrowContent(OmraError::ReadingIncomplete, "index entry beyond analysis.kvf", __LINE__);
                }
                // The spectrum number means something on the records of one spectrum only; on
                // the others (meta information, instrument information, conditions of the whole
                // analysis or a segment) it is ignored, whatever it holds.
                if (NamesSpectrum(entry.type) && entry.spectrumNumber > maxSpectra)
                    ThrowContent(OmraError::ReadingIncomplete, "index entry beyond analysis.kvf", __LINE__);
            },
            "index entry frame", true, kIndexEntryFrameLength);
        if (frame == KvfListFrame::kRead) {
            ApplyIndexEntry(entry);
            continue;
        }
        if (frame == KvfListFrame::kEnd) break;
        const bool skipped = frame == KvfListFrame::kSkipped;
        // A later load (a refresh) meets damage that stopped an earlier one again.
        if (!m_toldIndexDamage.insert(m_index.GetListDamageOffset()).second) {
            if (!skipped) break;
            continue;
        }
        if (skipped && pastTheEnd) {
            // Its CRC held: the spectrum it names is one the index knows of.
            if (entry.type == RT_SPECTRUM_CONDITION)
                m_indexNamedSpectra = std::max(m_indexNamedSpectra, uint32_t{entry.spectrumNumber});
            ++beyond;
            continue;
        }
        met.push_back({m_index.GetListDamage(), skipped});
        if (!skipped) break;
    }
    // A file cut short may also cut the record that spans its end: the one listed last.
    const std::string cutRecord =
        damage != nullptr && !m_beingAcquired ? DropRecordCutByTheEnd(fileLength) : "";
    if (beyond != 0 || !cutRecord.empty()) {
        std::string analysis = m_path;
        std::string name;
        std::string folder;
        SplitPath(analysis, name, folder);
        const std::string entries = qorv::sys::formatInteger(beyond) + " entr" + (beyond == 1 ? "y" : "ies") +
                                    " of " + m_index.GetFileName() +
                                    (beyond == 1 ? " names a record" : " name records");
        const std::string skipped = beyond == 1 ? " and is skipped" : " and are skipped";
        IndexDamage told;
        told.file = name.empty() ? std::string(kAnalysisFileName) : name;
        told.skipped = true;
        told.count = beyond;
        if (beyond == 0) {
            told.text = "cut short at " + qorv::sys::formatHex(fileLength) + ": " + cutRecord;
        } else {
            told.text = !cutRecord.empty() || AnalysisCutShort()
                            ? "cut short at " + qorv::sys::formatHex(fileLength) + ": " + entries +
                                  " beyond its end" + skipped
                            : entries + " beyond its end at " + qorv::sys::formatHex(fileLength) + skipped;
            if (!cutRecord.empty()) told.text += ", and " + cutRecord;
        }
        met.insert(met.begin(), told);
    }
    if (damage != nullptr) {
        // The caller may fill in what the index lacks before the unlisted spectra are dropped.
        damage->insert(damage->end(), met.begin(), met.end());
        return;
    }
    DropUnlistedSpectra();
    if (!met.empty()) ReportIndexDamage(met);
}

std::string CAnalysisReadImpl::DropRecordCutByTheEnd(uint64_t fileLength) {
    // Records do not overlap: only the one that begins last can reach past the end.
    uint64_t* last = nullptr;
    std::size_t spectrum = 0;
    const char* part = "";
    for (std::size_t i = 0; i < m_spectra.size(); ++i) {
        SpectrumOffsets& s = m_spectra[i];
        for (const auto& [field, name] :
             {std::pair<uint64_t*, const char*>{&s.condition, "spectrum condition"},
              {&s.scan, "profile record"},
              {&s.line, "line record"},
              {&s.extension, "extension record"}}) {
            if (*field != 0 && (last == nullptr || *field > *last)) {
                last = field;
                spectrum = i + 1;
                part = name;
            }
        }
    }
    if (last == nullptr) return std::string();
    for (const uint64_t other : {m_metaHeadOffset, m_instrumentInfoOffset, m_analysisConditionOffset}) {
        if (other > *last) return std::string();
    }
    for (const uint64_t other : m_segmentOffsets) {
        if (other > *last) return std::string();
    }
    KvfRecordHead head{};
    try {
        m_records.ReadAt(*last, &head, sizeof head);
    } catch (const COMRABaseException&) {
        return std::string();  // the entry's own check let only a whole head through
    }
    if (head.size <= fileLength - *last) return std::string();
    // A line record whose peak count and column offsets end inside the file is whole, whatever its
    // size counts (a spectrum without peaks written as its column header alone counts the columns
    // it did not write).
    if (last == &m_spectra[spectrum - 1].line && CLineSpectrumImpl::EndsWithinTheFile(m_records, *last))
        return std::string();
    const std::string text = "the " + std::string(part) + " of spectrum " +
                             qorv::sys::formatInteger(spectrum) + " at " + qorv::sys::formatHex(*last) +
                             " reaches past it and is left out";
    m_toldIndexDamage.insert(*last);
    *last = 0;
    return text;
}

void CAnalysisReadImpl::DropUnlistedSpectra() {
    if (m_toldIndexDamage.empty()) return;
    // A spectrum is read from its condition, and the spectra are listed by their place: a skipped
    // entry that was a spectrum's condition ends the list before that spectrum.
    m_spectra.erase(std::find_if(m_spectra.begin(), m_spectra.end(),
                                 [](const SpectrumOffsets& s) { return s.condition == 0; }),
                    m_spectra.end());
}

void CAnalysisReadImpl::ReportIndexDamage(const std::vector<IndexDamage>& damage, const std::size_t* taken) {
    if (!damage.empty()) m_indexDamageTold = true;
    const std::string file = m_index.GetFileName();
    for (std::size_t i = 0; i < damage.size(); ++i) {
        const IndexDamage& d = damage[i];
        std::string text = (d.file.empty() ? file : d.file) + ": " + d.text;
        if (!d.skipped)
            text += "; the entries behind it are not read";
        else if (d.file.empty())
            text += "; one entry skipped";
        if (i + 1 == damage.size()) {
            std::size_t lost = 0;
            text += SpectraLostText(taken, lost);
            if (lost > m_spectraReportedLost) {
                ReportSpectraLost(lost - m_spectraReportedLost);
                m_spectraReportedLost = lost;
            }
        }
        ReportDamage(text);
    }
}

std::size_t CAnalysisReadImpl::ListedSpectra() const noexcept {
    return static_cast<std::size_t>(std::count_if(m_spectra.begin(), m_spectra.end(),
                                                  [](const SpectrumOffsets& s) { return s.condition != 0; }));
}

std::string CAnalysisReadImpl::SpectraLostText(const std::size_t* taken, std::size_t& lost) {
    using qorv::sys::formatInteger;
    const uint64_t listed = ListedSpectra();
    uint64_t own = OwnSpectrumCount();
    // Without a count of analysis.kvf's own, the spectra the index names (its refused entries
    // included) are what the analysis holds.
    // The total is known from analysis.kvf's own count, or from an analysis.kvf_xtr read whole.
    bool known = own != 0;
    if (own == 0) {
        bool whole = false;
        const std::size_t rows = TableRowCount(whole);
        own = std::max<uint64_t>(m_indexNamedSpectra, rows);
        known = whole && rows >= m_indexNamedSpectra;
    }
    lost = 0;
    if (own == 0)
        return ", the index lists " + formatInteger(listed) + (listed == 1 ? " spectrum" : " spectra");
    lost = static_cast<std::size_t>(own > listed ? own - listed : 0);
    const std::string ofAll = " of " + formatInteger(own) + (own == 1 ? " spectrum" : " spectra");
    const std::string lostText =
        lost == 0 ? "none lost" : formatInteger(lost) + " lost: " + NamedSpectra(own - lost + 1, own);
    if (taken != nullptr)
        return "; " + formatInteger(*taken) + ofAll + " taken from analysis.kvf's spectrum table, " +
               lostText;
    // A skipped entry of a spectrum's part costs no spectrum; the conversion tells the one left
    // without the data it announces.
    if (lost == 0 && !known)
        return ", the index lists " + formatInteger(listed) + (listed == 1 ? " spectrum" : " spectra");
    if (lost == 0)
        return ", the index still lists all " + formatInteger(own) + (own == 1 ? " spectrum" : " spectra");
    // The spectra are listed by their place: those behind the last one listed are the lost ones.
    return ", " + formatInteger(lost) + ofAll + " lost: " + NamedSpectra(own - lost + 1, own);
}

std::size_t CAnalysisReadImpl::TableRowCount(bool& whole) const {
    // Only the count is wanted, while the index is told: the rows' values and the table's own
    // damage are read and told when the quick information is.
    whole = false;
    try {
        CQuickInfoCollectionImpl table(m_folder, 1, false, true, m_analysisGuid);
        if (table.GetStatus() != 0) return 0;
        whole = table.TakeHeldDamage().empty();
        return table.GetEntryCount();
    } catch (const COMRABaseException&) {
        return 0;
    }
}

bool CAnalysisReadImpl::AnalysisCutShort() {
    const uint64_t length = m_file.GetFileLength();
    std::vector<uint64_t> offsets = {m_directory.metaInfoOffset,      m_directory.quickInfoOffset,
                                     m_directory.spectrumTableOffset, m_metaHeadOffset,
                                     m_instrumentInfoOffset,          m_analysisConditionOffset};
    offsets.insert(offsets.end(), m_segmentOffsets.begin(), m_segmentOffsets.end());
    for (const uint64_t offset : offsets) {
        if (offset == 0) continue;
        if (offset >= length) return true;
        // A record of the analysis whose head reads but whose size reaches past the end: the
        // file's end cuts it.
        KvfRecordHead head{};
        if (length - offset < sizeof head) return true;
        try {
            m_records.ReadAt(offset, &head, sizeof head);
        } catch (const COMRABaseException&) {
            continue;
        }
        if (head.tag == kKvfTag && IsKnownRecordType(head.type) && head.size > length - offset) return true;
    }
    return false;
}

uint32_t CAnalysisReadImpl::OwnSpectrumCount() {
    // Only a count is wanted here: the heads are read, and a head that does not read gives none.
    try {
        const uint64_t tableOffset = m_directory.spectrumTableOffset;
        if (tableOffset != 0) {
            KvfSpectrumTableHead head{};
            m_records.ReadAt(tableOffset, &head, sizeof head);
            CheckResourceType(ReadRecordHead(&head), RT_SPECTRUM_TABLE, tableOffset + sizeof head);
            return head.lists[kSpectrumConditionList].count;
        }
        const uint64_t listOffset = m_directory.quickInfoOffset;
        if (listOffset != 0) {
            KvfQuickInfoListHead head{};
            m_records.ReadAt(listOffset, &head, sizeof head);
            CheckResourceType(ReadRecordHead(&head), RT_QUICK_INFO_HEADER, listOffset + sizeof head);
            return head.entryCount;
        }
    } catch (const COMRABaseException&) {
    }
    return 0;
}

void CAnalysisReadImpl::ApplyIndexEntry(const KvfIndexEntry& entry) {
    const auto spectrum = [&]() -> SpectrumOffsets* {
        // Spectrum number 0 addresses no spectrum.
        if (entry.spectrumNumber == 0) return nullptr;
        if (entry.spectrumNumber > m_spectra.size()) m_spectra.resize(entry.spectrumNumber);
        return &m_spectra[entry.spectrumNumber - 1];
    };
    switch (entry.type) {
        case RT_INSTRUMENT_INFO:
            m_instrumentInfoOffset = entry.offset;
            break;
        case RT_SCAN_DATA:
            if (SpectrumOffsets* s = spectrum()) s->scan = entry.offset;
            break;
        case RT_LINE_DATA:
            if (SpectrumOffsets* s = spectrum()) s->line = entry.offset;
            break;
        case RT_SEGMENT_CONDITION:
            m_segmentOffsets.push_back(entry.offset);
            break;
        case RT_SPECTRUM_CONDITION:
            if (SpectrumOffsets* s = spectrum()) s->condition = entry.offset;
            m_indexNamedSpectra = std::max(m_indexNamedSpectra, uint32_t{entry.spectrumNumber});
            break;
        case RT_ANALYSIS_CONDITION:
            m_analysisConditionOffset = entry.offset;
            break;
        case RT_META_INFO_HEADER:
            m_metaHeadOffset = entry.offset;
            break;
        case RT_EXTENSION:
            if (SpectrumOffsets* s = spectrum()) s->extension = entry.offset;
            break;
        default:
            break;
    }
}

bool CAnalysisReadImpl::OpenMetaInfo() {
    const uint64_t ownMetaOffset = m_directory.metaInfoOffset;  // a copy: the packed field is unaligned
    if (m_metaHeadOffset == 0 && m_indexState == 0 && !m_beingAcquired && ownMetaOffset != 0 &&
        m_indexHeadRead && m_index.EndsWithFileEnd()) {
        // A finished analysis whose index lost its entry for the meta information: no writer will
        // add it, and analysis.kvf's directory names the record, whose own type is checked there.
        m_metaHeadOffset = ownMetaOffset;
        ReportDamage(m_index.GetFileName() + ": it lists no analysis meta information; " +
                     AnalysisFileName() + "'s directory gives it at " + qorv::sys::formatHex(ownMetaOffset) +
                     ", where it is read");
    }
    if (m_metaHeadOffset == 0) {
        if (m_indexState != 0) return false;
        const auto hooks = GetKvfPlatformHooks();
        for (int i = 0; i < kAcquisitionPolls && m_metaHeadOffset == 0; ++i) {
            hooks->Sleep(kAcquisitionPollMs);
            LoadIndexEntries();
        }
        if (m_metaHeadOffset == 0) return false;
    }
    m_file.Seek(m_metaHeadOffset);
    auto metaInfo = std::make_shared<CAnalysisMetaInfoImpl>();
    m_metaInfo = metaInfo;
    metaInfo->Load(m_file);
    ReportRecordDamage(metaInfo->GetDamage(), 0);
    ReadCalibrationFile(*metaInfo);
    m_timeStampBase = static_cast<int32_t>(metaInfo->GetTimeStampBase());
    m_oldAcquisitionSoftware = IsOldAcquisitionSoftware();
    return true;
}

void CAnalysisReadImpl::ReadCalibrationFile(CAnalysisMetaInfoImpl& metaInfo) {
    const std::string path = ResolveNameInFolder(m_folder, kCalibrationFileName);
    if (!IsFile(path)) return;
    const std::string failure = "could not read existing calibration information file: ";
    {
        // The stream below tells a file it cannot open only by its state at the first read: the
        // system's own reason ("Permission denied") is what a user can act on.
        lumivane::platform::FileDescriptor probe;
        if (const lumivane::platform::FileError error =
                lumivane::platform::OpenFile(path, lumivane::platform::OpenOptions(), probe)) {
            throw COMRAFileException(OmraError::InvalidAccessMode, __FILE__, __LINE__, path,
                                     failure + error.SystemReason());
        }
    }
    // Where the read got to: before the entries (their header), or which entry and where it begins.
    bool inEntries = false;
    uint32_t entry = 0;
    uint32_t count = 0;
    uint64_t entryStart = 0;
    uint64_t length = 0;
    std::unique_ptr<GVL::GENERIC::IFileBinary> in;
    try {
        in = std::make_unique<GVL::GENERIC::IFileBinary>(path, GVL::GENERIC::IFileBinary::ReadBinary);
        length = in->doGetSize();
        metaInfo.ReadCalibrationInformation(*in, [&](uint32_t at, uint32_t of) {
            inEntries = true;
            entry = at;
            count = of;
            entryStart = in->doGetReadPos();
        });
    } catch (const std::exception& e) {
        // Named by the file itself: which part of it failed, where, and in the stream's own words
        // what was wrong, not where in this program the stream gave up.
        using qorv::sys::formatHex;
        using qorv::sys::formatInteger;
        const std::string part =
            inEntries ? "entry " + formatInteger(entry + 1) + " of " + formatInteger(count) +
                            " (spectrum type and calibration information) at " + formatHex(entryStart)
                      : std::string("the header of its entries at 0x0");
        const std::string cost = "; without its calibration information the analysis is not converted";
        if (dynamic_cast<const GVL::GENERIC::CReadPastEndError*>(&e) != nullptr) {
            // The bytes ran out: the file ends too early, or a size or count read from it is
            // damaged; which, the file cannot tell.
            throw COMRAFileException(
                OmraError::InvalidAccessMode, __FILE__, __LINE__, path,
                failure + part + " runs past the end of the file at " + formatHex(length) +
                    ": the file is cut short, or a size or count in it is damaged" + cost);
        }
        if (in && dynamic_cast<const boost::numeric::bad_numeric_cast*>(&e) != nullptr) {
            // A stored size or count no 32-bit count holds: the 4 bytes just read are damaged.
            const uint64_t end = in->doGetReadPos();
            uint32_t stored = 0;
            std::ifstream bytes(path, std::ios::binary);
            if (end >= 4 && bytes.seekg(static_cast<std::streamoff>(end - 4)) &&
                bytes.read(reinterpret_cast<char*>(&stored), sizeof stored)) {
                throw COMRAFileException(OmraError::InvalidAccessMode, __FILE__, __LINE__, path,
                                         failure + part + ": the size or count at " + formatHex(end - 4) +
                                             " reads " + formatInteger(stored) +
                                             ", more than any count of this file can be; it is damaged" +
                                             cost);
            }
        }
        const auto* gvl = dynamic_cast<const GVL::GENERIC::CGvlSuppException*>(&e);
        const bool wrongTag = gvl != nullptr && gvl->Code() == GVL::GENERIC::GvlError::WrongMagicNumber;
        const bool wrongVersion = gvl != nullptr && gvl->Code() == GVL::GENERIC::GvlError::WrongVersionNumber;
        if (in && (wrongTag || wrongVersion)) {
            // A tag is the 32-bit word the file's layout puts before each of its parts, a version
            // the two 16-bit numbers behind some of them; the one just read is not the one that
            // part has.
            const std::string tag =
                wrongTag ? DescribeDamagedTag(*in, e.what()) : DescribeDamagedVersion(*in, e.what());
            if (!tag.empty())
                throw COMRAFileException(
                    OmraError::InvalidAccessMode, __FILE__, __LINE__, path,
                    failure + part + ": " + tag +
                        (inEntries ? "; the entry cannot be read" : "; none of its entries can be read") +
                        cost);
        }
        throw COMRAFileException(OmraError::InvalidAccessMode, __FILE__, __LINE__, path,
                                 failure + part + ": " + GVL::GENERIC::UserMessage(e) + cost);
    }
}

bool CAnalysisReadImpl::IsOldAcquisitionSoftware() const {
    if (!m_metaInfo) return false;
    std::string name;
    std::string version;
    m_metaInfo->GetAcquisitionSoftwareName(name);
    m_metaInfo->GetAcquisitionSoftwareVersion(version);
    return IsOldAcquisitionSoftware(m_options.oldAcquisitionSoftwareName, name, version);
}

bool CAnalysisReadImpl::IsOldAcquisitionSoftware(const std::string& knownName, const std::string& name,
                                                 const std::string& version) {
    if (knownName.empty() || name != knownName) return false;
    // An integer, one character, an integer: "2.2" is major 2, separator '.', minor 2.
    const auto options = qorv::sys::NumberTextOptions().LeadingSpace().LeadingPlus();
    const std::string_view text(version);
    const auto major = qorv::sys::parseInteger<int32_t>(text, options);
    if (!major.ok() && major.error != qorv::sys::NumberTextError::TrailingText) return false;
    if (major.used >= text.size()) return false;
    const char separator = text[major.used];
    const auto minor = qorv::sys::parseInteger<int32_t>(text.substr(major.used + 1), options);
    if (!minor.ok()) return false;
    return separator == '.' && major.value == 2 && minor.value < 3;
}

// ---- operations -------------------------------------------------------------------------------

void CAnalysisReadImpl::GetAnalysisKind(READ::AnalysisKind& kind) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Counted as GetNumberOfSpectra counts them.
    if (!m_beingAcquired) Translated(m_path, [&] { ReadQuickInfo(); });
    kind = READ::AnalysisKind{};
    kind.kind = m_spectra.size() >= 2 ? 2 : 1;
}

void CAnalysisReadImpl::GetSecondaryGuid(GVL::GENERIC::CGuid& guid) const { guid = GVL::GENERIC::CGuid(); }

bool CAnalysisReadImpl::QueryCapability(int32_t /*capability*/) const { return false; }

void CAnalysisReadImpl::GetAnalysisGuid(GVL::GENERIC::CGuid& guid) const { guid = m_analysisGuid; }

bool CAnalysisReadImpl::IsBeingAcquired() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return GetPathKind(m_path) == PathKind::FileBeingWritten;
}

void CAnalysisReadImpl::Refresh() {
    Translated(m_path, [&] {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (m_indexState == 0) LoadIndexEntries();
    });
}

void CAnalysisReadImpl::GetInstrumentInfo(std::shared_ptr<const READ::IInstrumentInfo>& info) {
    Translated(m_path, [&] {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (m_instrumentInfoOffset == 0) return;
        m_file.Seek(m_instrumentInfoOffset);
        auto record = std::make_shared<CInstrumentInfoImpl>();
        record->Load(m_file);
        info = std::move(record);
    });
}

void CAnalysisReadImpl::GetAnalysisMetaInfo(std::shared_ptr<const READ::IAnalysisMetaInfo>& metaInfo) const {
    Translated(m_path, [&] { metaInfo = m_metaInfo; });
}

void CAnalysisReadImpl::GetAnalysisCondition(std::shared_ptr<const READ::IAnalysisCondition>& condition) {
    Translated(m_path, [&] {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (m_analysisConditionOffset == 0) return;
        m_file.Seek(m_analysisConditionOffset);
        auto record = std::make_shared<CAnalysisConditionImpl>();
        record->Load(m_file);
        condition = std::move(record);
    });
}

void CAnalysisReadImpl::GetQuickInfoCollection(std::shared_ptr<READ::IQuickInfoCollection>& collection) {
    Translated(m_path, [&] {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        ReadQuickInfo();
        collection = m_quickInfo;
    });
}

void CAnalysisReadImpl::ReadQuickInfo() {
    if (!m_quickInfo) {
        auto table = std::make_shared<CQuickInfoCollectionImpl>(
            m_folder, m_timeStampBase, m_oldAcquisitionSoftware, true, m_analysisGuid);
        m_quickInfo = table;
        // A finished analysis keeps every spectrum in its own list: take that when the
        // table is gone or lost rows, instead of exporting fewer spectra than there are. A
        // copy cut short before that list's end has none to take: the table's rows are what
        // is left.
        m_ownListCutAway = !m_beingAcquired && OwnListCutAway();
        const bool finished = !m_beingAcquired && m_directory.quickInfoOffset != 0 && !m_ownListCutAway;
        // Without that list, a table whose header frames do not read, or which belongs to
        // another analysis, leaves nothing to read.
        if (!finished && !table->GetTableHeaderDamage().empty()) {
            // Said as the index's header damage is: what is wrong where, and what it costs.
            COMRAContentException e(table->GetStatus(), __FILE__, __LINE__,
                                    table->GetTableHeaderDamage() +
                                        "; analysis.kvf has no quick-information list of its own to read in "
                                        "its place");
            e.AddFilePath(lumivane::platform::JoinNative(m_folder, kTableFileName));
            throw e;
        }
        if (!finished) table->RethrowOpenFailure();
        if (finished && (table->GetStatus() != 0 || table->GetEntryCount() < m_spectra.size()))
            m_quickInfo = QuickInfoFromList();
        // Damage of the table is told with what came of it.
        const std::vector<std::string> tableDamage = table->TakeHeldDamage();
        m_tableRowsLost = m_quickInfo == table && !tableDamage.empty();
        for (const std::string& damage : tableDamage) {
            if (m_quickInfo != table) {
                ReportDamage(damage +
                             "; analysis.kvf's own quick-information list is read instead, nothing lost");
            } else {
                // The spectra an intact index lists are the rows there are; where the index
                // is damaged too, how many rows the table held cannot be known.
                const std::size_t rows = table->GetEntryCount();
                const bool known = !m_indexDamageTold && rows <= m_spectra.size();
                ReportDamage(damage + ", " + qorv::sys::formatInteger(rows) +
                             (known ? " of " + qorv::sys::formatInteger(m_spectra.size()) : std::string()) +
                             (rows == 1 && !known ? " row read" : " rows read"));
            }
        }
        m_quickInfoFromTable = m_quickInfo == table;
        if (m_quickInfoFromTable && table->GetStatus() == 0) CountSpectraOnlyTheTableLists(*table);
        // Without the list's copy of the time-stamp base, a time it puts beyond a day is
        // vouched for by nothing: it is withheld.
        const bool held = m_quickInfoFromTable && finished && HoldBaseAgainstList(*table);
        if (m_quickInfoFromTable && !held && m_metaInfo)
            table->WithholdTimesBeyondADay(AnalysisFileName() +
                                           ": the analysis meta information's time-stamp base " +
                                           qorv::sys::formatInteger(m_timeStampBase));
    }
    if (!m_quickInfoChecked && !m_beingAcquired && m_quickInfo) {
        CheckQuickInfoCovers(*m_quickInfo);
        MendDataFlags();
        // The times in doubt are known before any condition is held against its copies.
        FindTimesInDoubt();
        MendConditionValues();
        MendTimes();
    }
    m_quickInfoChecked = true;
}

bool CAnalysisReadImpl::HoldBaseAgainstList(CQuickInfoCollectionImpl& table) {
    using qorv::sys::formatInteger;
    if (!m_metaInfo) return false;
    KvfQuickInfoListHead head{};
    try {
        m_records.ReadAt(m_directory.quickInfoOffset, &head, sizeof head);
    } catch (const COMRABaseException&) {
        return false;  // the list is not read here: nothing to hold the base against
    }
    if (head.identifier != MakeKvfIdentifier(RT_QUICK_INFO_HEADER)) return false;
    const auto listBase = static_cast<int32_t>(head.timeStampBase);
    if (listBase == m_timeStampBase) return true;
    // The table's times are taken with the meta information's base; the list of analysis.kvf
    // keeps a copy. The meta information's is kept unless it gives a time beyond a day and the
    // list's does not.
    uint64_t own = 0;
    const bool other = table.OnlyOtherBaseWithinADay(m_timeStampBase, listBase, own);
    std::string text = AnalysisFileName() + ": the time-stamp base " + formatInteger(m_timeStampBase) +
                       " of the analysis meta information contradicts the quick-information list's " +
                       formatInteger(head.timeStampBase) + "; ";
    if (other && m_timeStampBase == 0) {
        text += "a base of 0 gives no time: the times of analysis.kvf_xtr are taken with the list's";
        table.RetakeTimesAt(listBase);
    } else if (other) {
        text += "by the meta information's the latest spectrum of analysis.kvf_xtr would be taken at " +
                Seconds(own) + ", beyond a day; its times are taken with the list's";
        table.RetakeTimesAt(listBase);
    } else {
        text += "the times of analysis.kvf_xtr are taken with the meta information's";
    }
    ReportDamage(text);
    return true;
}

void CAnalysisReadImpl::CountSpectraOnlyTheTableLists(const READ::IQuickInfoCollection& table) {
    using qorv::sys::formatInteger;
    // analysis.kvf without lists of its own: the index and analysis.kvf_xtr are the lists, and a
    // spectrum whose index entries were lost is one that only the table still lists.
    if (OwnSpectrumCount() != 0) return;
    const std::size_t rows = table.GetEntryCount();
    const std::size_t listed = ListedSpectra();
    if (rows <= listed || rows - listed <= m_spectraReportedLost) return;
    const std::size_t lost = rows - listed;
    std::string text = "analysis.kvf_xtr lists " + formatInteger(rows) + " spectra, the index " +
                       formatInteger(listed) + ": ";
    if (lost == 1)
        text += "spectrum " + formatInteger(rows);
    else
        text += "spectra " + formatInteger(listed + 1) + " to " + formatInteger(rows);
    text +=
        (lost == 1 ? " is lost (" : " are lost (") + formatInteger(lost) + " of " + formatInteger(rows) + ")";
    ReportDamage(text);
    ReportSpectraLost(lost - m_spectraReportedLost);
    m_spectraReportedLost = lost;
}

void CAnalysisReadImpl::CheckQuickInfoCovers(const READ::IQuickInfoCollection& quickInfo) {
    using qorv::sys::formatInteger;
    const std::size_t rows = quickInfo.GetEntryCount();
    const std::size_t spectra = m_spectra.size();
    const bool index = m_indexState == 0;
    if (!index && !m_quickInfoFromTable && rows > spectra) {
        // analysis.kvf's own lists disagree: the spectra the spectrum table lacks cannot be read.
        const std::size_t lost = rows - spectra;
        ReportDamage("analysis.kvf: its spectrum table lists " + formatInteger(spectra) +
                     (spectra == 1 ? " spectrum" : " spectra") + ", its quick-information list " +
                     formatInteger(rows) + ": " + formatInteger(lost) + " of " + formatInteger(rows) +
                     " spectra lost: " + NamedSpectra(spectra + 1, rows));
        ReportSpectraLost(lost);
        return;
    }
    if (rows >= spectra) return;
    // The spectra are exported by their quick information; a finished analysis whose quick
    // information ends early would lose the spectra behind it without a word.
    std::string text = (index ? "lists " : "its spectrum table lists ") + formatInteger(spectra) +
                       (spectra == 1 ? " spectrum" : " spectra");
    if (m_quickInfoFromTable && m_tableRowsLost && rows != 0) {
        // Rows of analysis.kvf_xtr lost to its damage (told): the spectra whose rows were read
        // are written under their own numbers, and those behind them are counted lost.
        const std::size_t lost = spectra - rows;
        ReportDamage(m_index.GetFileName() + ": " + text + ", but analysis.kvf_xtr holds " +
                     formatInteger(rows) + OwnListMissing() + ": without their quick information " +
                     NamedSpectra(rows + 1, spectra) + (lost == 1 ? " is" : " are") + " lost (" +
                     formatInteger(lost) + " of " + formatInteger(spectra) + ")");
        m_spectra.resize(rows);
        ReportSpectraLost(lost);
        return;
    }
    if (!m_quickInfoFromTable) {
        text += (index ? ", but the quick-information list of analysis.kvf holds "
                       : ", its quick-information list ") +
                formatInteger(rows);
    } else {
        const auto* table = dynamic_cast<const CQuickInfoCollectionImpl*>(&quickInfo);
        const int32_t status = table != nullptr ? table->GetStatus() : 0;
        text += status == OmraError::FileMissing ? std::string(", but there is no analysis.kvf_xtr")
                : status != 0
                    ? ", but analysis.kvf_xtr cannot be opened (error " + formatInteger(status) + ")"
                    : ", but analysis.kvf_xtr holds " + formatInteger(rows);
        text += OwnListMissing();
    }
    text += ": the quick information of ";
    if (rows == 0)
        text += spectra == 1 ? "the spectrum" : "every spectrum";
    else if (spectra - rows == 1)
        text += "spectrum " + formatInteger(spectra);
    else
        text += "spectra " + formatInteger(rows + 1) + " to " + formatInteger(spectra);
    COMRAContentException e(OmraError::MissingContent, __FILE__, __LINE__, text + " is missing");
    e.AddFilePath(index ? m_index.GetPath() : m_path);
    throw e;
}

std::string CAnalysisReadImpl::OwnListMissing() const {
    return m_ownListCutAway ? " and analysis.kvf is cut short before the end of its quick-information list"
                            : " and analysis.kvf has no quick-information list";
}

void CAnalysisReadImpl::MendDataFlags() {
    auto* quickInfo = dynamic_cast<CQuickInfoCollectionImpl*>(m_quickInfo.get());
    // Flags that are all zero are not used: every spectrum is asked for its data.
    if (quickInfo == nullptr || !quickInfo->HasDataFlags()) return;
    std::vector<int32_t> flags;
    quickInfo->GetDataFlags(flags);
    const std::size_t rows = std::min(flags.size(), m_spectra.size());
    const std::string file = m_quickInfoFromTable ? "analysis.kvf_xtr" : AnalysisFileName();
    for (std::size_t i = 0; i < rows; ++i) {
        const SpectrumOffsets& listed = m_spectra[i];
        const int32_t profile = listed.scan != 0 && (flags[i] & 1) == 0 ? 1 : 0;
        const int32_t line = listed.line != 0 && (flags[i] & 2) == 0 ? 2 : 0;
        if ((profile | line) == 0) continue;
        const bool both = profile != 0 && line != 0;
        std::string records;
        if (profile != 0) records = "profile record at " + qorv::sys::formatHex(listed.scan);
        if (line != 0)
            records += (both ? " and the " : "") + std::string("line record at ") +
                       qorv::sys::formatHex(listed.line);
        ReportDamage(file + ": the data flags " + qorv::sys::formatHex(static_cast<uint32_t>(flags[i])) +
                     " of spectrum " + qorv::sys::formatInteger(i + 1) + " leave out the " + records +
                     " listed for it; " + (both ? "they are read" : "it is read"));
        quickInfo->AddDataFlags(i, profile | line);
    }
}

void CAnalysisReadImpl::MendConditionValues() {
    auto* quickInfo = dynamic_cast<CQuickInfoCollectionImpl*>(m_quickInfo.get());
    if (quickInfo == nullptr || !m_metaInfo) return;
    std::vector<float> values;
    quickInfo->GetConditionValues(values);
    const std::size_t rows = std::min(values.size(), m_spectra.size());
    for (std::size_t i = 0; i < rows; ++i) {
        // A spectrum whose value leaves it out is not read otherwise: its condition is held
        // against its quick information here (ReadSpectrumCondition).
        if (!(values[i] > 0.0f) || m_spectra[i].condition == 0) continue;
        READ::SpectrumConditionPtr condition;
        int32_t spectrumNumber = 0;
        int32_t segmentNumber = 0;
        try {
            ReadSpectrumCondition(condition, spectrumNumber, segmentNumber, static_cast<uint32_t>(i),
                                  "CAnalysisReadImpl::GetSpectrumCondition");
        } catch (const COMRABaseException&) {
            // The condition's own failure is met where the spectrum is read.
        }
    }
}

void CAnalysisReadImpl::FindTimesInDoubt() {
    auto* quickInfo = dynamic_cast<CQuickInfoCollectionImpl*>(m_quickInfo.get());
    if (quickInfo == nullptr || !m_metaInfo || !quickInfo->HasTimes()) return;
    std::vector<uint64_t> times;
    quickInfo->GetTimes(times);
    const std::size_t rows = std::min(times.size(), m_spectra.size());
    for (std::size_t i = 0; i < rows; ++i) {
        const bool beyond = times[i] > kDayInMicroseconds || (i > 0 && times[i] < times[i - 1]) ||
                            (i + 1 < rows && times[i] > times[i + 1]);
        if (beyond) m_timeInDoubt.insert(static_cast<uint32_t>(i));
    }
}

void CAnalysisReadImpl::MendTimes() {
    for (uint32_t i : m_timeInDoubt) {
        if (m_spectra[i].condition == 0 || (i < m_copiesChecked.size() && m_copiesChecked[i])) continue;
        READ::SpectrumConditionPtr condition;
        int32_t spectrumNumber = 0;
        int32_t segmentNumber = 0;
        try {
            ReadSpectrumCondition(condition, spectrumNumber, segmentNumber, i,
                                  "CAnalysisReadImpl::GetSpectrumCondition");
        } catch (const COMRABaseException&) {
            // The condition's own failure is met where the spectrum is read.
        }
    }
}

void CAnalysisReadImpl::CheckCopies(CSpectrumConditionImpl& condition, uint32_t index) {
    using qorv::sys::formatInteger;
    using qorv::sys::formatShortest;
    auto* quickInfo = dynamic_cast<CQuickInfoCollectionImpl*>(m_quickInfo.get());
    if (quickInfo == nullptr || index >= quickInfo->GetEntryCount()) return;
    // Every column holds a value per entry or none.
    if (m_copiesChecked.size() <= index)
        m_copiesChecked.resize(std::max<std::size_t>(m_spectra.size(), index + 1));
    if (m_copiesChecked[index]) return;
    m_copiesChecked[index] = true;
    // The texts are built only for a contradiction: this runs for every spectrum read.
    const auto head = [&](const std::string& what, const std::string& copy) {
        return (m_quickInfoFromTable ? std::string("analysis.kvf_xtr") : AnalysisFileName()) + ": the " +
               what + " " + copy + " of spectrum " + formatInteger(std::size_t{index} + 1) +
               " in its quick information contradicts its spectrum condition's ";
    };
    // The time stamp: the quick information's gives the spectrum's time.
    const int64_t ticks = quickInfo->GetTicks(index);
    const auto ownTicks = static_cast<int64_t>(condition.GetTimeStamp());
    if (ticks != ownTicks) {
        std::string text =
            head("time stamp", formatInteger(ticks) + " ticks") + formatInteger(ownTicks) + " ticks; ";
        const std::size_t rows = quickInfo->GetEntryCount();
        // A product that wraps is no time within a day, however small what is left of it.
        uint64_t own = 0;
        const bool ownWraps =
            ownTicks < 0 ||
            __builtin_mul_overflow(
                static_cast<uint64_t>(ownTicks),
                static_cast<uint64_t>(static_cast<int64_t>(quickInfo->GetTimeResolution())), &own);
        const uint64_t time = quickInfo->GetTime(index);
        const bool ownInOrder = !ownWraps && own <= kDayInMicroseconds &&
                                (index == 0 || own >= quickInfo->GetTime(index - 1)) &&
                                (index + 1 >= rows || own <= quickInfo->GetTime(index + 1));
        const std::string beyond =
            time > kDayInMicroseconds ? " lies beyond a day" : " lies out of the order of the spectra";
        if (m_timeInDoubt.count(index) != 0 && ownInOrder) {
            text += "its time " + Seconds(time) + beyond + ", the condition's " + Seconds(own) + " is taken";
            quickInfo->SetTicks(index, ownTicks);
        } else if (m_timeInDoubt.count(index) != 0) {
            // Neither copy gives a time within reason: the time is withheld, not written as either.
            text += "its time " + Seconds(time) + beyond + ", and the condition's " +
                    (ownWraps                   ? std::string("wraps past 64 bits")
                     : own > kDayInMicroseconds ? Seconds(own) + " lies beyond a day"
                                                : Seconds(own) + " lies out of the order of the spectra") +
                    ": the retention time of spectrum " + formatInteger(std::size_t{index} + 1) +
                    " is withheld";
            quickInfo->WithholdTime(index);
        } else {
            text += "the quick information's is kept";
        }
        ReportDamage(text);
    }

    // The condition value: a value above 0 leaves the spectrum out.
    const float copy = quickInfo->GetConditionValue(index);
    const float own = condition.GetConditionValue();
    if (!(copy == own) && !(std::isnan(copy) && std::isnan(own))) {
        std::string text = head("condition value", formatShortest(static_cast<double>(copy))) +
                           formatShortest(static_cast<double>(own)) + "; ";
        if ((copy > 0.0f) != (own > 0.0f)) {
            // Which copy is damaged cannot be told, and one would leave the spectrum out: it is
            // neither left out unsaid nor written; it keeps its place and is counted.
            text += "by the one it is written, by the other left out: it is not written";
            m_withheld.insert(index);
            if (copy > 0.0f) quickInfo->SetConditionValue(index, own);
        } else {
            text += "the quick information's is kept";
        }
        ReportDamage(text);
    }

    // The polarity: the condition's is the spectrum's.
    const int32_t copyPolarity = quickInfo->GetPolarity(index);
    const int32_t ownPolarity = condition.GetPolarity();
    if (copyPolarity != ownPolarity) {
        std::string text =
            head("polarity code", formatInteger(copyPolarity)) + formatInteger(ownPolarity) + "; ";
        if (!KnownPolarity(ownPolarity) && KnownPolarity(copyPolarity)) {
            text += "the condition's names no polarity, the quick information's is taken";
            m_conditionMends[index].polarity = static_cast<uint8_t>(copyPolarity);
            condition.SetPolarity(static_cast<uint8_t>(copyPolarity));
        } else {
            text += "the condition's is kept";
        }
        ReportDamage(text);
    }
    CheckPrecursorCopies(condition, index, *quickInfo);
    CheckCalibrationCopy(condition, index, *quickInfo);
}

namespace {

// A value an m/z can be: finite and above 0 as the writers print it (8 decimals).
constexpr double kLeastMz = 5e-9;
bool PlausibleMz(double mz) { return std::isfinite(mz) && mz >= kLeastMz; }

// The m/z a stored calibration gives the first point; NaN where the bytes hold no calibration.
double FirstMz(const std::vector<uint8_t>& blob) {
    qorv::calibration::ICalibrationTransformatorPtr transformator;
    try {
        transformator = DeserializeCalibrationBlob(blob);
    } catch (const std::exception&) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return transformator ? transformator->DIndexToMass(0.0) : std::numeric_limits<double>::quiet_NaN();
}

std::string Mz(float mz) { return qorv::sys::formatShortest(static_cast<double>(mz)); }

std::string MzList(const std::vector<float>& values) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) text += (i == 0 ? "" : ", ") + Mz(values[i]);
    return text;
}

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

void CAnalysisReadImpl::CheckPrecursorCopies(CSpectrumConditionImpl& condition, uint32_t index,
                                             CQuickInfoCollectionImpl& quickInfo) {
    using qorv::sys::formatInteger;
    if (!m_quickInfoHasPrecursors) m_quickInfoHasPrecursors = quickInfo.HasPrecursorLists();
    std::vector<float> own;
    condition.GetPrecursorValues(own);
    const std::string file = m_quickInfoFromTable ? std::string("analysis.kvf_xtr") : AnalysisFileName();
    const std::string spectrum = " of spectrum " + formatInteger(std::size_t{index} + 1);
    // A value no m/z can be that no other copy settles is withheld, never written.
    const auto withholdUnsettled = [&](const char* copies) {
        bool withheld = false;
        for (float& mz : own) {
            if (PlausibleMz(double{mz}) || std::isnan(mz)) continue;
            ReportDamage(file + ": the precursor m/z " + Mz(mz) + spectrum + copies +
                         " is no m/z; it is withheld");
            mz = std::numeric_limits<float>::quiet_NaN();
            withheld = true;
        }
        if (!withheld) return;
        m_conditionMends[index].precursors = own;
        condition.SetPrecursorValues(own);
    };
    if (!*m_quickInfoHasPrecursors)
        return withholdUnsettled(" in its spectrum condition, of which its quick information keeps no copy,");
    const std::vector<float>& copy = quickInfo.GetPrecursorList(index);
    if (copy.size() != own.size()) {
        // Which list is whole cannot be told from the two alone: the condition's gives the
        // spectrum's MS level, as it is read everywhere else.
        ReportDamage(file + ": the precursor list " + (copy.empty() ? "(none)" : MzList(copy)) + spectrum +
                     " in its quick information contradicts its spectrum condition's " +
                     (own.empty() ? "(none)" : MzList(own)) + "; the condition's is kept");
        return;
    }
    bool mended = false;
    for (std::size_t i = 0; i < own.size(); ++i) {
        if (SameBits(copy[i], own[i])) {
            if (!PlausibleMz(double{own[i]}) && !std::isnan(own[i])) {
                ReportDamage(file + ": the precursor m/z " + Mz(own[i]) + spectrum +
                             ", in its spectrum condition and its quick information alike, is no m/z; it is "
                             "withheld");
                own[i] = std::numeric_limits<float>::quiet_NaN();
                mended = true;
            }
            continue;
        }
        std::string text = file + ": the precursor m/z " + Mz(copy[i]) + spectrum +
                           " in its quick information contradicts its spectrum condition's " + Mz(own[i]) +
                           "; ";
        if (!PlausibleMz(double{own[i]}) && PlausibleMz(double{copy[i]})) {
            text += "the condition's is no m/z, the quick information's is taken";
            own[i] = copy[i];
            mended = true;
        } else if (PlausibleMz(double{own[i]})) {
            text += "the condition's is kept";
        } else {
            // Neither is an m/z: nothing settles it, and it is not written.
            text += "neither is an m/z, and it is withheld";
            own[i] = std::numeric_limits<float>::quiet_NaN();
            mended = true;
        }
        ReportDamage(text);
    }
    if (mended) {
        m_conditionMends[index].precursors = own;
        condition.SetPrecursorValues(own);
    }
}

void CAnalysisReadImpl::CheckCalibrationCopy(CSpectrumConditionImpl& condition, uint32_t index,
                                             const CQuickInfoCollectionImpl& quickInfo) {
    // The entry's blob holds the bytes of the spectrum's stored calibration behind its 4-byte head
    // (a writer may leave room behind them); where both hold a byte, they must agree.
    constexpr std::size_t kHead = 4;
    const std::vector<uint8_t>& copy = quickInfo.GetBlob(index);
    const auto& block = condition.GetCalibrationBlock();
    if (copy.empty() || !block || block->blob.size() <= kHead) return;
    const std::vector<uint8_t>& own = block->blob;
    const std::size_t n = std::min(copy.size(), own.size() - kHead);
    std::size_t at = 0;
    while (at < n && copy[at] == own[kHead + at]) ++at;
    if (at == n) return;
    using qorv::sys::formatHex;
    // The constants of the legacy calibration blocks are doubles behind the head: the one the
    // differing byte lies in is told as a number where both hold it whole, else the byte.
    const std::size_t word = at / sizeof(double) * sizeof(double);
    std::string copyText;
    std::string ownText;
    std::string what;
    std::string where;
    if (word + sizeof(double) <= n) {
        double a = 0.0;
        double b = 0.0;
        std::memcpy(&a, copy.data() + word, sizeof a);
        std::memcpy(&b, own.data() + kHead + word, sizeof b);
        what = "calibration constant";
        where = " (byte " + formatHex(kHead + word) + " of the stored calibration)";
        copyText = qorv::sys::formatShortest(a);
        ownText = qorv::sys::formatShortest(b);
    } else {
        what = "calibration byte";
        where = " (byte " + formatHex(kHead + at) + " of the stored calibration)";
        copyText = formatHex(copy[at]);
        ownText = formatHex(own[kHead + at]);
    }
    std::string text = (m_quickInfoFromTable ? std::string("analysis.kvf_xtr") : AnalysisFileName()) +
                       ": the " + what + " " + copyText + where + " of spectrum " +
                       qorv::sys::formatInteger(std::size_t{index} + 1) +
                       " in its quick information contradicts its spectrum condition's " + ownText + "; ";
    // Two copies, one against the other: the condition's calibration is the one its m/z values
    // are computed with, unless it gives its first point no m/z and the copy's (the condition's
    // head with the copy's bytes) does.
    const double ownMz = FirstMz(own);
    if (!PlausibleMz(ownMz) && copy.size() >= own.size() - kHead) {
        std::vector<uint8_t> copied(own.size());
        std::copy_n(own.begin(), kHead, copied.begin());
        std::copy_n(copy.begin(), own.size() - kHead, copied.begin() + kHead);
        const double copyMz = FirstMz(copied);
        if (PlausibleMz(copyMz)) {
            ReportDamage(text + "by the condition's the first point is at m/z " +
                         qorv::sys::formatShortest(ownMz) +
                         ", which no m/z can be; the quick information's is taken");
            m_conditionMends[index].calibration = copied;
            condition.GetCalibrationBlock()->blob = std::move(copied);
            return;
        }
    }
    ReportDamage(text + "the condition's is kept");
}

void CAnalysisReadImpl::WeighConditionWords(const CSpectrumConditionImpl& condition, uint32_t index,
                                            KvfRecordDamageList& damage) {
    using qorv::sys::formatHex;
    using qorv::sys::formatInteger;
    const auto* quickInfo = dynamic_cast<const CQuickInfoCollectionImpl*>(m_quickInfo.get());
    if (quickInfo == nullptr || index >= quickInfo->GetEntryCount()) return;
    // The spectrum number: its place in the list of spectra, its quick information's copy and
    // the numbers its profile and line records keep, against the condition's own. The number
    // more of them agree on holds.
    const uint32_t own = condition.GetSpectrumNumber();
    const uint32_t placed = index + 1;
    if (own != placed) {
        std::size_t forPlace = 1;  // its place
        std::size_t forOwn = 1;    // the condition itself
        const auto weigh = [&](uint32_t number) {
            forPlace += number == placed ? 1 : 0;
            forOwn += number == own ? 1 : 0;
        };
        weigh(static_cast<uint32_t>(quickInfo->GetSpectrumNumber(index)) + 1u);
        // The spectrum number its profile and line records keep at offset 12 of their heads.
        const auto recordNumber = [&](uint64_t offset, uint16_t type) {
            KvfRecordHead head{};
            uint32_t words[2] = {0, 0};
            try {
                m_records.ReadAt(offset, &head, sizeof head);
                m_records.ReadAt(offset + sizeof head, words, sizeof words);
            } catch (const COMRABaseException&) {
                return;
            }
            if (head.type == type && head.tag == kKvfTag) weigh(words[1]);
        };
        if (m_spectra[index].scan != 0) recordNumber(m_spectra[index].scan, RT_SCAN_DATA);
        if (m_spectra[index].line != 0) recordNumber(m_spectra[index].line, RT_LINE_DATA);
        const std::string words = " (its place in the " +
                                  std::string(m_indexState == 0 ? "index" : "spectrum table") +
                                  ", its quick information's copy, the numbers its data records keep)";
        if (forPlace > forOwn) {
            damage.push_back({"spectrum condition", m_spectra[index].condition,
                              "its spectrum number " + formatInteger(own) + " contradicts the " +
                                  formatInteger(placed) + " that " + formatInteger(forPlace) +
                                  " words give it" + words + "; it is read as " + formatInteger(placed)});
            m_conditionMends[index].spectrumNumber = placed;
        } else if (forPlace == forOwn && forPlace > 1) {
            damage.push_back({"spectrum condition", m_spectra[index].condition,
                              "its spectrum number " + formatInteger(own) + " contradicts the " +
                                  formatInteger(placed) + " that " + formatInteger(forPlace) +
                                  " words give it" + words +
                                  ", as many as confirm its own; its own is kept"});
        }
    }
    // A precursor list whose counts and offsets do not lay it out as written: its size may hold
    // the values its quick information's copy holds.
    const auto& list = condition.GetMSMSParameterBlock();
    if (list && list->valuesBySize) {
        const std::vector<float>& copy = quickInfo->GetPrecursorList(index);
        const std::vector<float>& bySize = *list->valuesBySize;
        const bool agree = !bySize.empty() && copy.size() == bySize.size() &&
                           std::equal(copy.begin(), copy.end(), bySize.begin(), SameBits);
        if (agree) {
            damage.erase(std::remove_if(damage.begin(), damage.end(),
                                        [&](const KvfRecordDamage& d) { return d.offset == list->offset; }),
                         damage.end());
            const std::size_t n = bySize.size();
            damage.push_back({"precursor list", list->offset,
                              "its counts and offsets do not lay out its size " + formatHex(list->size) +
                                  " as a precursor list's are written; its size and its quick "
                                  "information's copy agree on " +
                                  formatInteger(n) + (n == 1 ? " value, " : " values, ") + MzList(bySize) +
                                  (n == 1 ? ": it is read" : ": they are read")});
            m_conditionMends[index].precursors = bySize;
        }
    }
}

uint64_t CAnalysisReadImpl::NextListedRecord(uint32_t index, uint64_t offset) const {
    uint64_t next = 0;
    const auto take = [&](uint64_t at) {
        if (at > offset && (next == 0 || at < next)) next = at;
    };
    const SpectrumOffsets& own = m_spectra[index];
    take(own.scan);
    take(own.line);
    take(own.extension);
    if (index + 1 < m_spectra.size()) take(m_spectra[index + 1].condition);
    take(m_directory.quickInfoOffset);
    take(m_directory.spectrumTableOffset);
    return next;
}

std::vector<uint8_t> CAnalysisReadImpl::ConditionBySubRecords(uint64_t offset, uint64_t next,
                                                              std::string& told) {
    using qorv::sys::formatHex;
    constexpr uint64_t kHead = 40;
    // A condition is a few hundred bytes; a record listed far behind it says nothing of its end.
    constexpr uint64_t kMostConditionBytes = uint64_t{1} << 20;
    const uint64_t length = next - offset;
    if (length < kHead || length > kMostConditionBytes || next > m_file.GetFileLength()) return {};
    std::vector<uint8_t> bytes(length);
    try {
        m_records.ReadAt(offset, bytes.data(), bytes.size());
    } catch (const COMRABaseException&) {
        return {};
    }
    const auto u32 = [&bytes](uint64_t at) {
        uint32_t value = 0;
        std::memcpy(&value, bytes.data() + at, sizeof value);
        return value;
    };
    // A sub-record head of a kind a condition holds at `at`.
    const auto headAt = [&](uint64_t at, KvfRecordHead& head) {
        if (length - at < sizeof head) return false;
        std::memcpy(&head, bytes.data() + at, sizeof head);
        const bool kind = head.type == RT_VAR_TAB_VALUES || head.type == RT_VAR_TAB_STRINGS ||
                          head.type == RT_CALIBRATION_BLOCK || head.type == RT_VALUE_LIST ||
                          head.type == RT_TYPED_VAR_TAB_INT || head.type == RT_TYPED_VAR_TAB_DOUBLE ||
                          head.type == RT_TYPED_VAR_TAB_STRING;
        return kind && head.tag == kKvfTag;
    };
    // The sub-records as written from `at`, each one behind the other up to the next record:
    // where the walk stops short of it (`length` when it reaches it), and where the last
    // sub-record whose head was read begins (the one whose size led there).
    const auto walk = [&](uint64_t at, uint64_t& last) {
        KvfRecordHead head{};
        while (at < length && headAt(at, head)) {
            last = at;
            if (head.size < sizeof head || head.size > length - at) break;
            at += head.size;
        }
        return at;
    };
    uint64_t last = 0;
    const uint64_t stop = walk(kHead, last);
    std::string subRecordTold;
    if (stop != length) {
        // One sub-record's size in doubt, the last one read: the sub-records behind it begin at
        // the nearest place from which sub-records laid out as written run to the next record,
        // or, where none does, it runs to that record itself.
        // Sub-records that fill the condition's own size are as written: what lies behind them
        // up to the next record is not theirs.
        if (last == 0 || stop == u32(0)) return {};
        KvfRecordHead head{};
        headAt(last, head);
        uint64_t found = length;
        for (uint64_t p = last + sizeof head; p < length; ++p) {
            KvfRecordHead behind{};
            uint64_t unused = 0;
            if (!headAt(p, behind) || walk(p, unused) != length) continue;
            found = p;
            break;
        }
        if (found - last == head.size) return {};
        subRecordTold =
            "its sub-record at " + formatHex(offset + last) + " of size " + formatHex(head.size) +
            (found == length
                 ? " contradicts the record at " + formatHex(next) + ", which follows it"
                 : " contradicts the sub-records behind it, which begin at " + formatHex(offset + found) +
                       " and run up to the record at " + formatHex(next)) +
            "; it is read as " + formatHex(found - last) + " bytes long";
        const auto mendedSize = static_cast<uint32_t>(found - last);
        std::memcpy(bytes.data() + last, &mendedSize, sizeof mendedSize);
    }
    const uint32_t size = u32(0);
    const uint32_t identifier = u32(4);
    const uint32_t region = u32(8);
    const uint32_t ownRegion = length > kHead ? kHead : 0;
    const bool sizeOk = size == length;
    const bool typeOk = identifier == MakeKvfIdentifier(RT_SPECTRUM_CONDITION);
    const bool regionOk = region == ownRegion;
    // One word against the sub-records, the next record and the others of the head.
    const int off = static_cast<int>(!sizeOk) + static_cast<int>(!typeOk) + static_cast<int>(!regionOk);
    if (!subRecordTold.empty()) {
        if (off != 0) return {};
        told = subRecordTold;
        return bytes;
    }
    if (off != 1) return {};
    const std::string where =
        (length > kHead ? "its sub-records, which run from behind its head up to the record at "
                        : "its head, which the record at ") +
        formatHex(next) + (length > kHead ? "" : " follows");
    if (!sizeOk) {
        told = "its size " + formatHex(size) + " contradicts " + where + "; it is read as " +
               formatHex(length) + " bytes long";
    } else if (!typeOk) {
        char type[16];
        std::snprintf(type, sizeof type, "0x%08x", static_cast<unsigned>(identifier));
        told = "its type word " + std::string(type) + " is not a spectrum condition's, but the " +
               (m_indexState == 0 ? "index" : "spectrum table") + " lists it as one and " + where +
               ", fill its size; it is read as one";
    } else {
        told =
            "its region offset " + formatHex(region) + " contradicts " + where + "; they are read from there";
    }
    const uint32_t mended[3] = {static_cast<uint32_t>(length), MakeKvfIdentifier(RT_SPECTRUM_CONDITION),
                                ownRegion};
    std::memcpy(bytes.data(), mended, sizeof mended);
    return bytes;
}

void CAnalysisReadImpl::ApplyConditionMends(CSpectrumConditionImpl& condition, uint32_t index) const {
    const auto found = m_conditionMends.find(index);
    if (found == m_conditionMends.end()) return;
    const ConditionMend& mend = found->second;
    if (mend.polarity) condition.SetPolarity(*mend.polarity);
    if (mend.precursors) condition.SetPrecursorValues(*mend.precursors);
    if (mend.spectrumNumber) condition.SetSpectrumNumber(*mend.spectrumNumber);
    if (mend.calibration && condition.GetCalibrationBlock())
        condition.GetCalibrationBlock()->blob = *mend.calibration;
}

void CAnalysisReadImpl::GetExtensionObject(std::shared_ptr<void>& /*object*/) const {}

void CAnalysisReadImpl::GetFormatVersion(int32_t& version) const { version = 1; }

bool CAnalysisReadImpl::ReservedOperation12() const { return false; }

bool CAnalysisReadImpl::RefreshSpectrumCount() const { return false; }

bool CAnalysisReadImpl::ReservedOperation14() const { return false; }

void CAnalysisReadImpl::GetNumberOfSegments(int32_t& count) {
    Translated(m_path, [&] {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        count = static_cast<int32_t>(m_segmentOffsets.size());
    });
}

void CAnalysisReadImpl::GetSegment(int32_t& segmentNumber,
                                   std::shared_ptr<const READ::ISegmentCondition>& segment, uint32_t index) {
    Translated(m_path, [&] {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        CheckIndex(index, m_segmentOffsets.size(), "CAnalysisReadImpl::GetSegment");
        const uint64_t offset = m_segmentOffsets[index];
        const auto unreadable = [&](const std::string& why) {
            // The analysis's segment parameters are read for every spectrum: said in words, with
            // where the offset came from.
            COMRAContentException e(OmraError::ReadingIncomplete, __FILE__, __LINE__,
                                    "segment condition " + qorv::sys::formatInteger(std::size_t{index} + 1) +
                                        " at " + qorv::sys::formatHex(offset) + ", as the " +
                                        (m_indexState == 0 ? "index" : "spectrum table") +
                                        " lists it: " + why + "; the segment's parameters cannot be read");
            e.AddFilePath(m_path);
            throw e;
        };
        const uint64_t length = m_file.GetFileLength();
        if (offset >= length)
            unreadable("the offset lies past the end of " + AnalysisFileName() + " at " +
                       qorv::sys::formatHex(length));
        m_file.Seek(offset);
        if (!m_metaInfo) {
            segment.reset();
            return;
        }
        auto record = std::make_shared<CSegmentConditionImpl>(m_metaInfo->GetSortedDefinitionTypes());
        try {
            record->Load(m_file);
        } catch (const COMRAContentException& e) {
            unreadable(DescribePartFailure(e, RT_SEGMENT_CONDITION, "segment condition", offset));
        }
        segmentNumber = ZeroBased(record->GetSegmentNumber());
        segment = std::move(record);
    });
}

void CAnalysisReadImpl::GetNumberOfSpectra(int32_t& count) {
    Translated(m_path, [&] {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // The quick information of a finished analysis may end the list of spectra where its
        // rows end: it is read first, so the count is the same whatever was asked before.
        if (!m_beingAcquired) ReadQuickInfo();
        count = static_cast<int32_t>(m_spectra.size());
    });
}

void CAnalysisReadImpl::HasScanSpectrum(bool& has, uint32_t index) {
    Translated(m_path, [&] {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        CheckIndex(index, m_spectra.size(), "CAnalysisReadImpl::HasScanSpectrum");
        has = m_spectra[index].scan != 0;
    });
}

void CAnalysisReadImpl::HasLineSpectrum(bool& has, uint32_t index) {
    Translated(m_path, [&] {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        CheckIndex(index, m_spectra.size(), "CAnalysisReadImpl::HasLineSpectrum");
        has = m_spectra[index].line != 0;
    });
}

void CAnalysisReadImpl::HasSpectrumExtension(bool& has, uint32_t index) {
    Translated(m_path, [&] {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        CheckIndex(index, m_spectra.size(), "CAnalysisReadImpl::HasSpectrumExtension");
        has = m_spectra[index].extension != 0;
    });
}

void CAnalysisReadImpl::GetSpectrum(READ::SpectrumConditionPtr& condition, int32_t& spectrumNumber,
                                    READ::LineSpectrumPtr& line, int32_t& lineNumber, int32_t& segmentNumber,
                                    uint32_t index) {
    Translated(m_path, [&] {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        condition = RequireCondition(spectrumNumber, segmentNumber, index);
        uint32_t lineSpectrum = 0;
        ReadLineSpectrum(line, lineNumber, lineSpectrum, condition, index);
        if (line) CheckIdentifier(condition, spectrumNumber, lineSpectrum);
    });
}

void CAnalysisReadImpl::GetSpectrum(READ::SpectrumConditionPtr& condition, int32_t& spectrumNumber,
                                    READ::ScanSpectrumPtr& scan, int32_t& scanNumber, int32_t& segmentNumber,
                                    uint32_t index) {
    Translated(m_path, [&] {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        condition = RequireCondition(spectrumNumber, segmentNumber, index);
        uint32_t scanSpectrum = 0;
        ReadScanSpectrum(scan, scanNumber, scanSpectrum, condition, index);
        if (scan) CheckIdentifier(condition, spectrumNumber, scanSpectrum);
    });
}

void CAnalysisReadImpl::GetSpectrum(READ::SpectrumConditionPtr& condition, int32_t& spectrumNumber,
                                    READ::LineSpectrumPtr& line, int32_t& lineNumber,
                                    READ::ScanSpectrumPtr& scan, int32_t& scanNumber, int32_t& segmentNumber,
                                    uint32_t index) {
    Translated(m_path, [&] {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        condition = RequireCondition(spectrumNumber, segmentNumber, index);
        uint32_t lineSpectrum = 0, scanSpectrum = 0;
        ReadLineSpectrum(line, lineNumber, lineSpectrum, condition, index);
        ReadScanSpectrum(scan, scanNumber, scanSpectrum, condition, index);
        if (line) CheckIdentifier(condition, spectrumNumber, lineSpectrum);
        if (scan) CheckIdentifier(condition, spectrumNumber, scanSpectrum);
    });
}

void CAnalysisReadImpl::GetSpectrum(READ::ExtensionPtr& extension, int32_t& extensionNumber, uint32_t index) {
    Translated(m_path, [&] {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        CheckIndex(index, m_spectra.size(), "CAnalysisReadImpl::GetSpectrum");
        uint32_t stored = 0;
        ReadExtension(extension, extensionNumber, stored, index);
    });
}

void CAnalysisReadImpl::GetSpectrum(READ::ScanSpectrumPtr& scan, int32_t& scanNumber, uint32_t index) {
    Translated(m_path, [&] {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        int32_t spectrumNumber = 0, segmentNumber = 0;
        const READ::SpectrumConditionPtr condition = RequireCondition(spectrumNumber, segmentNumber, index);
        uint32_t scanSpectrum = 0;
        ReadScanSpectrum(scan, scanNumber, scanSpectrum, condition, index);
        if (scan) CheckIdentifier(condition, spectrumNumber, scanSpectrum);
    });
}

void CAnalysisReadImpl::GetSpectrum(READ::LineSpectrumPtr& line, int32_t& lineNumber, uint32_t index) {
    Translated(m_path, [&] {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        int32_t spectrumNumber = 0, segmentNumber = 0;
        const READ::SpectrumConditionPtr condition = RequireCondition(spectrumNumber, segmentNumber, index);
        uint32_t lineSpectrum = 0;
        ReadLineSpectrum(line, lineNumber, lineSpectrum, condition, index);
        if (line) CheckIdentifier(condition, spectrumNumber, lineSpectrum);
    });
}

void CAnalysisReadImpl::GetSpectrum(READ::SpectrumConditionPtr& condition, int32_t& spectrumNumber,
                                    int32_t& segmentNumber, uint32_t index) {
    Translated(m_path, [&] {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        ReadSpectrumCondition(condition, spectrumNumber, segmentNumber, index,
                              "CAnalysisReadImpl::GetSpectrum");
    });
}

void CAnalysisReadImpl::GetSpectrum(READ::SpectrumConditionPtr& condition, int32_t& spectrumNumber,
                                    READ::LineSpectrumPtr& line, int32_t& lineNumber, int32_t& segmentNumber,
                                    READ::ExtensionPtr& extension, int32_t& extensionNumber, uint32_t index) {
    Translated(m_path, [&] {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        condition = RequireCondition(spectrumNumber, segmentNumber, index);
        uint32_t lineSpectrum = 0, extensionSpectrum = 0;
        ReadLineSpectrum(line, lineNumber, lineSpectrum, condition, index);
        ReadExtension(extension, extensionNumber, extensionSpectrum, index);
        if (line) CheckIdentifier(condition, spectrumNumber, lineSpectrum);
        if (m_spectra[index].extension != 0 && extension)
            CheckIdentifier(condition, spectrumNumber, extensionSpectrum);
    });
}

void CAnalysisReadImpl::GetSpectrum(READ::SpectrumConditionPtr& condition, int32_t& spectrumNumber,
                                    READ::ScanSpectrumPtr& scan, int32_t& scanNumber, int32_t& segmentNumber,
                                    READ::ExtensionPtr& extension, int32_t& extensionNumber, uint32_t index) {
    Translated(m_path, [&] {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        condition = RequireCondition(spectrumNumber, segmentNumber, index);
        uint32_t scanSpectrum = 0, extensionSpectrum = 0;
        ReadScanSpectrum(scan, scanNumber, scanSpectrum, condition, index);
        ReadExtension(extension, extensionNumber, extensionSpectrum, index);
        if (scan) CheckIdentifier(condition, spectrumNumber, scanSpectrum);
        if (m_spectra[index].extension != 0 && extension)
            CheckIdentifier(condition, spectrumNumber, extensionSpectrum);
    });
}

void CAnalysisReadImpl::GetSpectrum(READ::SpectrumConditionPtr& condition, int32_t& spectrumNumber,
                                    READ::LineSpectrumPtr& line, int32_t& lineNumber,
                                    READ::ScanSpectrumPtr& scan, int32_t& scanNumber, int32_t& segmentNumber,
                                    READ::ExtensionPtr& extension, int32_t& extensionNumber, uint32_t index) {
    Translated(m_path, [&] {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        condition = RequireCondition(spectrumNumber, segmentNumber, index);
        uint32_t lineSpectrum = 0, scanSpectrum = 0, extensionSpectrum = 0;
        ReadLineSpectrum(line, lineNumber, lineSpectrum, condition, index);
        ReadScanSpectrum(scan, scanNumber, scanSpectrum, condition, index);
        ReadExtension(extension, extensionNumber, extensionSpectrum, index);
        if (line) CheckIdentifier(condition, spectrumNumber, lineSpectrum);
        if (scan) CheckIdentifier(condition, spectrumNumber, scanSpectrum);
        if (m_spectra[index].extension != 0 && extension)
            CheckIdentifier(condition, spectrumNumber, extensionSpectrum);
    });
}

// ---- reading the parts of a spectrum ----------------------------------------------------------

void CAnalysisReadImpl::CheckIndex(uint32_t index, uint64_t count, const char* context) const {
    if (index >= count)
        throw COMRAInvalidIndexException(OmraError::InvalidIndex, __FILE__, __LINE__, context);
}

void CAnalysisReadImpl::ReadSpectrumCondition(READ::SpectrumConditionPtr& condition, int32_t& spectrumNumber,
                                              int32_t& segmentNumber, uint32_t index, const char* context) {
    CheckIndex(index, m_spectra.size(), context);
    const uint64_t offset = m_spectra[index].condition;
    if (offset == 0) {
        condition.reset();
        spectrumNumber = 0;
        segmentNumber = 0;
        ThrowContent(OmraError::MissingContent, "missing spectrum condition", __LINE__);
    }
    if (!m_metaInfo) {
        m_file.Seek(offset);
        condition.reset();
        return;
    }
    const auto lost = [&] {
        condition.reset();
        spectrumNumber = 0;
        segmentNumber = 0;
    };
    // A lost spectrum's data are lost whichever kind is exported: a request for its parameters
    // counts them so, as a request for its data does.
    if (SpectrumLost(index, SpectrumDataKind::Line) && SpectrumLost(index, SpectrumDataKind::Profile))
        return lost();
    if (!m_lastCondition || m_lastConditionOffset != offset) {
        auto record =
            std::make_shared<CSpectrumConditionImpl>(m_metaInfo->GetSortedDefinitionTypes(), m_timeStampBase);
        // Named only in a message: built for the damage it tells, not for every condition read.
        const auto place = [index, offset] {
            return "spectrum condition of spectrum " + qorv::sys::formatInteger(std::size_t{index} + 1) +
                   " at " + qorv::sys::formatHex(offset) + ": ";
        };
        const uint64_t next = NextListedRecord(index, offset);
        std::string mended;
        try {
            record->Load(m_records, offset);
            // A size that ends elsewhere than at the next record listed, or a region whose walk is
            // cut, where the sub-records run from behind the head on to that record: the size or
            // the region offset is the damaged word.
            if (next != 0 && (offset + record->GetDeclaredSize() != next || record->GetRegionCutAt() != 0)) {
                const std::vector<uint8_t> bytes = ConditionBySubRecords(offset, next, mended);
                if (!bytes.empty()) record->Load(bytes, offset);
            }
        } catch (const COMRAContentException& e) {
            const std::vector<uint8_t> bytes =
                next != 0 ? ConditionBySubRecords(offset, next, mended) : std::vector<uint8_t>();
            bool read = false;
            if (!bytes.empty()) {
                try {
                    record->Load(bytes, offset);
                    read = true;
                } catch (const COMRAContentException&) {
                }
            }
            if (!read) {
                // The condition defines the spectrum: without it the spectrum is lost, not the analysis.
                LoseSpectrum(index,
                             place() +
                                 DescribePartFailure(e, RT_SPECTRUM_CONDITION, "spectrum condition", offset) +
                                 "; the spectrum is lost");
                return lost();
            }
        }
        if (!mended.empty()) ReportRecordDamage({{"spectrum condition", offset, mended}}, index + 1);
        KvfRecordDamageList damage = record->GetDamage();
        WeighConditionWords(*record, index, damage);
        ApplyConditionMends(*record, index);
        ReportRecordDamage(damage, index + 1);
        if (record->GetRegionCutAt() != 0 &&
            (!record->GetCalibrationBlock() || !record->GetMSMSParameterBlock())) {
            // What was not read may hold what the spectrum cannot be written without: its
            // calibration (its m/z values) or its precursor list (its MS level).
            LoseSpectrum(index,
                         place() + "its sub-records from " + qorv::sys::formatHex(record->GetRegionCutAt()) +
                             " on, which are not read, may hold its " +
                             (record->GetCalibrationBlock() ? "precursor list, and with it its MS level"
                                                            : "calibration block") +
                             "; the spectrum is lost");
            return lost();
        }
        if (const auto& definitions = m_metaInfo->GetDefinitionTable().GetBlock()) {
            KvfRecordDamageList mismatches;
            FindDefinitionMismatches(*definitions, *record, index + 1, m_toldDefinitionMismatches,
                                     mismatches);
            ReportRecordDamage(mismatches, 0);
        }
        m_lastCondition = std::move(record);
        m_lastConditionOffset = offset;
    }
    if (m_quickInfoChecked || m_quickInfo) CheckCopies(*m_lastCondition, index);
    spectrumNumber = ZeroBased(m_lastCondition->GetSpectrumNumber());
    segmentNumber = ZeroBased(m_lastCondition->GetSegmentNumber());
    condition = m_lastCondition;
}

READ::SpectrumConditionPtr CAnalysisReadImpl::RequireCondition(int32_t& spectrumNumber,
                                                               int32_t& segmentNumber, uint32_t index) {
    READ::SpectrumConditionPtr condition;
    ReadSpectrumCondition(condition, spectrumNumber, segmentNumber, index,
                          "CAnalysisReadImpl::GetSpectrumCondition");
    // A spectrum lost to damage of its condition was told already, with what it costs.
    if (!condition && m_lostSpectra.count(index) == 0)
        LogException(COMRAContentException(OmraError::SpectrumConditionUnavailable, __FILE__, __LINE__,
                                           "missing spectrum condition"),
                     kLogWarning);
    return condition;
}

void CAnalysisReadImpl::ReadLineSpectrum(READ::LineSpectrumPtr& line, int32_t& lineNumber,
                                         uint32_t& storedSpectrum,
                                         const READ::SpectrumConditionPtr& condition, uint32_t index) {
    const uint64_t offset = m_spectra[index].line;
    if (Withheld(SpectrumDataKind::Line, index)) {
        line.reset();
        lineNumber = 0;
        return;
    }
    if (offset == 0) {
        line.reset();
        lineNumber = 0;
        std::string message = "no KVF line spectrum with index: ";
        qorv::sys::appendInteger(message, index);
        LogException(COMRAContentException(OmraError::MissingSpectrumPart, __FILE__, __LINE__, message),
                     kLogWarning);
        return;
    }
    bool lost = false;
    if (SpectrumLost(index, SpectrumDataKind::Line)) lost = true;
    auto calibration = lost ? nullptr : CalibrationFor(condition, index, SpectrumDataKind::Line, lost);
    if (lost) {
        line.reset();
        lineNumber = 0;
        return;
    }
    auto record = std::make_shared<CLineSpectrumImpl>(std::move(calibration));
    const auto leftOut = [&](const std::string& text) {
        LosePart(index, SpectrumDataKind::Line, "line record", offset,
                 text + "; the line record is left out");
        line.reset();
        lineNumber = 0;
    };
    try {
        record->Load(m_records, offset);
    } catch (const COMRAContentException& e) {
        return leftOut(DescribePartFailure(e, RT_LINE_DATA, "line record", offset));
    }
    ReportRecordDamage(record->GetDamage(), index + 1);
    // A layout code of none of the three layouts leaves the types of its columns unknown.
    if (!record->IsLeftOut() && record->GetLineType() == -1) {
        return leftOut("its layout code " + qorv::sys::formatInteger(record->GetHeader().layoutCode) +
                       " names none of the layouts 1, 2 and 3, so the types of its columns are not known");
    }
    if (const uint32_t own = OwnSpectrumNumber(condition);
        !record->IsLeftOut() && own != 0 && record->GetHeader().spectrumNumber != own) {
        return leftOut("its spectrum number " + qorv::sys::formatInteger(record->GetHeader().spectrumNumber) +
                       " is not its spectrum condition's " + qorv::sys::formatInteger(own));
    }
    if (record->IsLeftOut()) {
        // Its columns are not its own: the spectrum's line data are lost, and counted so.
        ReportSpectrumDataLost(SpectrumDataKind::Line, AnalysisFileName() + ": line record of spectrum " +
                                                           qorv::sys::formatInteger(std::size_t{index} + 1) +
                                                           " at " + qorv::sys::formatHex(offset));
        line.reset();
        lineNumber = 0;
        return;
    }
    // Its values are weighed on every reading while they are in doubt, as the mends live in the
    // record read; once where they are not.
    if (m_lineValuesSound.size() <= index)
        m_lineValuesSound.resize(std::max<std::size_t>(m_spectra.size(), index + 1));
    const auto take = [&] {
        storedSpectrum = record->GetHeader().spectrumNumber;
        lineNumber = ZeroBased(record->GetHeader().lineSpectrumNumber);
        line = std::move(record);
    };
    if (m_lineValuesSound[index]) return take();
    // The position range the quick information keeps beside the record's own. The intensity
    // summaries are no check on the intensities: a writer may set them to what it will.
    std::pair<float, float> copyRange(-1.0f, -1.0f);
    if (const auto* quickInfo = dynamic_cast<const CQuickInfoCollectionImpl*>(m_quickInfo.get());
        quickInfo != nullptr && index < quickInfo->GetEntryCount()) {
        copyRange = quickInfo->GetPositionRange(index);
    }
    const std::size_t damageBefore = record->GetDamage().size();
    // A detected peak lies where the spectrum has an m/z. Where the calibration gives one an m/z
    // of 0 or below, a position outside the range the record keeps is the damaged word; one
    // within it contradicts the calibration, and nothing else in the file gives the peaks their
    // m/z. Each peak settled is read at a position with an m/z or not read at all (the record's
    // size bounds the tries: it holds fewer peaks than bytes).
    double mz = 0.0;
    int64_t peak = record->MassesInDoubt() ? record->HoldMasses(mz) : -1;
    for (std::size_t tries = record->GetHeader().size; peak >= 0 && tries != 0; --tries) {
        if (!record->SettleStrayPosition(peak, copyRange.first, copyRange.second)) break;
        peak = record->HoldMasses(mz);
    }
    ReportRecordDamage(record->GetDamage(), index + 1);
    if (peak >= 0) {
        const auto* own = dynamic_cast<const CSpectrumConditionImpl*>(condition.get());
        const bool block = own != nullptr && own->GetCalibrationBlock();
        const uint64_t at = block ? own->GetCalibrationBlockOffset() : m_spectra[index].condition;
        std::vector<double> positions;
        record->GetPositions(positions);
        const std::string where =
            (block ? "its " + qorv::sys::formatInteger(own->GetCalibrationBlock()->blob.size()) +
                         " calibration bytes give"
                   : std::string("its calibration gives")) +
            " the line peak at position " +
            qorv::sys::formatShortest(positions.at(static_cast<std::size_t>(peak))) + " (peak " +
            qorv::sys::formatInteger(static_cast<uint64_t>(peak) + 1) + " of " +
            qorv::sys::formatInteger(positions.size()) + ") the m/z " + qorv::sys::formatShortest(mz) +
            ", which no m/z can be, and nothing else in " + AnalysisFileName() +
            " gives the peaks theirs; the spectrum's m/z values cannot be computed and its line data are "
            "lost";
        const char* kind = block ? "calibration block" : "spectrum condition";
        ReportRecordDamage({{kind, at, where}}, index + 1);
        ReportSpectrumDataLost(SpectrumDataKind::Line, AnalysisFileName() + ": " + kind + " of spectrum " +
                                                           qorv::sys::formatInteger(std::size_t{index} + 1) +
                                                           " at " + qorv::sys::formatHex(at));
        line.reset();
        lineNumber = 0;
        return;
    }
    m_lineValuesSound[index] = record->GetDamage().size() == damageBefore;
    take();
}

void CAnalysisReadImpl::ReadScanSpectrum(READ::ScanSpectrumPtr& scan, int32_t& scanNumber,
                                         uint32_t& storedSpectrum,
                                         const READ::SpectrumConditionPtr& condition, uint32_t index) {
    const uint64_t offset = m_spectra[index].scan;
    if (Withheld(SpectrumDataKind::Profile, index)) {
        scan.reset();
        scanNumber = 0;
        return;
    }
    if (offset == 0) {
        scan.reset();
        scanNumber = 0;
        std::string message = "no KVF scan spectrum with index: ";
        qorv::sys::appendInteger(message, index);
        LogException(COMRAContentException(OmraError::MissingSpectrumPart, __FILE__, __LINE__, message),
                     kLogWarning);
        return;
    }
    bool lost = false;
    if (SpectrumLost(index, SpectrumDataKind::Profile)) lost = true;
    auto calibration = lost ? nullptr : CalibrationFor(condition, index, SpectrumDataKind::Profile, lost);
    if (lost) {
        scan.reset();
        scanNumber = 0;
        return;
    }
    auto record = std::make_shared<CScanSpectrumImpl>(std::move(calibration));
    const auto leftOut = [&](const std::string& text) {
        LosePart(index, SpectrumDataKind::Profile, "profile record", offset,
                 text + "; the profile record is left out");
        scan.reset();
        scanNumber = 0;
    };
    try {
        record->Load(m_records, offset, m_scanCompressor.get());
    } catch (const COMRAContentException& e) {
        return leftOut(DescribePartFailure(e, RT_SCAN_DATA, "profile record", offset));
    }
    ReportRecordDamage(record->GetDamage(), index + 1);
    if (record->IsLeftOut()) {
        // No point of it can be told for its own: the spectrum's profile data are lost, and
        // counted so.
        ReportSpectrumDataLost(SpectrumDataKind::Profile,
                               AnalysisFileName() + ": profile record of spectrum " +
                                   qorv::sys::formatInteger(std::size_t{index} + 1) + " at " +
                                   qorv::sys::formatHex(offset));
        scan.reset();
        scanNumber = 0;
        return;
    }
    if (const uint32_t own = OwnSpectrumNumber(condition);
        own != 0 && record->GetFixedPart().spectrumNumber != own) {
        return leftOut("its spectrum number " +
                       qorv::sys::formatInteger(record->GetFixedPart().spectrumNumber) +
                       " is not its spectrum condition's " + qorv::sys::formatInteger(own));
    }
    storedSpectrum = record->GetFixedPart().spectrumNumber;
    scanNumber = ZeroBased(record->GetFixedPart().scanNumber);
    scan = std::move(record);
}

void CAnalysisReadImpl::ReadExtension(READ::ExtensionPtr& extension, int32_t& extensionNumber,
                                      uint32_t& storedSpectrum, uint32_t index) {
    const uint64_t offset = m_spectra[index].extension;
    if (offset == 0) return;
    auto record = std::make_shared<CExtensionDataImpl>();
    // The extension gives values of its spectrum only: one that cannot be read costs them.
    const auto leftOut = [&](const std::string& why) {
        ReportRecordDamage(
            {{"spectrum extension", offset, why + "; it is left out: the values it holds are not written"}},
            std::size_t{index} + 1);
        extension.reset();
        extensionNumber = 0;
    };
    const uint64_t length = m_file.GetFileLength();
    if (offset >= length)
        return leftOut("the offset lies past the end of " + AnalysisFileName() + " at " +
                       qorv::sys::formatHex(length));
    try {
        m_file.Seek(offset);
        record->Load(m_file);
    } catch (const COMRAContentException& e) {
        return leftOut(DescribePartFailure(e, RT_EXTENSION, "spectrum extension", offset));
    }
    storedSpectrum = record->GetFixedPart().spectrumNumber;
    extensionNumber = ZeroBased(record->GetFixedPart().extensionNumber);
    extension = std::move(record);
}

bool CAnalysisReadImpl::Withheld(SpectrumDataKind kind, uint32_t index) const {
    if (m_withheld.count(index) == 0) return false;
    ReportSpectrumDataLost(kind, AnalysisFileName() + ": the condition values of spectrum " +
                                     qorv::sys::formatInteger(std::size_t{index} + 1));
    return true;
}

std::string CAnalysisReadImpl::AnalysisFileName() const {
    std::string analysis = m_path;
    std::string name;
    std::string folder;
    SplitPath(analysis, name, folder);
    return name.empty() ? std::string(kAnalysisFileName) : name;
}

void CAnalysisReadImpl::LoseSpectrum(uint32_t index, const std::string& text) {
    const std::string told = AnalysisFileName() + ": " + text;
    if (m_toldRecordDamage.insert(told).second) ReportDamage(told);
    m_lostSpectra.emplace(index, AnalysisFileName() + ": spectrum condition of spectrum " +
                                     qorv::sys::formatInteger(std::size_t{index} + 1) + " at " +
                                     qorv::sys::formatHex(m_spectra[index].condition));
    SpectrumLost(index, SpectrumDataKind::Line);
    SpectrumLost(index, SpectrumDataKind::Profile);
}

bool CAnalysisReadImpl::SpectrumLost(uint32_t index, SpectrumDataKind kind) const {
    const auto found = m_lostSpectra.find(index);
    if (found == m_lostSpectra.end()) return false;
    ReportSpectrumDataLost(kind, found->second);
    return true;
}

void CAnalysisReadImpl::LosePart(uint32_t index, SpectrumDataKind kind, const char* record, uint64_t offset,
                                 const std::string& text) {
    ReportRecordDamage({{record, offset, text}}, std::size_t{index} + 1);
    ReportSpectrumDataLost(kind, AnalysisFileName() + ": " + record + " of spectrum " +
                                     qorv::sys::formatInteger(std::size_t{index} + 1) + " at " +
                                     qorv::sys::formatHex(offset));
}

std::string CAnalysisReadImpl::DescribePartFailure(const COMRABaseException& e, uint16_t type,
                                                   const char* name, uint64_t offset) {
    // The record head's check names numbers only: said here as the type word the record has.
    if (e.GetErrorCode() == OmraError::WrongResourceType && e.GetRecordKind().empty()) {
        KvfRecordHead head{};
        try {
            m_records.ReadAt(offset, &head, sizeof head);
        } catch (const COMRABaseException&) {
            return DescribeReadFailure(e);
        }
        if (head.type != type || head.tag != kKvfTag) {
            char text[96];
            std::snprintf(text, sizeof text, "its type word 0x%04x%04x is not a %s's 0x%04x%04x",
                          static_cast<unsigned>(head.tag), static_cast<unsigned>(head.type), name,
                          static_cast<unsigned>(kKvfTag), static_cast<unsigned>(type));
            return text;
        }
    }
    return DescribeReadFailure(e);
}

uint32_t CAnalysisReadImpl::OwnSpectrumNumber(const READ::SpectrumConditionPtr& condition) {
    const auto* own = dynamic_cast<const CSpectrumConditionImpl*>(condition.get());
    return own != nullptr ? own->GetSpectrumNumber() : 0;
}

void CAnalysisReadImpl::ReportRecordDamage(const KvfRecordDamageList& damage, std::size_t spectrum) {
    if (damage.empty()) return;
    const std::string name = AnalysisFileName();
    for (const KvfRecordDamage& d : damage) {
        std::string text = name + ": " + d.record;
        if (spectrum != 0) text += " of spectrum " + qorv::sys::formatInteger(spectrum);
        text += " at " + qorv::sys::formatHex(d.offset) + ": " + d.text;
        // A record is read again for each part of its spectrum and on each pass: told once.
        if (m_toldRecordDamage.insert(text).second) ReportDamage(text);
    }
}

void CAnalysisReadImpl::CheckIdentifier(const READ::SpectrumConditionPtr& condition, int32_t spectrumNumber,
                                        uint32_t partSpectrum) {
    // Without a condition there is nothing to compare with; spectrumNumber is its stored number - 1.
    if (!condition) return;
    if (partSpectrum != static_cast<uint32_t>(spectrumNumber) + 1u)
        ThrowContent(OmraError::IdentifierMismatch, "identifier mismatch", __LINE__);
}

qorv::calibration::ICalibrationTransformatorPtr CAnalysisReadImpl::CalibrationFor(
    const READ::SpectrumConditionPtr& condition, uint32_t index, SpectrumDataKind kind, bool& lost) {
    lost = false;
    if (!condition) return nullptr;
    const auto* own = dynamic_cast<const CSpectrumConditionImpl*>(condition.get());
    // Without calibration bytes the condition raises its own calibration error, unless its damage
    // left the calibration block out: then this spectrum's data are lost, told with the damage.
    if (own != nullptr && !own->GetCalibrationBlock() && !own->GetDamage().empty()) {
        const char* part = kind == SpectrumDataKind::Line ? "line" : "profile";
        ReportRecordDamage({{"spectrum condition", m_spectra[index].condition,
                             std::string("no calibration block is read from it: the spectrum's m/z values "
                                         "cannot be computed and its ") +
                                 part + " data are lost"}},
                           index + 1);
        ReportSpectrumDataLost(kind, AnalysisFileName() + ": spectrum condition of spectrum " +
                                         qorv::sys::formatInteger(std::size_t{index} + 1));
        lost = true;
        return nullptr;
    }
    if (own == nullptr || !own->GetCalibrationBlock()) return condition->GetCalibrationTransformator();
    const std::vector<uint8_t>& blob = own->GetCalibrationBlock()->blob;
    if (!m_calibrationPrototype || blob != m_calibrationBlob) {
        qorv::calibration::ICalibrationTransformatorPtr made;
        try {
            made = condition->GetCalibrationTransformator();
        } catch (const COMRABaseException&) {
            throw;
        } catch (const std::exception&) {
            // Bytes the calibration reader cannot take apart: no calibration, as below.
        }
        if (!made) {
            // Without a transformator no m/z value can be computed: the part would be written
            // without its peaks.
            const char* part = kind == SpectrumDataKind::Line ? "line" : "profile";
            KvfRecordDamageList damage{
                {"calibration block", own->GetCalibrationBlockOffset(),
                 "its " + qorv::sys::formatInteger(blob.size()) +
                     " calibration bytes hold no calibration that can be read; the spectrum's m/z values "
                     "cannot be computed and its " +
                     part + " data are lost"}};
            ReportRecordDamage(damage, index + 1);
            ReportSpectrumDataLost(kind, AnalysisFileName() + ": calibration block of spectrum " +
                                             qorv::sys::formatInteger(std::size_t{index} + 1) + " at " +
                                             qorv::sys::formatHex(own->GetCalibrationBlockOffset()));
            lost = true;
            return nullptr;
        }
        m_calibrationPrototype = std::move(made);
        m_calibrationBlob = blob;
    }
    return qorv::calibration::CloneShared(m_calibrationPrototype);
}

std::vector<SpectrumOffsets> CAnalysisReadImpl::GetSpectrumOffsets() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_spectra;
}

std::vector<uint64_t> CAnalysisReadImpl::GetSegmentOffsets() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_segmentOffsets;
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
