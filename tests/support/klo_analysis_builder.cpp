#include "tests/support/klo_analysis_builder.h"

#include <fstream>
#include <stdexcept>

#include "tests/support/byte_builder.h"

namespace lumivane {
namespace test {

namespace {

using Keys = std::array<std::optional<uint32_t>, 5>;

/// Layouts compare as signed 32-bit numbers: 0 reads as newer than every 0xBFA0000n layout.
bool AtLeast(uint32_t layout, uint32_t than) {
    return static_cast<int32_t>(layout) >= static_cast<int32_t>(than);
}

TarnexBlock Block(uint32_t type, const Keys& keys, std::vector<uint8_t> payload) {
    TarnexBlock block;
    block.type = type;
    block.keys = keys;
    block.payload = std::move(payload);
    return block;
}

/// The global-data structure: layout word, length L of the structure behind it, and L zero
/// bytes (no items).
std::vector<uint8_t> GlobalData(uint32_t layout) {
    constexpr uint32_t kStructureLength = 112;
    ByteBuilder out;
    out.U32(layout).U32(kStructureLength).Fill(kStructureLength - 4);
    return out.Take();
}

/// One summary element: the item wrapped as a byte block.
std::vector<uint8_t> Element(const KloSpectrumDescription& spectrum, uint32_t layout) {
    const std::vector<uint8_t> item = KloSummaryItem(spectrum, layout);
    ByteBuilder out;
    out.U32(static_cast<uint32_t>(item.size())).Bytes(item);
    return out.Take();
}

}  // namespace

KloAnalysisDescription::KloAnalysisDescription() {
    analysis.analysisKey1 = 101;
    analysis.analysisKey2 = 202;
    analysis.methodKey1 = 303;
    analysis.methodKey2 = 404;
    analysis.userKey1 = 505;
    analysis.userKey2 = 606;
    analysis.acquisitionDate =
        QORV::GVL::GENERIC::CDateTimeTZI(QORV::GVL::GENERIC::CDateTime(2024, 3, 5, 14, 7, 9, 250));
    analysis.acquisitionState = 10;
    varTab.groupNames = {"General"};
    KloVarTabEntryRecord entry;
    entry.id = 11;
    entry.kind = 1;
    entry.text0 = "Temperature";
    entry.text1 = "Temperature";
    varTab.entries.push_back(entry);
}

std::vector<uint8_t> KloSummaryItem(const KloSpectrumDescription& s, uint32_t layout) {
    ByteBuilder out;
    out.U32(s.timeStamp).F32(s.value1);
    if (AtLeast(layout, kKloLayout2)) out.U32(s.number).F32(s.low).F32(s.high).F32(s.value5).F32(s.value6);
    if (layout == kKloLayout2) out.U32(0);
    if (AtLeast(layout, kKloLayout3)) {
        out.F32(s.value7)
            .U32(static_cast<uint32_t>(s.ticks))
            .U32(static_cast<uint32_t>(s.ticks >> 32))
            .U32(0);
        out.U32(static_cast<uint32_t>(s.precursorBytes.size())).Bytes(s.precursorBytes);
        out.U32(static_cast<uint32_t>(s.codeBytes.size())).Bytes(s.codeBytes);
    }
    if (AtLeast(layout, kKloLayout5)) out.U32(s.auxiliary);
    std::vector<uint8_t> item = out.Take();
    if (s.cutBytes > item.size()) throw std::invalid_argument("cut beyond the item");
    item.resize(item.size() - s.cutBytes);
    return item;
}

TarnexImage BuildKloAnalysis(const KloAnalysisDescription& d) {
    const uint32_t k1 = d.analysis.analysisKey1;
    const uint32_t k2 = d.analysis.analysisKey2;
    const uint32_t m = d.moduleId.value_or(0);
    const std::optional<uint32_t> none;

    TarnexBuilder builder;
    TarnexBuilder::SessionBuilder& first = builder.Session();
    const bool twoSessions = d.secondSessionFrom.has_value() || d.killLastSession;
    TarnexBuilder::SessionBuilder* second = twoSessions ? &builder.Session() : nullptr;
    if (d.killLastSession) (second ? *second : first).Killed();

    const std::vector<uint8_t> analysisBytes =
        d.analysisBytes ? *d.analysisBytes : Serialize(d.analysis, d.analysisVersion);
    for (int i = 0; i < d.analysisRecords; ++i)
        first.Block(Block(kKloAnalysisRecord, Keys{k1, k2 + static_cast<uint32_t>(i), none, none, none},
                          analysisBytes));
    if (d.moduleId)
        first.Block(Block(kKloModuleRecord,
                          Keys{d.analysis.methodKey1, d.analysis.methodKey2, *d.moduleId, d.moduleKind, 1u},
                          {1, 2, 3, 4}));

    const std::vector<uint8_t> varTab = d.emptyVarTab ? std::vector<uint8_t>{} : Serialize(d.varTab);
    if (d.varTabForm == KloBlockForm::Current)
        first.Block(Block(kKloAnalysisData, Keys{k1, k2, 0u, kKloVarTableKind, m}, varTab));
    else if (d.varTabForm == KloBlockForm::Old)
        first.Block(Block(kKloOldVarTable, Keys{m, none, none, none, none}, varTab));

    if (d.globalForm == KloBlockForm::Current)
        first.Block(Block(kKloAnalysisData, Keys{k1, k2, 0u, kKloGlobalDataKind, m}, GlobalData(d.layout)));
    else if (d.globalForm == KloBlockForm::Old)
        first.Block(Block(kKloOldGlobalData, Keys{m, none, none, none, none}, GlobalData(d.layout)));

    if (d.summaryForm == KloSummaryForm::Collection) {
        ByteBuilder payload;
        payload.U32(d.collectionCount.value_or(static_cast<uint32_t>(d.spectra.size())));
        for (const KloSpectrumDescription& s : d.spectra) payload.Bytes(Element(s, d.layout));
        first.Block(Block(kKloSummaryCollection, Keys{k1, k2, none, kKloLineDataKind, m}, payload.Take()));
    } else {
        for (std::size_t i = 0; i < d.spectra.size(); ++i) {
            TarnexBuilder::SessionBuilder& session =
                (second && d.secondSessionFrom && i >= *d.secondSessionFrom) ? *second : first;
            const Keys keys = d.summaryForm == KloSummaryForm::SingleBlocks
                                  ? Keys{k1, k2, static_cast<uint32_t>(i), kKloLineDataKind, m}
                                  : Keys{m, none, none, none, none};
            const uint32_t type =
                d.summaryForm == KloSummaryForm::SingleBlocks ? kKloSummary : kKloOldLineQuick;
            session.Block(Block(type, keys, Element(d.spectra[i], d.layout)));
        }
    }
    return builder.Build();
}

std::filesystem::path WriteKloAnalysis(const TarnexImage& image, const std::filesystem::path& folder,
                                       const std::string& fileName) {
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / fileName;
    image.WriteTo(path);
    return path;
}

}  // namespace test
}  // namespace lumivane
