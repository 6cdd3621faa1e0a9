// The OBO ontology reader: reading a PSI-MS-sized file and looking names up.
//
// The mzML writer names every cvParam through COboReader::FindTerm, several per spectrum, so a
// look-up must not walk the term list. BM_FindTerm answers from the reader's index;
// BM_FindTermLinearScan is the obvious baseline, the same accessions found by scanning the terms
// from the first. BM_ReadText parses the whole text (throughput per byte). The text is generated:
// 6,000 terms shaped as psi-ms.obo's, every tenth obsolete with a replacement.

#include "app/mzml/obo_reader.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

using QORV::LMV::COboReader;

namespace {

constexpr int kTerms = 6000;

std::string Accession(int number) {
    std::string digits = std::to_string(1000000 + number);
    return "MS:" + digits;
}

std::string GeneratedOntology() {
    std::string text = "format-version: 1.2\ndata-version: 4.1.28\nremark: namespace: MS\n\n";
    for (int i = 0; i < kTerms; ++i) {
        text += "[Term]\nid: " + Accession(i) + "\nname: generated term number " + std::to_string(i) +
                "\ndef: \"A term made for measuring the reader.\" [PSI:MS]\nis_a: MS:1000000 ! root\n";
        if (i % 10 == 9) text += "is_obsolete: true\nreplaced_by: " + Accession(i - 1) + "\n";
        text += "\n";
    }
    return text;
}

std::vector<std::string> LookedUpAccessions() {
    std::vector<std::string> accessions;
    for (int i = 0; i < kTerms; i += kTerms / 16) accessions.push_back(Accession(i + 9));
    return accessions;
}

void BM_ReadText(benchmark::State& state) {
    const std::string text = GeneratedOntology();
    for (auto _ : state) {
        const COboReader reader = COboReader::FromText(text);
        benchmark::DoNotOptimize(reader.terms.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_FindTerm(benchmark::State& state) {
    const COboReader reader = COboReader::FromText(GeneratedOntology());
    const std::vector<std::string> accessions = LookedUpAccessions();
    for (auto _ : state) {
        for (const std::string& accession : accessions) {
            std::string name = reader.FindTerm(accession);
            benchmark::DoNotOptimize(name.data());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(accessions.size()));
}

void BM_FindTermLinearScan(benchmark::State& state) {
    const COboReader reader = COboReader::FromText(GeneratedOntology());
    const std::vector<std::string> accessions = LookedUpAccessions();
    for (auto _ : state) {
        for (const std::string& accession : accessions) {
            std::string key = accession;
            std::string name;
            for (std::size_t step = 0; step <= reader.terms.size(); ++step) {
                const QORV::LMV::COboTerm* match = nullptr;
                for (const QORV::LMV::COboTerm& term : reader.terms) {
                    if (term.id == key) {
                        match = &term;
                        break;
                    }
                }
                if (match == nullptr) break;
                if (!match->isObsolete || match->replacedBy.empty()) {
                    name = match->name;
                    break;
                }
                key = match->replacedBy.substr(0, match->replacedBy.find(' '));
            }
            benchmark::DoNotOptimize(name.data());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(accessions.size()));
}

}  // namespace

BENCHMARK(BM_ReadText);
BENCHMARK(BM_FindTerm);
BENCHMARK(BM_FindTermLinearScan);

BENCHMARK_MAIN();
