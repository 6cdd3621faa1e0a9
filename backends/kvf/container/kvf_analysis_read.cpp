// CAnalysisReadImpl: the open of analysis.kvf (its directory, library header and compressor
// list), the meta information with calib.bin, and the read interface's operations. The rest of
// the reader: the index (kvf_analysis_read_index.cpp), analysis.kvf's own spectrum table and
// quick-information list (_tables), the quick information (_quick_info), the times (_times), the
// spectrum conditions and their copies (_conditions) and the data records of a spectrum (_spectra).
#include "backends/kvf/container/kvf_analysis_read.h"

#include <algorithm>
#include <boost/numeric/conversion/converter_policies.hpp>
#include <cctype>
#include <cstring>
#include <exception>
#include <fstream>
#include <utility>

#include "backends/kvf/container/kvf_analysis_condition.h"
#include "backends/kvf/container/kvf_analysis_meta_info.h"
#include "backends/kvf/container/kvf_analysis_read_helpers.h"
#include "backends/kvf/container/kvf_block_io.h"
#include "backends/kvf/container/kvf_file_helper.h"
#include "backends/kvf/container/kvf_instrument_info.h"
#include "backends/kvf/container/kvf_platform_hooks.h"
#include "backends/kvf/container/kvf_segment_condition.h"
#include "foundation/gvl/src/generic/file_binary.h"
#include "foundation/gvl/src/generic/gvl_exception.h"
#include "foundation/gvl/src/generic/magic_number.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omrahelper/path_helper.h"
#include "platform/files/file_io.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

constexpr int kAcquisitionPolls = 20;
constexpr uint32_t kAcquisitionPollMs = 200;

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
    // A copy of an analysis whose writer has not finished it, or has not closed its side files
    // yet: a side file without its file-end record ends where the writer has got to.
    m_unfinished =
        !m_beingAcquired && m_directory.quickInfoOffset == 0 && m_directory.spectrumTableOffset == 0;
    if (!m_beingAcquired) m_index.TakeWriterTailAsEnd(true);

    // 8. and 9. An index of another container tells nothing about this one's records.
    if (m_indexState == 0 && m_index.GetGuid() != m_analysisGuid) {
        m_indexState = OmraError::IndexGuidMismatch;
        m_indexHeaderDamage = "library header frame at " + qorv::sys::formatHex(kSideFileHeaderFrameLength) +
                              ": container GUID " + m_index.GetGuid().ToString() + " instead of " +
                              kAnalysisFileName + "'s " + m_analysisGuid.ToString();
    }
    if (m_indexState == 0 || ReopenIndexPastHeaderDamage())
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

void CAnalysisReadImpl::CheckIndex(uint32_t index, uint64_t count, const char* context) const {
    if (index >= count)
        throw COMRAInvalidIndexException(OmraError::InvalidIndex, __FILE__, __LINE__, context);
}

std::string CAnalysisReadImpl::AnalysisFileName() const {
    std::string analysis = m_path;
    std::string name;
    std::string folder;
    SplitPath(analysis, name, folder);
    return name.empty() ? std::string(kAnalysisFileName) : name;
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
