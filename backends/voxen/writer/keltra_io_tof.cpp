/*
 * Writes one spectrum in stages that hand their state on through m_domain and a few flags.
 * setLocation makes the folders and begins the data files, the write calls encode intensities into
 * them and keep count, limits and exponent, and storeParD turns those into parameters, saves them
 * and commits the data. m_locationReady, m_rawWritten, m_processedWritten and m_dataFailed tell a
 * later stage how the earlier ones ended, so a write without a location reaches no file.
 * SaveNoting and CreateFolders note what was newly made, and MarkFailed works from those notes.
 */
#include "backends/voxen/writer/keltra_io_tof.h"

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <exception>
#include <iostream>

#include "backends/voxen/writer/keltra_parameter_table.h"
#include "foundation/gvl/src/generic/record_writer.h"
#include "omra/src/omrahelper/folder_helper.h"
#include "omra/src/omrahelper/path_helper.h"
#include "platform/paths/path_separators.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

namespace {

using lumivane::platform::FileError;
using lumivane::platform::IsPathSeparator;
using lumivane::platform::kPathSeparator;
using lumivane::platform::ReplacingFile;

constexpr char kRawFileName[] = "fid";
constexpr char kSerialFileName[] = "ser";
constexpr char kProcessedFileName[] = "1r";
constexpr char kSptypeFileName[] = "sptype";
constexpr char kAcquFileName[] = "acqu";
constexpr char kProcFileName[] = "proc";
constexpr char kPdataFolderName[] = "pdata";
constexpr char kGroupAcqu[] = "$ACQU";
constexpr char kGroupProc[] = "$PROC";

constexpr char kSpectrumTypePsd[] = "psd";
constexpr char kSpectrumTypeTof[] = "tof";

// The limits the largest magnitude of processed data is scaled into: 2^29 to 1.4 * 2^30.
constexpr double kScaledMagnitudeLow = 536870912.0;
// Fits a signed 32-bit integer (at most 2147483647). It is also more than twice the low limit, so
// halving a larger value gives at least 751619277 and cannot fall below the range, and doubling a
// smaller one cannot overshoot it.
constexpr double kScaledMagnitudeHigh = 1503238554.0;
// Data that is all zeros scales from this magnitude (exponent -49).
constexpr double kSmallestMagnitude = 1e-6;

/// One path component that must not leave or name its folder: empty, ".", ".." or one with a
/// separator.
bool IsPlainComponent(const std::string& text) {
    if (text.empty() || text == "." || text == "..") return false;
    for (const char c : text) {
        if (IsPathSeparator(c)) return false;
    }
    return true;
}

/// True when a component of `path` (either separator) is "..".
bool HasParentComponent(const std::string& path) {
    // Compares whole components: "a/../b" and "a/.." match, "a..b" does not. After the last
    // component start becomes size + 1, which ends the loop.
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !IsPathSeparator(path[end])) ++end;
        if (end - start == 2 && path.compare(start, 2, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

/// The parts joined by '/', every '\' turned into '/' and runs of separators collapsed.
std::string JoinFolder(const std::vector<std::string>& parts) {
    std::string joined;
    for (const std::string& part : parts) {
        // Nothing is put before the first non-empty part, so an empty base leaves a relative path
        // instead of one that starts at the root.
        if (!joined.empty()) joined += kPathSeparator;
        joined += part;
    }
    std::string out;
    out.reserve(joined.size());
    for (const char c : joined) {
        const char native = IsPathSeparator(c) ? kPathSeparator : c;
        // Looks at the last character already written, so mixed runs collapse too: "C:\data\" and
        // "run" are joined to "C:\data\/run" and come out as "C:/data/run".
        if (native == kPathSeparator && !out.empty() && out.back() == kPathSeparator) continue;
        out += native;
    }
    return out;
}

std::string Child(const std::string& folder, const char* name) { return folder + kPathSeparator + name; }

/// `values` as little-endian 32-bit integers.
void EncodeLittleEndian(std::vector<unsigned char>& bytes, const std::int32_t* values, std::size_t count) {
    // Sized before the writer is built, because RecordWriter receives the buffer's address and
    // length; three values need 12 bytes.
    bytes.resize(count * 4);
    GVL::GENERIC::RecordWriter(bytes.data(), bytes.size(), "raw data", GVL::GENERIC::ThrowRecordLayoutFault)
        .StoreArray(0, values, count);
}

void PrintFileError(const char* what, const FileError& error) {
    std::cerr << what << ": " << error.Message() << '\n' << std::flush;
}

}  // namespace

CKeltraIoTOF::CKeltraIoTOF(int psdFlag) : m_psdFlag(psdFlag) {
    m_domain.table = KeltraParameterTable::Copy();
    m_par.SetTable(m_domain.table.data(), m_domain.table.size());
    (void)m_par.setPar(0, "AQ_mod", 0.0);
}

// m_stored is also set by a storeParD that failed and by MarkFailed, so a failed save is not
// repeated here and a spectrum given up is not saved.
CKeltraIoTOF::~CKeltraIoTOF() {
    if (!m_stored) {
        try {
            (void)storeParD(true);
        } catch (...) {
            // storeParD reports its own failures; nothing may leave a destructor.
        }
    }
    DiscardDataFiles();
}

bool CKeltraIoTOF::SelectDomain(int domain) {
    // The domain count is 1, so 1 is the sole number accepted; 0 and 2 are refused.
    if (domain < 1 || domain > m_domain.domainCount) {
        std::cerr << "CKeltraIoTOF::storeParD(): invalid domain " << domain << " when setting parameter \n"
                  << std::flush;
        return false;
    }
    m_par.SetTable(m_domain.table.data(), m_domain.table.size());
    return true;
}

// Both overloads select the table first, so an invalid domain changes no parameter; otherwise the
// result is the one setPar gives.
int CKeltraIoTOF::setParameter(int domain, int index, const char* key, const char* text) {
    if (!SelectDomain(domain)) return -1;
    return m_par.setPar(0, key, text, index);
}

int CKeltraIoTOF::setParameter(int domain, int index, const char* key, double value) {
    if (!SelectDomain(domain)) return -1;
    return m_par.setPar(0, key, value, index);
}

// m_stored keeps the destructor from saving. m_failed is needed besides m_dataFailed because a
// later setLocation clears m_dataFailed but leaves m_failed set, so storeParD still refuses.
void CKeltraIoTOF::MarkFailed() noexcept {
    m_failed = true;
    m_stored = true;
    m_dataFailed = true;
    DiscardDataFiles();
    if (m_completed) return;
    // Only what this writer made where nothing stood goes: an earlier spectrum's files stay.
    for (const std::string& file : m_createdFiles) (void)::unlink(file.c_str());
    m_createdFiles.clear();
    // Files must be unlinked first: a folder that still holds one is not empty and would stay.
    RemoveEmptyFolders(m_createdFolders);
    m_createdFolders.clear();
}

template <class Save>
bool CKeltraIoTOF::SaveNoting(const std::vector<std::string>& paths, Save&& save) {
    std::vector<bool> missing;
    missing.reserve(paths.size());
    // Existence has to be sampled before the save, since afterwards a new file and a replaced one
    // look the same. If acqu stood already and acqus did not, acqus alone is noted.
    for (const std::string& path : paths) missing.push_back(GetPathKind(path) == PathKind::Missing);
    const bool saved = save();
    // Runs whether or not the save succeeded, so the first file of a pair is noted even when the
    // second could not be written.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (missing[i] && GetPathKind(paths[i]) != PathKind::Missing) m_createdFiles.push_back(paths[i]);
    }
    return saved;
}

void CKeltraIoTOF::DiscardDataFiles() noexcept {
    m_domain.rawFile.Discard();
    m_domain.processedFile.Discard();
}

bool CKeltraIoTOF::CreateFolders(const std::string& runFolder, const std::vector<std::string>& below) {
    const auto cannotCreate = [](const std::string& path) {
        std::cerr << "CKeltraIoTOF::setLocation, can't create directory " << path << '\n' << std::flush;
        return false;
    };
    // The run folder may lie below several missing levels: they are created from the top down.
    const PathKind runKind = GetPathKind(runFolder);
    if (runKind == PathKind::Missing) {
        if (!CreateDirectories(runFolder, &m_createdFolders)) return cannotCreate(runFolder);
    } else if (runKind != PathKind::Folder) {
        return cannotCreate(runFolder);
    }
    std::string path = runFolder;
    for (const std::string& component : below) {
        // Goes down one level at a time: run folder "/d/s" with "1", "pdata", "2" checks "/d/s/1",
        // "/d/s/1/pdata" and "/d/s/1/pdata/2". A level that already exists is not noted as
        // created.
        path = Child(path, component.c_str());
        const PathKind kind = GetPathKind(path);
        if (kind == PathKind::Folder) continue;
        // A file in the way ends here.
        if (kind != PathKind::Missing || !CreateDirectories(path, &m_createdFolders))
            return cannotCreate(path);
    }
    return true;
}

int CKeltraIoTOF::setLocation(const char* base, const char* name, const char* expno, const char* procno,
                              int windowsPaths, bool createRaw, bool createProcessed) {
    m_windowsPaths = windowsPaths;
    // Cleared first and set again as the last step, so a call that is refused or fails midway
    // leaves no usable location, and data begun for an earlier location is dropped.
    m_locationReady = false;
    m_rawWritten = false;
    m_processedWritten = false;
    m_dataFailed = false;
    DiscardDataFiles();
    m_domain.acquisitionFolder.clear();
    m_domain.processingFolder.clear();

    if (base == nullptr || name == nullptr || expno == nullptr || procno == nullptr) {
        std::cerr << "CKeltraIoTOF::setLocation, missing path component\n" << std::flush;
        return -1;
    }
    const std::string expnoText = expno;
    const std::string procnoText = procno;
    if (!IsPlainComponent(expnoText) || !IsPlainComponent(procnoText) || HasParentComponent(name)) {
        std::cerr << "CKeltraIoTOF::setLocation, invalid folder name in " << name << ", " << expnoText << ", "
                  << procnoText << '\n'
                  << std::flush;
        return -1;
    }
    const std::string runFolder = JoinFolder({base, name});
    const std::string acquisition = JoinFolder({runFolder, expnoText});
    const std::string processing = JoinFolder({acquisition, kPdataFolderName, procnoText});
    // Tested before a folder is made, so a refused path leaves nothing on disk; 255 characters
    // pass, 256 do not.
    if (acquisition.size() > kMaxFolderPathLength || processing.size() > kMaxFolderPathLength) {
        std::cerr << "CKeltraIoTOF::setLocation, path too long: " << processing << '\n' << std::flush;
        return -1;
    }
    // With base and name both empty, the acquisition path would be just expno, a folder in the
    // working directory.
    if (runFolder.empty()) {
        std::cerr << "CKeltraIoTOF::setLocation, can't create directory " << runFolder << '\n' << std::flush;
        return -1;
    }
    // Set before the folders exist, so the getters may return paths although the call then fails;
    // m_locationReady decides whether they are written to.
    m_domain.acquisitionFolder = acquisition;
    m_domain.processingFolder = processing;

    if (!CreateFolders(runFolder, {expnoText, kPdataFolderName, procnoText})) return -1;

    const auto begin = [](ReplacingFile& file, const std::string& path) {
        if (const FileError error = file.Begin(path)) {
            std::cerr << "CKeltraIoTOF::setLocation(), can't open file for writing:\n"
                      << path << " (" << error.Message() << ")\n"
                      << std::flush;
            return false;
        }
        return true;
    };
    if (createRaw && !begin(m_domain.rawFile,
                            Child(acquisition, m_domain.domainCount == 1 ? kRawFileName : kSerialFileName))) {
        DiscardDataFiles();
        return -1;
    }
    // The raw file may already have been begun, so a failure here drops it too. Folders made by
    // this call stay until MarkFailed removes them.
    if (createProcessed && !begin(m_domain.processedFile, Child(processing, kProcessedFileName))) {
        DiscardDataFiles();
        return -1;
    }
    m_locationReady = true;
    return 0;
}

bool CKeltraIoTOF::WriteDataFile(ReplacingFile& file, const std::vector<unsigned char>& bytes,
                                 const char* message) {
    if (const FileError error = file.Write(bytes.data(), bytes.size())) {
        PrintFileError(message, error);
        // The spectrum is incomplete: neither of its data files may appear.
        DiscardDataFiles();
        m_rawWritten = false;
        m_processedWritten = false;
        // With both written flags cleared, storeParD would find no data to store and could report
        // success; this flag makes it return -1.
        m_dataFailed = true;
        return false;
    }
    return true;
}

// The same bytes go to both files, the raw one first. A count of 0 is valid even with null values.
int CKeltraIoTOF::writeDataVec(const int* values, int count, int minimum, int maximum) {
    if (count < 0 || (count > 0 && values == nullptr)) {
        std::cerr << "CKeltraIoTOF::writeDataVec, invalid data: " << count << " values\n" << std::flush;
        return -1;
    }
    m_domain.pointCount = count;
    // The integers are stored unscaled, so their exponent is 0.
    m_domain.processedExponent = 0;
    m_domain.rawMaximum = maximum;
    m_domain.processedMaximum = maximum;
    m_domain.rawMinimum = minimum;
    m_domain.processedMinimum = minimum;

    // Set ahead of the writes; WriteDataFile clears both flags again when one fails.
    m_rawWritten = m_locationReady && m_domain.rawFile.IsOpen();
    m_processedWritten = m_locationReady && m_domain.processedFile.IsOpen();
    if (!m_rawWritten && !m_processedWritten) return 0;

    std::vector<unsigned char> bytes;
    EncodeLittleEndian(bytes, values, static_cast<std::size_t>(count));
    if (m_rawWritten &&
        !WriteDataFile(m_domain.rawFile, bytes, "CKeltraIoTOF::writeFid, Error, writing fid failed")) {
        return -1;
    }
    if (m_processedWritten && !WriteDataFile(m_domain.processedFile, bytes,
                                             "CKeltraIoTOF::writeDataVec, Error, writing 1r failed")) {
        return -1;
    }
    return 0;
}

int CKeltraIoTOF::WriteData1r(const double* values, int count) {
    if (count < 0 || (count > 0 && values == nullptr)) {
        std::cerr << "CKeltraIoTOF::WriteData1r, invalid data: " << count << " values\n" << std::flush;
        return -1;
    }
    // Starting from the first value rather than 0 keeps the true minimum of all-positive data: 5
    // and 9 give 5.
    double mn = count > 0 ? values[0] : 0.0;
    double mx = mn;
    for (int i = 0; i < count; ++i) {
        // A value that is not finite has no scale: the search for the exponent would not end.
        if (!std::isfinite(values[i])) {
            std::cerr << "CKeltraIoTOF::WriteData1r, value " << i << " is not finite\n" << std::flush;
            return -1;
        }
        if (values[i] < mn) mn = values[i];
        if (values[i] > mx) mx = values[i];
    }
    // Reached once every value has passed the check, so refused data leaves the count, limits and
    // exponent of an earlier call as they were.
    m_domain.pointCount = count;

    // The larger magnitude of the two limits sets the scale: -800 and 300 give 800.
    double c = std::fabs(mn) > mx ? std::fabs(mn) : mx;
    if (c < kSmallestMagnitude) c = kSmallestMagnitude;
    int e = 0;
    // For 800, 19 doublings give 419430400, still too low, and the 20th gives 838860800, so e is
    // -20. A stored integer times 2^e gives back the value, apart from truncation.
    while (c < kScaledMagnitudeLow) {
        c *= 2;
        --e;
    }
    // For 4e9 two halvings give 1e9 and e is 2. At most one of the two loops runs for a given
    // magnitude.
    while (c > kScaledMagnitudeHigh) {
        c /= 2;
        ++e;
    }
    // |v| <= the magnitude, so every scaled value lies within +-kScaledMagnitudeHigh.
    std::vector<std::int32_t> scaled(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        scaled[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(std::ldexp(values[i], -e));
    // Scaled and cut toward zero just as the values are, so for non-empty data it equals the
    // smallest integer stored.
    m_domain.processedMinimum = std::trunc(std::ldexp(mn, -e));
    m_domain.processedMaximum = std::trunc(c);
    m_domain.processedExponent = e;

    m_processedWritten = m_locationReady && m_domain.processedFile.IsOpen();
    if (!m_processedWritten) return 0;
    std::vector<unsigned char> bytes;
    EncodeLittleEndian(bytes, scaled.data(), scaled.size());
    if (!WriteDataFile(m_domain.processedFile, bytes,
                       "CKeltraIoTOF::WriteData1r, Error, writing fid failed")) {
        return -1;
    }
    return 0;
}

bool CKeltraIoTOF::SaveParameterFile(const std::string& folder, const char* fileName, const char* group) {
    // Having no location counts as success, not failure: a writer that was never given a folder
    // can be stored and yields 0.
    if (!m_locationReady) return true;
    const std::string path = Child(folder, fileName);
    // Savepar is expected to write two files, the given name and the same name with "s", so both
    // are watched.
    return SaveNoting({path, path + "s"}, [&] {
        // An exception becomes false here, so storeParD can go on to discard the data files and
        // return -1.
        try {
            return m_par.Savepar(path.c_str(), group, true) >= 0;
        } catch (const std::exception& error) {
            std::cerr << "CKeltraPar::Savepar(): Can't create file " << path << ": " << error.what() << '\n'
                      << std::flush;
            return false;
        }
    });
}

int CKeltraIoTOF::storeParD(bool writeAll) {
    if (m_failed) {
        std::cerr << "CKeltraIoTOF::storeParD, the spectrum was given up: nothing is saved\n" << std::flush;
        return -1;
    }
    // A spectrum whose data could not be written is not stored, whatever follows.
    int rc = m_dataFailed ? -1 : 0;
    const std::string& acquisition = m_domain.acquisitionFolder;
    const std::string& processing = m_domain.processingFolder;

    // Parameters saved without any data get no spectrum type file.
    if ((m_rawWritten || m_processedWritten) && m_locationReady) {
        const std::string path = Child(acquisition, kSptypeFileName);
        const char* type = m_psdFlag != 0 ? kSpectrumTypePsd : kSpectrumTypeTof;
        const bool written = SaveNoting({path}, [&] {
            if (const FileError error =
                    lumivane::platform::ReplaceAtomically(path, type, std::strlen(type))) {
                std::cerr << "Can't create SPTYPE file: " << path << " (" << error.Message() << ")\n"
                          << std::flush;
                return false;
            }
            return true;
        });
        if (!written) {
            // Switches off the later steps: SaveParameterFile then does nothing and both commits
            // are skipped.
            m_locationReady = false;
            rc = -1;
        }
    }
    if (m_rawWritten) {
        (void)setParameter(1, 0, "NC", 0.0);
        (void)setParameter(1, 0, "YMAX_a", static_cast<double>(m_domain.rawMaximum));
        (void)setParameter(1, 0, "YMIN_a", static_cast<double>(m_domain.rawMinimum));
        (void)setParameter(1, 0, "TD", static_cast<double>(m_domain.pointCount));
        if (!m_domain.rawFile.IsOpen()) rc = -1;
        // With writeAll the same file is saved further down, so saving it here as well would write
        // it twice.
        if (!writeAll && !SaveParameterFile(acquisition, kAcquFileName, kGroupAcqu)) rc = -1;
    }
    bool processedStored = false;
    // After an earlier failure the processed parameters are not recorded, and without writeAll
    // proc is then not saved either.
    if (m_processedWritten && rc != -1) {
        (void)setParameter(1, 0, "NC_proc", static_cast<double>(m_domain.processedExponent));
        (void)setParameter(1, 0, "YMAX_p", m_domain.processedMaximum);
        (void)setParameter(1, 0, "YMIN_p", m_domain.processedMinimum);
        (void)setParameter(1, 0, "SI", static_cast<double>(m_domain.pointCount));
        if (!m_domain.processedFile.IsOpen()) rc = -1;
        processedStored = true;
    }
    // Comes after the parameters above are recorded, so both files carry them. The second is
    // attempted even when the first fails.
    if (writeAll) {
        if (!SaveParameterFile(acquisition, kAcquFileName, kGroupAcqu)) rc = -1;
        if (!SaveParameterFile(processing, kProcFileName, kGroupProc)) rc = -1;
    } else if (processedStored && !SaveParameterFile(processing, kProcFileName, kGroupProc)) {
        rc = -1;
    }

    // The data files get their names last, the fid after the 1r: a folder with a fid holds the
    // whole spectrum. Files that were never written, or whose spectrum failed, are removed.
    const auto commit = [this](ReplacingFile& file, const char* message) {
        // Noted like the other files, so that if 1r gets its name and the fid then fails,
        // MarkFailed can still remove a newly made 1r.
        return SaveNoting({file.TargetPath()}, [&] {
            if (const FileError error = file.Commit()) {
                PrintFileError(message, error);
                return false;
            }
            return true;
        });
    };
    if (rc == 0 && m_locationReady && m_processedWritten && m_domain.processedFile.IsOpen() &&
        !commit(m_domain.processedFile, "CKeltraIoTOF::storeParD, can't write 1r")) {
        rc = -1;
    }
    // Tests rc again, so a 1r that could not be committed also keeps the fid from appearing.
    if (rc == 0 && m_locationReady && m_rawWritten && m_domain.rawFile.IsOpen() &&
        !commit(m_domain.rawFile, "CKeltraIoTOF::storeParD, can't write fid")) {
        rc = -1;
    }
    DiscardDataFiles();
    // Set on failure too; m_completed alone tells whether the store succeeded.
    m_stored = true;
    m_completed = rc == 0;
    return rc;
}

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
