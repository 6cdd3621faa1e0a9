// Escaping text for XML output, as the writers escape values and the markup document its text.
//
// AppendEscapedText and AppendEscapedAttribute against a plain append of the same bytes (the
// speed of copying, which escaping cannot beat) on three kinds of text: plain ASCII words,
// ASCII with a markup character every 16 bytes, and UTF-8 with multi-byte characters.
// Throughput is per input byte; the output buffer is reused, as a writer reuses its buffer.

#include "platform/markup/xml_text.h"

#include <benchmark/benchmark.h>

#include <string>

using lumivane::platform::AppendEscapedAttribute;
using lumivane::platform::AppendEscapedText;

namespace {

std::string Text(int kind) {
    const char* piece = kind == 0   ? "spectrum value "
                        : kind == 1 ? "a<b & c>d \"q\" '"
                                    : "\xC2\xB5m/z \xE2\x82\xAC\xF0\x9D\x84\x9E ";
    std::string text;
    while (text.size() < (1u << 16)) text += piece;
    return text;
}

template <void (*Append)(std::string&, std::string_view)>
void BM_Escape(benchmark::State& state) {
    const std::string text = Text(static_cast<int>(state.range(0)));
    std::string out;
    for (auto _ : state) {
        out.clear();
        Append(out, text);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void PlainAppend(std::string& out, std::string_view text) { out.append(text.data(), text.size()); }

}  // namespace

BENCHMARK_TEMPLATE(BM_Escape, PlainAppend)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK_TEMPLATE(BM_Escape, AppendEscapedText)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK_TEMPLATE(BM_Escape, AppendEscapedAttribute)->Arg(0)->Arg(1)->Arg(2);

BENCHMARK_MAIN();
