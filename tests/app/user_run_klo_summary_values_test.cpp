// The user-run fault table's rows of KLO summary values read from a summary collection that fails
// its checksum, each held to what other words of the file say: a precursor list to the spectrum's
// own line data, a retention time to the order of the other spectra's times, a precursor m/z to
// what an m/z can be. A spectrum nothing vouches for is left out and counted; the others keep
// their numbers. A long precursor list holding a value no m/z can be, in summaries that match
// their checksum, is read as stored.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/klo_test_analyses.h"
#include "tests/app/user_run_support.h"
#include "tests/support/klo_analysis_builder.h"

namespace lumivane {
namespace test {
namespace {

std::vector<uint8_t> FloatBytes(const std::vector<float>& values) {
    std::vector<uint8_t> bytes(values.size() * sizeof(float));
    if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

uint32_t WordAt(const TarnexImage& image, std::size_t at) {
    uint32_t value = 0;
    std::memcpy(&value, image.bytes.data() + at, sizeof value);
    return value;
}

/// Where each summary item of the collection block of session 1 begins.
std::vector<uint32_t> SummaryItems(const TarnexImage& image) {
    for (const TarnexBlockInfo& block : image.sessions.at(0).blocks) {
        if (WordAt(image, block.offset + 12) != kKloSummaryCollection) continue;
        const uint32_t count = block.offset + 48;
        std::vector<uint32_t> items;
        for (uint32_t at = count + 4, i = 0; i < WordAt(image, count); ++i, at += 4 + WordAt(image, at))
            items.push_back(at + 4);
        return items;
    }
    return {};
}

/// Line data of two lines, with the collision energy and, where given, the precursor list.
std::vector<uint8_t> LinesWith(std::vector<std::pair<float, float>> lines, float energy,
                               const std::vector<float>* precursors) {
    KloLinePayloadDescription payload;
    payload.constant = 1.0f;
    payload.lines = std::move(lines);
    if (energy > 0.0f)
        payload.items.push_back(KloValuesItem({{kKloCollisionEnergyId, KloFloatBits(energy)}}));
    if (precursors != nullptr) payload.items.push_back(KloPrecursorListItem(*precursors));
    return KloLinePayload(payload);
}

class KloSummaryValueFamily : public UserFaults,
                              public ::testing::WithParamInterface<FaultFamily<KloSummaryValueFamily>> {
public:
    std::vector<FaultCase> KloSummaryValueCases() {
        std::vector<FaultCase> rows;
        // `d` built, with one bit of summary item `item` flipped at `at`.
        const auto damaged = [&](const std::string& name, const KloAnalysisDescription& d, std::size_t item,
                                 uint32_t at, uint8_t bit) {
            const TarnexImage image = BuildKloAnalysis(d);
            return WriteKlo(name, image, {{SummaryItems(image).at(item) + at, bit}});
        };
        const std::string given =
            "analysis.klo: the spectrum summaries, which do not match their checksum, give ";
        const auto row = [&](const std::string& name, const fs::path& folder,
                             const std::vector<std::string>& told, const std::vector<std::string>& scans) {
            std::vector<std::string> warnings = {
                "analysis.klo: spectrum summaries (block type 0x13D, keys 101, 202, -, 2000, 7) of spectra "
                "1-3 at "
                "0x72a: block checksum does not match; its data are used as stored"};
            warnings.insert(warnings.end(), told.begin(), told.end());
            FaultCase c = WarnedRow(name, folder, {"-f", "mzXML"}, warnings);
            c.written = {"Sample.mzXML"};
            for (const std::string& scan : scans) c.writtenHolds.push_back({"Sample.mzXML", scan});
            return c;
        };
        const std::string scan2 =
            "<scan num=\"2\" centroided=\"1\" retentionTime=\"PT2.00000000S\" polarity=\"-\" msLevel=\"2\" "
            "collisionEnergy=\"35\" peaksCount=\"2\" lowMz=\"250.50000000\"";
        const std::string scan3 =
            "<scan num=\"3\" centroided=\"1\" retentionTime=\"PT3.00000000S\" polarity=\"-\" msLevel=\"2\" "
            "collisionEnergy=\"20\" peaksCount=\"1\" lowMz=\"350.12500000\"";

        // Spectrum 1 (MS1) with four spectrum codes: one bit of its precursor list's length (0 ->
        // 16) reads the codes' length and three codes as four precursors, and the item still fits
        // its layout. Where its line data hold its precursor list (none), the MS level is theirs
        // and spectrum 1 is written; where they hold no list, nothing vouches for one, and
        // spectrum 1 is left out and counted. Either way the others keep their numbers.
        const std::string fourPrecursors =
            given + "spectrum 1 the precursor m/z 2.24208e-44, 0, 0, 1 (MS level 5)";
        for (const bool ownList : {true, false}) {
            KloAnalysisDescription d = KloConversionAnalysis();
            d.spectra.at(0).codeBytes = FloatBytes({0.0f, 0.0f, 1.0f, 0.0f});
            const std::vector<float> none;
            d.spectra.at(0).blocks.linePayload =
                LinesWith({{150.5f, 20.0f}, {300.25f, 40.0f}}, 0.0f, ownList ? &none : nullptr);
            const fs::path folder = damaged(
                ownList ? "klo-summary-precursors-own.d" : "klo-summary-precursors-none.d", d, 0, 44, 0x10);
            const std::string name =
                "one bit of spectrum 1's precursor length in the KLO summaries, its line data "
                "holding ";
            if (ownList) {
                FaultCase c =
                    row(name + "its precursor list", folder,
                        {fourPrecursors +
                         ", where its line data hold none (MS level 1); those of its line data are taken"},
                        {"scanCount=\"3\"",
                         "<scan num=\"1\" centroided=\"1\" retentionTime=\"PT1.00000000S\" "
                         "msLevel=\"1\" peaksCount=\"2\" lowMz=\"150.50000000\"",
                         scan2, scan3});
                c.notInErr = {"spectra written"};
                rows.push_back(c);
            } else {
                rows.push_back(row(name + "none", folder,
                                   {fourPrecursors + ", which no m/z can be; spectrum 1 is not written",
                                    "2 of 3 spectra written"},
                                   {"scanCount=\"2\"", scan2, scan3}));
            }
        }

        // Spectrum 2's precursor 445.12, one bit of it in its summary. Bit 22 (317.12): where its
        // line data hold 445.12, theirs is taken. The sign bit (-445.12), its line data holding no
        // list: no m/z can be below 0, and nothing else gives one; spectrum 2 is left out.
        for (const bool ownList : {true, false}) {
            KloAnalysisDescription d = KloConversionAnalysis();
            d.spectra.at(1).precursorBytes = FloatBytes({445.12f});
            const std::vector<float> own = {445.12f};
            d.spectra.at(1).blocks.linePayload =
                LinesWith({{250.5f, 11.0f}, {499.75f, 12.0f}}, 35.0f, ownList ? &own : nullptr);
            if (ownList) {
                FaultCase c =
                    row("bit 22 of spectrum 2's precursor in the KLO summaries, its line data holding it",
                        damaged("klo-summary-precursor-317.d", d, 1, 50, 0x40),
                        {given +
                         "spectrum 2 the precursor m/z 317.12 (MS level 2), where its line data hold 445.12 "
                         "(MS level 2); those of its line data are taken"},
                        {"scanCount=\"3\"", scan2,
                         "<precursorMz precursorIntensity=\"-1.0\">445.11999512</precursorMz>"});
                c.notInErr = {"317.12000", "spectra written"};
                rows.push_back(c);
            } else {
                FaultCase c =
                    row("the sign bit of spectrum 2's precursor in the KLO summaries",
                        damaged("klo-summary-precursor-sign.d", d, 1, 51, 0x80),
                        {given + "spectrum 2 the precursor m/z -445.12 (MS level 2), which no m/z can be; "
                                 "spectrum 2 is not written",
                         "2 of 3 spectra written"},
                        {"scanCount=\"2\"", scan3});
                rows.push_back(c);
                // An exponent bit instead (0x43 -> 0x03): a positive float the writers would print
                // as an m/z of 0 is no m/z either.
                rows.push_back(row(
                    "bit 30 of spectrum 2's precursor in the KLO summaries",
                    damaged("klo-summary-precursor-tiny.d", d, 1, 51, 0x40),
                    {given + "spectrum 2 the precursor m/z 1.30809e-36 (MS level 2), which no m/z can be; "
                             "spectrum 2 is not written",
                     "2 of 3 spectra written"},
                    {"scanCount=\"2\"", scan3}));
            }
        }

        // Times 1, 2 and 3 s; one bit of spectrum 2's 64-bit ticks (31250 -> 14866, 0.951 s) puts
        // it before spectrum 1. Spectra 1 and 2 each lie on one of the two longest runs of times
        // in order, neither on both: nothing settles which is damaged, and both times are
        // withheld. Spectrum 3's lies on every such run and is kept.
        {
            const std::string unconfirmed =
                ", which the order of the other spectra's times does not confirm; ";
            FaultCase c =
                row("bit 14 of spectrum 2's time stamp in the KLO summaries, before spectrum 1's",
                    damaged("klo-summary-time-order.d", KloConversionAnalysis(), 1, 33, 0x40),
                    {given + "spectrum 1 the retention time 1 s" + unconfirmed +
                         "spectrum 1 is written without it",
                     given + "spectrum 2 the retention time 0.951424 s" + unconfirmed +
                         "spectrum 2 is written without it"},
                    {"scanCount=\"3\"", "<scan num=\"1\" centroided=\"1\" polarity=\"+\" msLevel=\"1\"",
                     "<scan num=\"2\" centroided=\"1\" polarity=\"-\" msLevel=\"2\"", scan3});
            c.notInErr = {"spectra written"};
            rows.push_back(c);
        }
        {
            // 64 zero bytes over the end of the summaries and the head of spectrum 1's line block:
            // the summaries, failing their checksum, have the spectra's line data looked at for
            // their precursors; spectrum 1's, which cannot be read, is told lost and counted when
            // the conversion reads it, not only when the summaries are checked.
            TarnexImage image = BuildKloAnalysis(KloConversionAnalysis());
            uint32_t line1 = 0;
            for (const TarnexBlockInfo& block : image.sessions.at(0).blocks)
                if (WordAt(image, block.offset + 12) == kKloAnalysisData &&
                    WordAt(image, block.offset + 36) == 1 &&
                    WordAt(image, block.offset + 40) == kKloLineDataKind)
                    line1 = block.offset;
            for (uint32_t at = line1 - 38; at < line1 + 26; ++at) image.bytes.at(at) = 0;
            FaultCase c = row("64 zero bytes over the KLO summaries' end and spectrum 1's line block header",
                              WriteKlo("klo-summary-end-line-head.d", image), {}, {"scanCount=\"2\""});
            c.err.push_back(warning(c.folder,
                                    "analysis.klo: line data (block type 0x13B, keys 101, 202, 1, 2000, 7) "
                                    "of spectrum 1 (id 12) in session 1 at " +
                                        hex(line1) +
                                        ": block header damaged: magic 0x00000000 instead of 0xdada0bfa; "
                                        "the line data of spectrum 1 are lost"));
            c.err.push_back(warning(c.folder, "2 of 3 spectra written"));
            rows.push_back(c);
        }
        {
            // Summaries that match their checksum, spectrum 2's precursor list 100,000 values long,
            // the last NaN: the list is used as stored, the NaN left out where it is written.
            // Whether another length of the list fits the item is told from the words behind each
            // length, in time linear in the list's length (reading the item with each length in
            // turn took minutes); bench/klo_precursor_length.cpp measures it.
            FaultCase c = WarnedRow(
                "a KLO summary's precursor list of 100,000 values, the last NaN",
                WriteKlo("klo-summary-long-precursor-list.d", BuildKloAnalysis(KloLongPrecursorList(100000))),
                {"-f", "mzXML"},
                {"spectrum 2: its precursor m/z NaN is not a finite number; the precursor is left out"});
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""}};
            c.notInErr = {"checksum", "spectra written"};
            rows.push_back(c);
        }
        return rows;
    }
};

TEST_P(KloSummaryValueFamily, EachFaultSaysWhatAndWhere) {
    for (const FaultCase& c : (this->*GetParam().rows)()) CheckFault(c);
}

using SummaryValueFamily = FaultFamily<KloSummaryValueFamily>;

INSTANTIATE_TEST_SUITE_P(Table, KloSummaryValueFamily,
                         ::testing::Values(SummaryValueFamily{"KloSummaryValue",
                                                              &KloSummaryValueFamily::KloSummaryValueCases}),
                         FaultFamilyName<KloSummaryValueFamily>);

}  // namespace
}  // namespace test
}  // namespace lumivane
