// Reading and writing doubles as text in the C locale.
//
// parseReal (from_chars underneath) against strtod_l with a C locale and against extraction
// from a classic-locale istringstream (what several readers used before); formatShortest,
// formatReal(17) and formatReal(6) against snprintf "%.17g" and "%g". The values spread over
// the whole exponent range with full 17-digit mantissas, the hard case for both directions.
// Throughput is per value.

#include "foundation/sysutils/src/lib/number_text.h"

#include <benchmark/benchmark.h>
#include <locale.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Times number parsing and formatting over one fixed set of 4096 positive doubles. Values makes
// the numbers and Texts turns them into strings; RunParse and RunFormat prepare that input before
// their timed loops and take the conversion as a callable, so the benchmarks differ only in the
// lambda they pass. Both count items as iterations times 4096, which makes the reported rates
// comparable.
constexpr std::size_t kCount = 4096;

std::vector<double> Values() {
    // The fixed seed gives each benchmark in a run the same numbers.
    std::mt19937_64 engine(11);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-300, 300);
    std::vector<double> values(kCount);
    // The results lie between 1e-300 and just under 1e301, inside the normal range of a double, so
    // none overflows or becomes subnormal.
    for (double& value : values) value = mantissa(engine) * std::pow(10.0, exponent(engine));
    return values;
}

std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    // 17 significant digits are enough to identify a double uniquely.
    for (double value : Values()) texts.push_back(qorv::sys::formatReal(value, 17));
    return texts;
}

template <class Parse>
void RunParse(benchmark::State& state, Parse parse) {
    const std::vector<std::string> texts = Texts();
    for (auto _ : state) {
        double sum = 0.0;
        // Summing makes every parsed result count, so no call can be dropped. The sum stays
        // finite: 4096 values below 1e301 add up to less than 4.1e304.
        for (const std::string& text : texts) sum += parse(text);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * texts.size()));
}

void ParseReal(benchmark::State& state) {
    RunParse(state, [](const std::string& text) { return qorv::sys::parseReal(text).value; });
}
BENCHMARK(ParseReal);

void ParseRealStreamOptions(benchmark::State& state) {
    RunParse(state, [](const std::string& text) {
        return qorv::sys::parseReal(text, qorv::sys::NumberTextOptions::StreamExtraction()).value;
    });
}
BENCHMARK(ParseRealStreamOptions);

void StrtodCLocale(benchmark::State& state) {
    const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
    RunParse(state, [c](const std::string& text) { return strtod_l(text.c_str(), nullptr, c); });
    // The lambda holds only a copy of the handle, so the locale must outlive RunParse.
    freelocale(c);
}
BENCHMARK(StrtodCLocale);

void IstringstreamClassic(benchmark::State& state) {
    RunParse(state, [](const std::string& text) {
        std::istringstream in(text);
        // A new stream starts with the global locale, so the classic one has to be set before
        // extracting. Building the stream is part of the time per value.
        in.imbue(std::locale::classic());
        double value = 0.0;
        in >> value;
        return value;
    });
}
BENCHMARK(IstringstreamClassic);

template <class Format>
void RunFormat(benchmark::State& state, Format format) {
    const std::vector<double> values = Values();
    std::string text;
    for (auto _ : state) {
        for (double value : values) {
            // The formatters append, so the text must be emptied for each value; clearing normally
            // keeps the capacity, which spares repeated allocation.
            text.clear();
            format(text, value);
            benchmark::DoNotOptimize(text.data());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}

void FormatShortest(benchmark::State& state) {
    RunFormat(state, [](std::string& text, double value) { qorv::sys::appendShortest(text, value); });
}
BENCHMARK(FormatShortest);

void FormatReal17(benchmark::State& state) {
    RunFormat(state, [](std::string& text, double value) { qorv::sys::appendReal(text, value, 17); });
}
BENCHMARK(FormatReal17);

void SnprintfG17(benchmark::State& state) {
    RunFormat(state, [](std::string& text, double value) {
        // The longest text here, such as 1.2345678901234567e-300, has 23 characters plus the
        // terminator, so length never exceeds what was written.
        char buffer[32];
        const int length = std::snprintf(buffer, sizeof buffer, "%.17g", value);
        text.append(buffer, static_cast<std::size_t>(length));
    });
}
BENCHMARK(SnprintfG17);

void FormatReal6(benchmark::State& state) {
    RunFormat(state, [](std::string& text, double value) { qorv::sys::appendReal(text, value, 6); });
}
BENCHMARK(FormatReal6);

void SnprintfG6(benchmark::State& state) {
    RunFormat(state, [](std::string& text, double value) {
        char buffer[32];
        // Plain %g means six significant digits, matching the 6 passed in FormatReal6.
        const int length = std::snprintf(buffer, sizeof buffer, "%g", value);
        text.append(buffer, static_cast<std::size_t>(length));
    });
}
BENCHMARK(SnprintfG6);

}  // namespace

// Defines main, so it must stand outside the unnamed namespace.
BENCHMARK_MAIN();
