/*
 * Builds KLO analyses in memory, and writes some of them to disk through the Tarnex writer so that
 * a test meets a file at a chosen stage of writing. KloConversionAnalysis makes the base
 * description, and the variants copy it and change spectra by position, so they depend on the
 * order in which it lists them. The writing functions first store the image as built.klo, then
 * read it block by block with one CTarnex and add each block to writing.klo with a second. Both
 * working files are gone from the folder when these functions return.
 */
#include "tests/app/klo_test_analyses.h"

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "backends/klo/tarnex/tarnex.h"
#include "foundation/gvl/src/generic/heap_binary.h"
#include "omra/src/omrageneric/enhanced_msms_data.h"
#include "tests/support/tarnex_writer_states.h"

namespace lumivane {
namespace test {
namespace {

// 1,000,000 µs / 64 µs = 15,625, so whole seconds convert to ticks without rounding.
constexpr uint64_t kTicksPerSecond = 15625;  // 64-µs ticks

// Copies the floats in the host's byte order. The copy is skipped for an empty list because its
// data() may be null, which memcpy does not allow even for zero bytes.
std::vector<uint8_t> FloatBytes(const std::vector<float>& values) {
    std::vector<uint8_t> bytes(values.size() * sizeof(float));
    if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// Takes one word per point, so the last index follows from the word count and is inclusive: first
// 1000 with five words gives 1004. The count has to be read before the words are moved into the
// payload.
KloProfilePayloadDescription Profile(int32_t first, std::vector<int32_t> words) {
    KloProfilePayloadDescription profile;
    profile.constant = 10;
    profile.first = first;
    profile.last = first + static_cast<int32_t>(words.size()) - 1;
    profile.words = std::move(words);
    return profile;
}

/// Line data with the collision energy as an item-8 value when `energy` is above 0.
std::vector<uint8_t> Lines(std::vector<std::pair<float, float>> lines, float energy = 0.0f) {
    KloLinePayloadDescription payload;
    payload.constant = 1.0f;
    payload.lines = std::move(lines);
    // The energy is stored as its float bits under the id that KloConversionAnalysis enters in the
    // variable table. With the default of 0 the payload carries no item at all, which differs from
    // an item holding 0.
    if (energy > 0.0f) payload.items = {KloValuesItem({{kKloCollisionEnergyId, KloFloatBits(energy)}})};
    return KloLinePayload(payload);
}

KloSpectrumDescription Spectrum(uint32_t number, uint64_t seconds, float polarity,
                                std::vector<float> precursors, std::vector<uint8_t> lines) {
    KloSpectrumDescription s;
    s.number = number;
    s.ticks = seconds * kTicksPerSecond;
    // Keeps the low 32 bits of the tick count, which equal the whole count up to 274,877 seconds.
    s.timeStamp = static_cast<uint32_t>(s.ticks);
    s.value1 = 100.0f * static_cast<float>(number);
    s.low = 100.0f;
    s.high = 1000.0f;
    s.precursorBytes = FloatBytes(precursors);
    // Five codes, addressed by position: index 2 carries the polarity, and index 4 is the one
    // KloConversionAnalysis sets to 1 for its condition spectrum.
    s.codeBytes = FloatBytes({0.0f, 0.0f, polarity, 0.0f, 0.0f});
    s.auxiliary = number;
    s.blocks.linePayload = std::move(lines);
    return s;
}

}  // namespace

KloAnalysisDescription KloConversionAnalysis(bool withConditionSpectrum) {
    KloAnalysisDescription d;
    d.layout = kKloLayout5;

    // This entry gives a name to the id that Lines() puts on its energy item. The two must share
    // kKloCollisionEnergyId, or the stored value has no entry in the table.
    KloVarTabEntryRecord energy;
    energy.id = kKloCollisionEnergyId;
    energy.kind = 1;
    energy.text0 = "Collision_Energy_Act";
    energy.text1 = "Collision Energy";
    d.varTab.entries.push_back(energy);

    KloUserRecord user;
    // The user record repeats the keys of the analysis record, so the two agree whatever default
    // keys the analysis has.
    user.userKey1 = d.analysis.userKey1;
    user.userKey2 = d.analysis.userKey2;
    user.userName = "Ann Smith";
    d.users = {user};
    // The record is assigned before its field is set through the arrow, as there is nothing to
    // point to until then. The registration, instrument and sample below follow the same order.
    d.method = KloMethodRecord{};
    d.method->methodName = "Method 1";
    d.registration = KloRegistrationRecord{};
    d.registration->text1 = "Acquire";
    d.registration->text2 = "4.2";
    KloComponentBlock component;
    component.record.text4 = "12.5";
    d.components = {component};
    d.instrument = KloInstrumentRecord{};
    d.instrument->text2 = "Trap_1";
    d.sample = KloSampleRecord{};
    d.sample->sampleName = "Sample";

    KloSpectrumDescription ms1 = Spectrum(1, 1, 0.0f, {}, Lines({{150.5f, 20.0f}, {300.25f, 40.0f}}));
    ms1.blocks.profilePayload = KloProfilePayload(Profile(1000, {5, 6, 7, 8, 9}));
    // This spectrum gets line data alone. KloMs1WithoutProfileBeforeMs2 relies on the absent
    // profile, and KloWithEveryProfile fills it in.
    KloSpectrumDescription ms2a =
        Spectrum(2, 2, 1.0f, {500.5f}, Lines({{250.5f, 11.0f}, {499.75f, 12.0f}}, 35.0f));
    KloSpectrumDescription ms2b = Spectrum(3, 3, 1.0f, {600.75f}, Lines({{350.125f, 13.0f}}, 20.0f));
    ms2b.blocks.profilePayload = KloProfilePayload(Profile(2000, {3, 4, 5}));
    d.spectra = {ms1, ms2a, ms2b};
    if (withConditionSpectrum) {
        KloSpectrumDescription condition = Spectrum(4, 4, 0.0f, {}, Lines({{120.5f, 7.0f}}));
        // Spectrum() has no parameter for the fifth code, so the whole code list is replaced; the
        // first four codes stay as it set them, polarity 0 included.
        condition.codeBytes = FloatBytes({0.0f, 0.0f, 0.0f, 0.0f, 1.0f});
        d.spectra.push_back(condition);
    }
    return d;
}

KloAnalysisDescription KloBundledSampleAnalysis() { return KloConversionAnalysis(false); }

KloAnalysisDescription KloWithEveryProfile() {
    KloAnalysisDescription d = KloConversionAnalysis();
    KloProfilePayloadDescription profile;
    profile.first = 1500;
    profile.last = 1502;
    profile.words = {2, 4, 6};
    // Position 1 is spectrum 2, the one the base analysis leaves without a profile. The
    // bounds-checked at() throws should the base ever hold fewer spectra.
    d.spectra.at(1).blocks.profilePayload = KloProfilePayload(profile);
    return d;
}

KloAnalysisDescription KloNumberedFrom(uint32_t first) {
    KloAnalysisDescription d = KloConversionAnalysis();
    // Changes the number alone: ticks, value1 and auxiliary keep what they got from the old
    // numbers 1 to 3. With `first` 7 the spectra become 7, 8 and 9.
    for (std::size_t i = 0; i < d.spectra.size(); ++i) d.spectra[i].number = first + static_cast<uint32_t>(i);
    return d;
}

namespace {

/// The blocks of `image` written through the Tarnex writer into `folder`/writing.klo, every
/// session's in order; `copy` is called once `blocks` of them are written (all when none), before
/// the writer closes its session.
void WriteThroughWriter(const TarnexImage& image, const std::filesystem::path& folder,
                        std::optional<std::size_t> blocks, const std::function<void()>& copy) {
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    const fs::path built = folder / "built.klo";
    image.WriteTo(built);
    {
        // The inner scope ends both objects before a finished file is handed to `copy` and before
        // built.klo is removed. The writer is declared last and so is destroyed first.
        Tarnex::CTarnex source(built.string(), true);
        Tarnex::CTarnex writer((folder / "writing.klo").string(), false, Tarnex::TarnexAccess::ReadWrite);
        std::size_t written = 0;
        for (const auto& session : source.Sessions()) {
            for (const Tarnex::DirEntry& entry : session->Directory().Entries()) {
                // Leaves the inner loop only. Later sessions are still visited, but each stops at
                // its first entry because `written` no longer changes. A limit of 0 writes no
                // block.
                if (blocks && written == *blocks) break;
                Tarnex::eDataBlockType type = Tarnex::DATABLOCK_NONE;
                uint32_t flags = 0;
                Tarnex::KeyArray keys{};
                QORV::GVL::GENERIC::CBinary payload;
                source.ReadDataBlockDirect(entry.id, type, flags, keys, payload);
                writer.AddDataBlockDirect(type, flags, keys, payload, 0);
                ++written;
            }
        }
        // Asking for 12 blocks of an image that holds 9 throws here, before `copy` can pass on a
        // file that is shorter than the test expects.
        if (blocks && written != *blocks) throw std::invalid_argument("the image holds fewer blocks");
        // Runs while the writer is still alive, so the file has not been closed yet. Moving this
        // call out of the scope would hand over a finished file instead.
        if (blocks) copy();
    }
    if (!blocks) copy();
    fs::remove(built);
}

}  // namespace

std::filesystem::path WriteKloWhileWritten(const TarnexImage& image, const std::filesystem::path& folder,
                                           std::size_t blocks) {
    namespace fs = std::filesystem;
    // Read while the writer holds its session open.
    WriteThroughWriter(image, folder, blocks, [&] {
        // An analysis.klo left in the folder by an earlier call is replaced; without the option
        // copy_file would fail on it.
        fs::copy_file(folder / "writing.klo", folder / "analysis.klo", fs::copy_options::overwrite_existing);
    });
    fs::remove(folder / "writing.klo");
    return folder;
}

std::filesystem::path WriteKloThroughWriter(const TarnexImage& image, const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    // With no limit the callback runs after the writer is destroyed, so the finished file can be
    // renamed instead of copied.
    WriteThroughWriter(image, folder, std::nullopt,
                       [&] { fs::rename(folder / "writing.klo", folder / "analysis.klo"); });
    return folder;
}

KloWriterStates RecordKloWriterStates(const TarnexImage& image, const std::filesystem::path& folder,
                                      std::optional<std::size_t> closeAfter) {
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    const fs::path built = folder / "built.klo";
    image.WriteTo(built);
    auto recorder = std::make_shared<WriterStateRecorder>();
    // `closing` is computed before the writer's destructor runs, by counting the writes still to
    // come. With 20 states recorded, the directory block's id becomes state 20, its header 21,
    // payload 22, checksum 23 and the session checksum 24, hence the 4 added below.
    KloWriterStates run;
    {
        Tarnex::CTarnex source(built.string(), true);
        // The hooks are in place before the writer is made and, being declared before it, outlast
        // it. The recorder therefore also sees the writes made while the writer closes its last
        // session.
        Tarnex::ScopedTarnexHooks scope(recorder);
        Tarnex::CTarnex writer((folder / "writing.klo").string(), false, Tarnex::TarnexAccess::ReadWrite);
        std::size_t written = 0;
        for (const auto& session : source.Sessions()) {
            for (const Tarnex::DirEntry& entry : session->Directory().Entries()) {
                Tarnex::eDataBlockType type = Tarnex::DATABLOCK_NONE;
                uint32_t flags = 0;
                Tarnex::KeyArray keys{};
                QORV::GVL::GENERIC::CBinary payload;
                source.ReadDataBlockDirect(entry.id, type, flags, keys, payload);
                // The block id goes to the file header first, then a new session's header.
                const std::size_t before = recorder->states.size();
                writer.AddDataBlockDirect(type, flags, keys, payload, 0);
                // A directory of one entry means that this block opened the session. With 10
                // states before the call, the block id is state 10 and the session header state
                // 11, so `opened` is 11. A later session overwrites the value, which leaves that
                // of the last one.
                if (writer.WriteSession()->Directory().Entries().size() == 1) run.opened = before + 1;
                if (closeAfter && ++written == *closeAfter) writer.CloseWriteSession();
            }
        }
        // The directory block's id, its header, payload and checksum, then the session checksum.
        run.closing = recorder->states.size() + 4;
    }
    fs::remove(built);
    fs::remove(folder / "writing.klo");
    // Taken after the scope has ended, when the closing writes are among the states.
    run.states = std::move(recorder->states);
    return run;
}

std::vector<uint8_t> KloMsmsExtension() {
    const auto record = [](int32_t own, int32_t parent) {
        QORV::OMRA::EnhancedMSMSData data;
        data.SetValue(7);
        data.SetSecondPair({own, 0});
        data.SetFirstPair({parent, 0});
        QORV::GVL::GENERIC::OHeapBinary out;
        data.Serialize(out);
        return out.GetBytes();
    };
    // Each key equals the record's own number. Parent 0 marks spectrum 1 as having none, and the
    // other two name spectrum 1.
    return KloExtensionImage({{1, record(1, 0)}, {2, record(2, 1)}, {3, record(3, 1)}});
}

KloAnalysisDescription KloMs1WithoutProfileBeforeMs2() {
    KloAnalysisDescription d = KloConversionAnalysis();
    // An empty precursor list is what makes the spectrum an MS1. Its polarity code 1 and its
    // collision energy item stay in place.
    d.spectra.at(1).precursorBytes.clear();
    return d;
}

KloAnalysisDescription KloMs3History() {
    KloAnalysisDescription d = KloConversionAnalysis();
    d.spectra.at(1).precursorBytes = FloatBytes({445.12f});
    // The list runs from the outermost precursor inwards, so its first value repeats the precursor
    // of spectrum 2 and its length of two makes an MS3.
    d.spectra.at(2).precursorBytes = FloatBytes({445.12f, 600.0f});
    return d;
}

KloAnalysisDescription KloLongPrecursorList(std::size_t values) {
    KloAnalysisDescription d = KloConversionAnalysis();
    std::vector<float> list;
    list.reserve(values);
    // Writing the bound as i + 1 < values leaves the last place for the NaN and does not wrap at
    // 0. Three values give 500.5, 500.75 and NaN, one gives NaN alone, and none gives an empty
    // list.
    for (std::size_t i = 0; i + 1 < values; ++i)
        list.push_back(500.5f + 0.25f * static_cast<float>(i % 4000));
    if (values != 0) list.push_back(std::numeric_limits<float>::quiet_NaN());
    d.spectra.at(1).precursorBytes = FloatBytes(list);
    return d;
}

KloAnalysisDescription KloMsnAnalysis(const std::vector<std::vector<float>>& precursorLists) {
    KloAnalysisDescription d = KloConversionAnalysis();
    d.spectra.clear();
    for (std::size_t i = 0; i < precursorLists.size(); ++i) {
        // Number, seconds, intensities and profile range all derive from s. For s = 2 the lines
        // are (300, 20) and (600, 200.25) and the profile covers points 2000 to 2002.
        const auto s = static_cast<uint32_t>(i + 1);
        const float f = static_cast<float>(s);
        KloSpectrumDescription spectrum = Spectrum(
            s, s, 0.0f, precursorLists[i], Lines({{300.0f, 10.0f * f}, {600.0f, 100.0f * f + 0.25f}}));
        spectrum.blocks.profilePayload =
            KloProfilePayload(Profile(1000 * static_cast<int32_t>(s), {5, 6, 7}));
        d.spectra.push_back(spectrum);
    }
    return d;
}

}  // namespace test
}  // namespace lumivane
