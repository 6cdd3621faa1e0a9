#pragma once
// The JCAMP-DX 6.00 writer (target format 3): one file of data class NTUPLES, a block of header
// labels describing the analysis, then one page of (m/z, intensity) peaks per spectrum with the
// retention time as the page variable. Every line goes through a text sink over the context's
// output file, which the main export has opened; numbers are written in the C locale, names and paths keep
// their UTF-8 bytes.

#include <string>

#include "app/engine/export_job.h"
#include "app/engine/scan_info.h"

namespace QORV {
namespace LMV {

class CScanValueNotes;
class CTextSink;

/// Writes the whole file of the job. Exceptions of data access and recalibration end it after
/// the last complete line.
void WriteJcampDx(ConversionContext& context, const CExportJob& job);

/// Writes the page of one spectrum: its retention time, the point count and one line with every
/// point. Arrays of different length are cut to the shorter one. A time that is withheld or no
/// finite number, and a point value that is no finite number, are written as "?" (a missing
/// value); `notes` receives what is no number.
void WriteJcampDxPage(CTextSink& out, const ScanInfo& info, CScanValueNotes& notes);

/// The acquisition date-time as a LONGDATE value: 2019-03-04T12:34:56+01:00 becomes
/// 2019/03/04 12:34:56 +01:00; a "-" offset keeps its place (12:34:56-05:00).
std::string FormatJcampLongDate(const std::string& dateTime);

}  // namespace LMV
}  // namespace QORV
