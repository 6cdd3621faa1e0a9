/*
 * Turns instrument texts and activation codes into accessions by scanning small tables from the
 * top, where the first matching row wins. MapIonisationSource gathers the results into one record.
 * Its model comes from the name table first, and a row marked ByInstrument hands the choice on to
 * the instrument code table. An unlisted model name gives an empty accession, while the other
 * look-ups end in a general or default term. No state is kept between calls.
 */
#include "app/mzml/term_maps.h"

#include "app/engine/export_job.h"

namespace QORV {
namespace LMV {

namespace {

struct TextToAccession {
    const char* text;
    const char* accession;
};

// The texts GetDetectorInfo gives; ion-source codes 3 and 4 are reported as "ESI" too, so
// nanoelectrospray is never named.
constexpr TextToAccession kIonSources[] = {
    {"ESI", "MS:1000073"},      {"APCI", "MS:1000070"},  {"APPI", "MS:1000382"},
    {"AP MALDI", "MS:1000239"}, {"MALDI", "MS:1000075"},
};
constexpr const char* kOtherIonSource = "MS:1000008";  // ionization type

constexpr TextToAccession kAnalyzers[] = {
    {"TOF", "MS:1000084"},
    {"Quadrupole TOF", "MS:1000081"},
    {"FT-ICR", "MS:1000079"},
    {"Quadrupole Ion Trap", "MS:1000264"},
};
constexpr const char* kOtherAnalyzer = "MS:1000443";  // mass analyzer type

// N is deduced from the array, so a new row needs no separate count. The comparison is by content,
// because one side is a std::string.
template <std::size_t N>
std::string Lookup(const TextToAccession (&table)[N], const std::string& text, const char* other) {
    for (const TextToAccession& row : table) {
        if (text == row.text) return row.accession;
    }
    return other;
}

}  // namespace

std::string MapIonSourceType(const std::string& ionSourceType) {
    return Lookup(kIonSources, ionSourceType, kOtherIonSource);
}

std::string MapAnalyzerType(const std::string& analyzerType) {
    return Lookup(kAnalyzers, analyzerType, kOtherAnalyzer);
}

std::string MapInstrumentModel(const MakerTerms::ModelTable& table, const std::string& instrumentIdentifier,
                               const std::string& modelName) {
    // "12.3" gives "12". Without a '.', find returns npos and substr keeps the whole identifier.
    const std::string code = instrumentIdentifier.substr(0, instrumentIdentifier.find('.'));
    for (std::size_t i = 0; i < table.codeRowCount; ++i) {
        const MakerTerms::InstrumentCodeRow& row = table.codeRows[i];
        if (code != row.code) continue;
        // Both null checks must come before the comparison, since comparing a std::string with a
        // null pointer is undefined.
        if (row.alternativeModelName != nullptr && row.alternativeAccession != nullptr &&
            modelName == row.alternativeModelName) {
            return row.alternativeAccession;
        }
        // The first row with this code settles the result even if its alternative name did not
        // match; a later row with the same code is not reached.
        return row.accession;
    }
    return table.defaultAccession;
}

std::string MapModelName(const MakerTerms::ModelTable& table, const std::string& modelName,
                         const std::string& instrumentIdentifier) {
    for (std::size_t i = 0; i < table.nameRowCount; ++i) {
        const MakerTerms::ModelNameRow& row = table.nameRows[i];
        if (modelName != row.modelName) continue;
        // Here the name alone does not settle the model, so the row's own accession is ignored.
        // The name is passed on because a code row may hold an alternative for it.
        if (row.kind == MakerTerms::ModelRowKind::ByInstrument) {
            return MapInstrumentModel(table, instrumentIdentifier, modelName);
        }
        return row.accession;
    }
    // The table's default accession is not used here: it is reached only through
    // MapInstrumentModel.
    return std::string();
}

std::string MapInstrumentModel(const std::string& instrumentIdentifier, const std::string& modelName) {
    return MapInstrumentModel(MakerTerms::kMakerModelTable, instrumentIdentifier, modelName);
}

MzMlInstrumentDescription MapIonisationSource(const ExportJobData& job) {
    MzMlInstrumentDescription description;
    // MapModelName takes name then identifier, MapInstrumentModel the reverse. Both are strings,
    // so the compiler does not notice a swap.
    description.modelAccession =
        MapModelName(MakerTerms::kMakerModelTable, job.instrumentModel, job.instrumentIdentifier);
    description.sourceAccession = MapIonSourceType(job.ionSourceType);
    description.analyzerAccession = MapAnalyzerType(job.analyzerType);
    description.detectorAccession = job.detectorAccession;
    description.description = job.instrumentType;
    return description;
}

// Codes are compared whole, not as bit flags: 3 (1 + 2) matches no case and gets the general term,
// as 0 does.
std::string MapActivationType(uint32_t activationCode) {
    switch (activationCode) {
        case 1:
            return "MS:1000433";  // low-energy collision-induced dissociation
        case 2:
            return "MS:1000598";  // electron transfer dissociation
        case 64:
            return "MS:1000282";  // sustained off-resonance irradiation
        case 128:
            return "MS:1000250";  // electron capture dissociation
        case 256:
            return "MS:1000262";  // infrared multiphoton dissociation
        default:
            return "MS:1000044";  // dissociation method
    }
}

}  // namespace LMV
}  // namespace QORV
