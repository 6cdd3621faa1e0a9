/*
 * Keeps one table of what each output format needs, its writer function included, and turns
 * automation codes and command-line words into formats. A format's code is its index in that
 * table, so a new entry must sit at the position of its code. Digits on the command line take the
 * same range check as automation codes.
 */
#include "app/engine/output_format.h"

#include <string>

#include "app/mzml/mzml_writer.h"
#include "app/writers/csv_writer.h"
#include "app/writers/jcamp_dx_writer.h"
#include "app/writers/mzdata_writer.h"
#include "app/writers/mzxml_writer.h"
#include "foundation/gvl/src/generic/string_helper.h"

namespace QORV {
namespace LMV {

namespace {

// In code order, so that a format's entry sits at its code.
const FormatTraits kFormats[] = {
    {OutputFormat::MzXml, "mzXML", ".mzXML", true, true, true, false, &WriteMzXml},
    {OutputFormat::MzData, "mzData", ".mzData", true, false, false, false, &WriteMzData},
    {OutputFormat::MzMl, "mzML", ".mzML", true, true, false, false, &WriteMzMl},
    {OutputFormat::JcampDx, "JCAMP-DX", ".dx", false, false, false, false, &WriteJcampDx},
    {OutputFormat::Csv, "CSV", "", false, false, false, true, &WriteCsv},
};

}  // namespace

// The index is not checked, so `format` must be one of the enumerators.
const FormatTraits& GetFormatTraits(OutputFormat format) { return kFormats[ToCode(format)]; }

std::optional<OutputFormat> OutputFormatFromCode(int32_t code) {
    if (code < 0 || code >= static_cast<int32_t>(sizeof(kFormats) / sizeof(kFormats[0]))) return std::nullopt;
    return kFormats[code].format;
}

std::optional<OutputFormat> ParseOutputFormat(std::string_view text) {
    const std::string name = GVL::GENERIC::CStringHelper::ToLowerAscii(std::string(text));
    // Takes a single digit only: "3" gives JcampDx, "7" comes back empty from the range check, and
    // "12" falls through to the names and matches none.
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return OutputFormatFromCode(name[0] - '0');
    if (name == "mzxml") return OutputFormat::MzXml;
    if (name == "mzdata") return OutputFormat::MzData;
    if (name == "mzml") return OutputFormat::MzMl;
    if (name == "jcamp" || name == "jcamp-dx" || name == "dx") return OutputFormat::JcampDx;
    if (name == "csv") return OutputFormat::Csv;
    return std::nullopt;
}

}  // namespace LMV
}  // namespace QORV
