#pragma once
// The mzXML 2.1 writer (target format 0): one indexed document per analysis. After the XML
// declaration that the main export wrote come the run header (source file, instrument, data
// processing), one scan element per written spectrum, nested for MS/MS spectra in the order of
// the scan list, each with its precursor and its peaks in base64, then the scan index, the
// offset of the index and the SHA-1 of the file up to and including the <sha1> tag.
//
// Everything goes through the context's output sink, one element or element group at a
// time, so memory holds one spectrum's arrays and texts; the scan offsets (the byte count
// written before each <scan) are the only state that grows with the analysis.

#include <cstdint>

#include "app/engine/export_job.h"

namespace QORV {
namespace LMV {

/// The software version the documents name as their converter.
inline constexpr const char* kMzXmlConverterVersion = "4.0.0.8";

/// Writes the document of `job` after the declaration line already in the output file. Enhanced
/// MS/MS data never takes part. Peaks of intensity 0 are left out of the peak data unless
/// `keepZeroIntensities`. Exceptions of data access, recalibration and encoding end the
/// document where it is; a spectrum without parameter or without data of the exported kind
/// gets no scan, no index entry and no progress line (its scan number stays unused).
void WriteMzXml(ConversionContext& context, const ExportJobData& job, bool keepZeroIntensities);
/// The format table's entry: the job's own keepZeroIntensities.
void WriteMzXml(ConversionContext& context, const CExportJob& job);

}  // namespace LMV
}  // namespace QORV
