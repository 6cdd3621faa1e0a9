#pragma once
// The source files an mzML document names, and the one each spectrum's id refers to.
//
// A Voxen spectrum's native id is "file=" followed by the id of its source file, so spectra of
// one document need source files of their own: a Voxen analysis whose reader lists more than
// one spectrum names one source file per spectrum written (its FID file, with that file's
// SHA-1), "sourceFile" followed by the spectrum number; the spectrum folders the reader leaves
// out are no part of it. Every other document names its single source file "sourceFile": a
// Voxen analysis of one spectrum its FID file, with the same terms, any other the analysis file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace QORV {
namespace LMV {

struct ExportJobData;

/// One sourceFile element.
struct MzMlSourceFile {
    std::string id;
    std::string folder;  ///< written as a file URI in `location`
    std::string name;
    std::string sha1;  ///< 40 hex digits; empty when the file could not be read
};

/// The raw data files of a Voxen document's exported spectra (their FID files), in list order,
/// each with the id of a per-spectrum source file: the file the reader takes the spectrum's data
/// from. Empty when the document is no Voxen one, or a spectrum does not name its folder or its
/// reader names no raw data file for it.
std::vector<MzMlSourceFile> CollectSpectrumSourceFiles(const ExportJobData& job);

/// The number of spectra the reader listed: the job's records without the places of spectra it
/// left out.
std::size_t CountListedSpectra(const ExportJobData& job);

/// The id of the source file of spectrum `spectrumNumber`: "sourceFile", with the number
/// appended when every spectrum has a source file of its own.
std::string MzMlSourceFileId(int32_t spectrumNumber, bool perSpectrumSourceFiles);

}  // namespace LMV
}  // namespace QORV
