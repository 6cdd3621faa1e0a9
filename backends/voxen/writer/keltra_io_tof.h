#pragma once
// CKeltraIoTOF: the writer of one Voxen spectrum folder. It creates the folders
// base/name/expno and base/name/expno/pdata/procno, writes the raw intensities (`fid`) and the
// processed intensities (`pdata/procno/1r`) as little-endian 32-bit integers, the one-word
// spectrum type (`sptype`, "tof" or "psd" without a line feed) and the parameter files
// `acqu`/`acqus` and `proc`/`procs` of its parameter set.
//
// Usual order: construct, setParameter for the known parameters, setLocation, the data
// (writeDataVec or WriteData1r), further setParameter calls, storeParD(true), destroy. The
// destructor saves when storeParD never ran.
//
// Completeness. The data files are written under temporary names beside their targets and
// reach their names only in storeParD, after `sptype` and the parameter files are on disk, the
// `fid` last of all. Readers find spectra by their `fid`, so a folder holds one only when the
// whole spectrum is there. A data file that was never written, or whose spectrum failed at any
// step, is removed and never appears under its name. A spectrum its owner gives up (MarkFailed)
// before it was stored also takes away the folders and files the writer created for it.
//
// Results are 0 (done) or -1 (failed), with a line on standard error that says why; nothing is
// thrown. Not thread-safe: one writer per spectrum, used by one thread.

#include <cstdint>
#include <string>
#include <vector>

#include "backends/voxen/writer/keltra_par.h"
#include "platform/files/file_io.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

class CKeltraIoTOF {
public:
    /// Longest acquisition or processing folder path accepted, in characters: the paths are
    /// held in buffers of 256 characters with their closing NUL.
    static constexpr std::size_t kMaxFolderPathLength = 255;

    /// A writer of one domain over a private copy of the parameter table; "AQ_mod" is 0. A
    /// non-zero `psdFlag` makes the spectrum type "psd", else "tof".
    explicit CKeltraIoTOF(int psdFlag);
    /// Saves (storeParD(true)) when nothing was saved yet; data files not committed by then
    /// are removed.
    ~CKeltraIoTOF();
    CKeltraIoTOF(const CKeltraIoTOF&) = delete;
    CKeltraIoTOF& operator=(const CKeltraIoTOF&) = delete;

    /// Creates the folders base/name/expno and base/name/expno/pdata/procno (the missing levels
    /// from the top down) and begins `fid` (createRaw) and `1r` (createProcessed). Both
    /// separators are accepted. Refused (-1): a null text; an expno or procno that is empty,
    /// "." or ".." or holds a separator; a name with a ".." component; an acquisition or
    /// processing folder longer than kMaxFolderPathLength; a folder that is missing and cannot
    /// be created, or a file in its place; a data file that cannot be begun. `windowsPaths` is
    /// kept; both of its values work the same way here.
    int setLocation(const char* base, const char* name, const char* expno, const char* procno,
                    int windowsPaths, bool createRaw, bool createProcessed);

    /// Writes `count` integers to the raw and the processed file, whichever were begun, and
    /// keeps the count and the limits for the parameter files. Without a location nothing is
    /// written and the result is 0. A negative count or missing values give -1 with nothing
    /// written; a failed write gives -1 and discards both data files.
    int writeDataVec(const int* values, int count, int minimum, int maximum);

    /// Scales `count` doubles by a power of two, so that the largest magnitude lies between
    /// 2^29 and 1,503,238,554, and writes them truncated to integers to the processed file; the
    /// exponent becomes "NC_proc". A negative count, missing values or a value that is not
    /// finite give -1 with nothing written; a failed write gives -1 and discards the file.
    int WriteData1r(const double* values, int count);

    /// Records the data parameters, writes `sptype` (when data was written) and the parameter
    /// files, then gives the data files their names: `1r` first, `fid` last. With `writeAll`
    /// false only the files of the data written are saved. Any failure, also a data write that
    /// failed earlier, gives -1 and discards the data files that were not yet committed.
    int storeParD(bool writeAll);

    /// Gives the spectrum up: the data files not yet committed are removed and nothing more is
    /// saved, neither by storeParD nor by the destructor. Unless storeParD completed the
    /// spectrum, the files this writer created (where none stood before) and then the folders
    /// setLocation created are removed too; a folder that holds anything else stays. For an owner
    /// whose spectrum failed at any step, so that no part of it is left behind.
    void MarkFailed() noexcept;
    /// True once MarkFailed was called.
    bool IsFailed() const noexcept { return m_failed; }
    /// True once storeParD ran (or the spectrum was given up): nothing more is saved.
    bool IsStored() const noexcept { return m_stored; }
    /// True when intensities were written to a data file since setLocation.
    bool HasWrittenData() const noexcept { return m_rawWritten || m_processedWritten; }

    /// Stores element `index` of parameter `key` of `domain` (1 only). -1 for another domain,
    /// an unknown key or an index beyond the value area.
    int setParameter(int domain, int index, const char* key, const char* text);
    int setParameter(int domain, int index, const char* key, double value);

    /// The parameter set, for reading back what was stored.
    CKeltraPar& Parameters() noexcept { return m_par; }
    const std::string& AcquisitionFolder() const noexcept { return m_domain.acquisitionFolder; }
    const std::string& ProcessingFolder() const noexcept { return m_domain.processingFolder; }

private:
    struct DomainData {
        int domainCount = 1;
        int pointCount = 0;
        int reserved = 0;
        int processedExponent = 0;
        lumivane::platform::ReplacingFile rawFile;
        lumivane::platform::ReplacingFile processedFile;
        int rawMaximum = 0;
        int rawMinimum = 0;
        double processedMinimum = 0;
        double processedMaximum = 0;
        /// The private copy of the parameter table of domain 1.
        std::vector<std::uint8_t> table;
        std::string acquisitionFolder;
        std::string processingFolder;
    };

    /// Makes the table copy of `domain` the one the parameter set works on; false (with the
    /// invalid-domain line) for a domain outside 1 to the domain count.
    bool SelectDomain(int domain);
    /// Creates the folders of both paths; false with a line on standard error on failure.
    bool CreateFolders(const std::string& runFolder, const std::vector<std::string>& below);
    /// Saves acqu/acqus or proc/procs of the folder when the location is ready; false when a
    /// file could not be written.
    bool SaveParameterFile(const std::string& folder, const char* fileName, const char* group);
    /// Runs `save`, which writes the file at each of `paths`, and notes each path that did not
    /// exist before and does now as created by this writer; the result of `save`.
    template <class Save>
    bool SaveNoting(const std::vector<std::string>& paths, Save&& save);
    /// Writes `bytes` to `file`; on failure prints `message` and discards both data files.
    bool WriteDataFile(lumivane::platform::ReplacingFile& file, const std::vector<unsigned char>& bytes,
                       const char* message);
    void DiscardDataFiles() noexcept;

    CKeltraPar m_par;
    bool m_locationReady = false;
    bool m_processedWritten = false;
    bool m_rawWritten = false;
    bool m_stored = false;
    /// A data write failed since setLocation: storeParD then fails too.
    bool m_dataFailed = false;
    /// The owner gave the spectrum up (MarkFailed).
    bool m_failed = false;
    /// storeParD saved the whole spectrum: giving it up then removes nothing.
    bool m_completed = false;
    /// What this writer made where nothing stood: folders top down, and files.
    std::vector<std::string> m_createdFolders;
    std::vector<std::string> m_createdFiles;
    int m_windowsPaths = 1;
    DomainData m_domain;
    int m_psdFlag = 0;
};

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
