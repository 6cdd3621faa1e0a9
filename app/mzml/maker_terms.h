#pragma once
// PSI-MS terms that name the maker's products, and the maker's instrument-model table.
//
// The maker's own terms are not in this program's hands; these are the neutral defaults. A
// term left empty writes no cvParam, so a semantic validator reports that one term missing while
// the document still passes the schema. The model table starts empty: every model accession is
// then empty and the generic instrument-model term is written instead.

#include <cstddef>

namespace QORV {
namespace LMV {
namespace MakerTerms {

/// Instrument model, written when the model accession is empty ("instrument model").
inline constexpr const char* kGenericInstrumentModel = "MS:1000031";
/// The acquisition software of the software element ("acquisition software").
inline constexpr const char* kAcquisitionSoftware = "MS:1001455";

/// nativeID formats of the source file. KVF and KLO spectra are identified as "scan=N"
/// ("scan number only nativeID format"); Voxen spectrum folders by file ("single peak list
/// nativeID format").
inline constexpr const char* kNativeIdFormatKvf = "MS:1000776";
inline constexpr const char* kNativeIdFormatKlo = "MS:1000776";
inline constexpr const char* kNativeIdFormatVoxen = "MS:1000824";

/// File formats of the source file: no neutral term exists.
inline constexpr const char* kFileFormatKvf = "";
inline constexpr const char* kFileFormatKlo = "";
inline constexpr const char* kFileFormatVoxen = "";

/// What a row of the model-name table does with a matching model name.
enum class ModelRowKind {
    Accession,     ///< the row's accession (may be empty)
    ByInstrument,  ///< the accession comes from the instrument-code table
};

/// A row of the model-name table; names are compared exactly.
struct ModelNameRow {
    const char* modelName;
    ModelRowKind kind;
    const char* accession;
};

/// A row of the instrument-code table: the first row whose code equals the instrument
/// identifier (cut before its first '.') gives `accession`, or `alternativeAccession` when it
/// is set and the model name equals `alternativeModelName`.
struct InstrumentCodeRow {
    const char* code;
    const char* accession;
    const char* alternativeModelName;
    const char* alternativeAccession;
};

/// A model table: rows and counts, and the accession of an instrument code without a row.
struct ModelTable {
    const ModelNameRow* nameRows;
    std::size_t nameRowCount;
    const InstrumentCodeRow* codeRows;
    std::size_t codeRowCount;
    const char* defaultAccession;
};

/// The maker's model table, empty.
inline constexpr ModelTable kMakerModelTable{nullptr, 0, nullptr, 0, ""};

}  // namespace MakerTerms
}  // namespace LMV
}  // namespace QORV
