#pragma once
// The source files an mzML document names, and the one each spectrum's id refers to.
//
// A Voxen spectrum's native id is "file=" followed by the id of its source file, so spectra of
// one document need source files of their own: a Voxen analysis of more than one exported
// spectrum lists one source file per spectrum (its FID file, with that file's SHA-1), named
// "sourceFile" followed by the spectrum number. Every other document, and a Voxen analysis of
// one spectrum, names the single analysis file "sourceFile".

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

/// The source files of a Voxen document with one per exported spectrum, in list order; empty
/// when the document names the analysis file alone (not Voxen, or at most one spectrum).
std::vector<MzMlSourceFile> CollectSpectrumSourceFiles(const ExportJobData& job);

/// The id of the source file of spectrum `spectrumNumber`: "sourceFile", with the number
/// appended when every spectrum has a source file of its own.
std::string MzMlSourceFileId(int32_t spectrumNumber, bool perSpectrumSourceFiles);

}  // namespace LMV
}  // namespace QORV
