#pragma once
// Maps from the export job's instrument texts and from activation codes to PSI-MS accessions.
// All comparisons are exact, case-sensitive text equality.

#include <cstdint>
#include <string>

#include "app/mzml/maker_terms.h"

namespace QORV {
namespace LMV {

struct ExportJobData;

/// The instrument components of an mzML document, as accessions.
struct MzMlInstrumentDescription {
    std::string modelAccession;  ///< may be empty
    std::string sourceAccession;
    std::string analyzerAccession;
    std::string detectorAccession;
    std::string description;
};

/// Model, ion source, analyser, detector and description of the job's instrument (a CExportJob
/// is passed as its data record).
MzMlInstrumentDescription MapIonisationSource(const ExportJobData& job);
/// The model accession of an instrument code (the identifier cut before its first '.').
std::string MapInstrumentModel(const std::string& instrumentIdentifier, const std::string& modelName);
/// The dissociation term of an activation code.
std::string MapActivationType(uint32_t activationCode);

/// The model accession of a model name and instrument identifier through `table`.
std::string MapModelName(const MakerTerms::ModelTable& table, const std::string& modelName,
                         const std::string& instrumentIdentifier);
/// MapInstrumentModel through `table`.
std::string MapInstrumentModel(const MakerTerms::ModelTable& table, const std::string& instrumentIdentifier,
                               const std::string& modelName);
/// The ion-source accession of an ion-source text.
std::string MapIonSourceType(const std::string& ionSourceType);
/// The analyser accession of an analyser text.
std::string MapAnalyzerType(const std::string& analyzerType);

}  // namespace LMV
}  // namespace QORV
