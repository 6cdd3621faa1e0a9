// Peak encoding of the mzXML and mzData writers.
//
// Base64: our table encoder against Crypto++'s Base64Encoder with line breaks off (the same
// bytes), on 1.6 MB (a 200,000-point profile spectrum as 64-bit pairs) and 16 kB; throughput
// per input byte. BM_ReadAndEncodePeaks: one whole spectrum (the spectrum reader's array step,
// ReadDataArrays, then EncodePeakTexts: network-order packing, three base64 texts) for a 200,000-point
// profile and a 2,000-point centroid spectrum, with 32- and 64-bit values; throughput per point.

#include "app/engine/peak_encoding.h"

#include <benchmark/benchmark.h>
#include <cryptopp/base64.h>
#include <cryptopp/filters.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/engine/base64.h"
#include "app/engine/export_job.h"

namespace {

std::string Bytes(std::size_t size) {
    std::string bytes(size, '\0');
    uint32_t state = 12345;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

void BM_Base64Ours(benchmark::State& state) {
    const std::string bytes = Bytes(static_cast<std::size_t>(state.range(0)));
    std::string text;
    for (auto _ : state) {
        text.clear();
        QORV::LMV::AppendBase64(text, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Base64Cryptopp(benchmark::State& state) {
    const std::string bytes = Bytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string text;
        CryptoPP::StringSource source(reinterpret_cast<const CryptoPP::byte*>(bytes.data()), bytes.size(),
                                      true,
                                      new CryptoPP::Base64Encoder(new CryptoPP::StringSink(text), false));
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_Base64Ours)->Arg(1600000)->Arg(16000);
BENCHMARK(BM_Base64Cryptopp)->Arg(1600000)->Arg(16000);

/// Spectrum data held in memory, as a back end hands out a decoded spectrum.
class MemoryData : public QORV::OMRA::READ::IMSSpectrumData {
public:
    explicit MemoryData(std::size_t points) : m_intensities(points), m_masses(points), m_indices(points) {
        for (std::size_t i = 0; i < points; ++i) {
            m_indices[i] = static_cast<double>(i);
            m_masses[i] = 100.0 + 0.01 * static_cast<double>(i);
            m_intensities[i] = (i % 7 == 0) ? 0.0 : 1000.0 + static_cast<double>(i % 997);
        }
    }
    QORV::OMRA::DataElementType GetDataType() const override { return QORV::OMRA::DataElementType::Real64; }
    void GetIntensities(std::vector<double>& v) const override { v = m_intensities; }
    void GetIntensities(std::vector<float>& v) const override {
        v.assign(m_intensities.begin(), m_intensities.end());
    }
    void GetIntensities(std::vector<uint32_t>& v) const override { v.assign(m_intensities.size(), 0); }
    void GetIntensities(std::vector<int32_t>& v) const override { v.assign(m_intensities.size(), 0); }
    void GetMasses(std::vector<double>& v) const override { v = m_masses; }
    void GetIndices(std::vector<double>& v) const override { v = m_indices; }
    void GetMassRange(double& low, double& high) const override {
        low = m_masses.front();
        high = m_masses.back();
    }

private:
    std::vector<double> m_intensities, m_masses, m_indices;
};

void BM_ReadAndEncodePeaks(benchmark::State& state) {
    const auto points = static_cast<std::size_t>(state.range(0));
    const QORV::LMV::ConversionContext context(nullptr, state.range(1) == 64);
    const auto data = std::make_shared<MemoryData>(points);
    std::string pairs, masses, intensities;
    std::vector<double> massList, intensityList;
    for (auto _ : state) {
        if (!QORV::LMV::ReadDataArrays(*data, false, nullptr, massList, intensityList))
            state.SkipWithError("lengths");
        const int32_t count =
            QORV::LMV::EncodePeakTexts(context, massList, intensityList, false, pairs, masses, intensities);
        benchmark::DoNotOptimize(count);
        benchmark::DoNotOptimize(pairs.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_ReadAndEncodePeaks)->Args({200000, 32})->Args({200000, 64})->Args({2000, 32})->Args({2000, 64});

}  // namespace

BENCHMARK_MAIN();
