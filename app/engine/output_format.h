#pragma once
// The output formats of a conversion and what each one needs of the engine. A front end parses
// the format once, where a command line or an automation call enters; from there on the
// format travels as an OutputFormat and everything that depends on it is read from its traits.

#include <cstdint>
#include <optional>
#include <string_view>

namespace QORV {
namespace LMV {

class CExportJob;
class ConversionContext;

/// The codes are those of the automation interface and of the command line's digits.
enum class OutputFormat : int32_t {
    MzXml = 0,
    MzData = 1,
    MzMl = 2,
    JcampDx = 3,
    Csv = 4,
};

/// Writes the whole output of one job through the context's sink (CSV: its own files).
/// Failures are exceptions.
using WriterFunction = void (*)(ConversionContext& context, const CExportJob& job);

struct FormatTraits {
    OutputFormat format;
    /// The name the command line shows ("mzXML").
    const char* name;
    /// The extension of the output file (".mzXML"); empty for a format that names its own files.
    const char* extension;
    /// An XML document: it starts with the XML declaration.
    bool xml;
    /// The document carries the SHA-1 of its input file.
    bool hashesInput;
    /// The document carries the SHA-1 of its own beginning, so the sink hashes what it writes.
    bool hashesOutput;
    /// The writer names and opens its own files (one per spectrum); the main export neither
    /// names the output nor reads the description it only needs for a document.
    bool namesOwnFiles;
    WriterFunction write;
};

/// The traits of `format`.
const FormatTraits& GetFormatTraits(OutputFormat format);

/// The format of an automation code (0 to 4); empty for any other value.
[[nodiscard]] std::optional<OutputFormat> OutputFormatFromCode(int32_t code);

/// The format of a command-line word: a name (mzXML, mzData, mzML, jcamp, jcamp-dx, dx, csv; any
/// case) or a code digit; empty for anything else.
[[nodiscard]] std::optional<OutputFormat> ParseOutputFormat(std::string_view text);

/// The format's automation code.
inline int32_t ToCode(OutputFormat format) { return static_cast<int32_t>(format); }

}  // namespace LMV
}  // namespace QORV
