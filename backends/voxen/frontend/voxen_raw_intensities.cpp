#include "backends/voxen/frontend/voxen_raw_intensities.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "backends/voxen/frontend/voxen_file_failure.h"
#include "calibration-core/src/utilities/transformation_functors.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

using lumivane::platform::FileDescriptor;
using lumivane::platform::FileError;
using qorv::calibration::Functors::detail::ChosenVectorWidth;
using qorv::calibration::Functors::detail::VectorWidth;

namespace {

constexpr bool kHostIsLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
constexpr std::size_t kValueBytes = sizeof(std::int32_t);
/// A thread keeps a buffer of up to 2 M values (8 MB) for its next reading; a larger one (an
/// ICR spectrum of millions of points) is released after its reading.
constexpr std::size_t kKeptBufferBytes = std::size_t{8} << 20;

[[noreturn]] void ThrowShortRead(const FileDescriptor& file, std::uint64_t expected,
                                 std::uint64_t delivered) {
    throw COMRAFileException(OmraError::FileReadIncomplete, __FILE__, __LINE__, file.Path(),
                             "intensity file cut short: " + std::to_string(expected) + " bytes expected, " +
                                 std::to_string(delivered) + " delivered");
}

/// The buffer a thread reuses from one reading to the next.
struct ThreadBuffer {
    std::vector<unsigned char> bytes;
    bool taken = false;
};

ThreadBuffer& TheThreadBuffer() {
    thread_local ThreadBuffer buffer;
    return buffer;
}

/// Sum, smallest and largest of the raw values (the sum of 2^32 values of 32 bits fits). The
/// extremes are kept as doubles, which hold every 32-bit value exactly: all three reductions
/// then have lanes of 8 bytes, as the simd loop needs.
struct RawStatistics {
    std::int64_t sum = 0;
    double lowest = 0.0;
    double highest = 0.0;
};

/// True when `count` 32-bit values times `scale` (a power of two) and every sum of them are
/// held exactly: at most 2^21 values keep each sum of the integers below 2^53, and the scale
/// keeps those multiples within the range of doubles without rounding.
bool ExactOnRawValues(std::size_t count, double scale) {
    constexpr std::size_t kMostValues = std::size_t{1} << 21;
    return count > 0 && count <= kMostValues && scale >= 0x1p-1074 && scale <= 0x1p970 &&
           std::ldexp(1.0, std::ilogb(scale)) == scale;
}

// The pass over the bytes: byte order, scaling and the integer statistics of `n` (> 0) values.
// Integer work and one IEEE multiplication per value: every vector width gives the same bits.
template <bool kSwap>
inline void ConvertBody(const unsigned char* bytes, std::size_t n, double scale, double* __restrict out,
                        RawStatistics& statistics) {
    std::int64_t sum = 0;
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -std::numeric_limits<double>::infinity();
#pragma omp simd reduction(+ : sum) reduction(min : lowest) reduction(max : highest)
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t word;
        std::memcpy(&word, bytes + i * kValueBytes, kValueBytes);
        if constexpr (kSwap) word = __builtin_bswap32(word);
        const auto value = static_cast<std::int32_t>(word);
        const auto exact = static_cast<double>(value);
        out[i] = exact * scale;
        sum += value;
        lowest = exact < lowest ? exact : lowest;
        highest = highest < exact ? exact : highest;
    }
    statistics.sum = sum;
    statistics.lowest = lowest;
    statistics.highest = highest;
}

// The same loop compiled for each vector width the batch conversions use.
template <bool kSwap>
[[gnu::flatten]] void ConvertSse2(const unsigned char* bytes, std::size_t n, double scale, double* out,
                                  RawStatistics& statistics) {
    ConvertBody<kSwap>(bytes, n, scale, out, statistics);
}
template <bool kSwap>
[[gnu::flatten, gnu::target("avx2")]] void ConvertAvx2(const unsigned char* bytes, std::size_t n,
                                                       double scale, double* out, RawStatistics& statistics) {
    ConvertBody<kSwap>(bytes, n, scale, out, statistics);
}
template <bool kSwap>
[[gnu::flatten, gnu::target("avx512f,prefer-vector-width=512")]] void ConvertAvx512(
    const unsigned char* bytes, std::size_t n, double scale, double* out, RawStatistics& statistics) {
    ConvertBody<kSwap>(bytes, n, scale, out, statistics);
}

template <bool kSwap>
void Convert(const unsigned char* bytes, std::size_t n, double scale, double* out,
             RawStatistics& statistics) {
    switch (ChosenVectorWidth()) {
        case VectorWidth::kAvx512:
            ConvertAvx512<kSwap>(bytes, n, scale, out, statistics);
            return;
        case VectorWidth::kAvx2:
            ConvertAvx2<kSwap>(bytes, n, scale, out, statistics);
            return;
        case VectorWidth::kSse2:
            break;
    }
    ConvertSse2<kSwap>(bytes, n, scale, out, statistics);
}

}  // namespace

void CheckRawValueBytes(const FileDescriptor& file, int count, std::uint64_t available) {
    // The count comes from a parameter file: it is checked against the file before anything is
    // allocated for it.
    const std::uint64_t expected = static_cast<std::uint64_t>(count) * kValueBytes;
    if (available < expected) ThrowShortRead(file, expected, available);
}

void ReadRawValueBytes(void* into, const FileDescriptor& file, int count) {
    const std::uint64_t expected = static_cast<std::uint64_t>(count) * kValueBytes;
    std::size_t got = 0;
    if (const int error =
            lumivane::platform::ReadFully(file.Get(), into, static_cast<std::size_t>(expected), got)) {
        throw COMRAFileException(OmraError::FileReadIncomplete, __FILE__, __LINE__, file.Path(),
                                 "cannot read the intensity file: " + SystemErrorText(error));
    }
    if (got != expected) ThrowShortRead(file, expected, got);  // the file shrank meanwhile
}

VoxenRawIntensities::VoxenRawIntensities() : m_bytes(&m_own) {
    ThreadBuffer& buffer = TheThreadBuffer();
    if (!buffer.taken) {
        buffer.taken = true;
        m_bytes = &buffer.bytes;
        m_borrowed = true;
    }
}

VoxenRawIntensities::~VoxenRawIntensities() {
    if (!m_borrowed) return;
    ThreadBuffer& buffer = TheThreadBuffer();
    if (buffer.bytes.capacity() > kKeptBufferBytes) std::vector<unsigned char>().swap(buffer.bytes);
    buffer.taken = false;
}

void VoxenRawIntensities::Read(const std::string& path, int count) {
    m_count = 0;
    m_fileBytes = 0;
    FileDescriptor file;
    std::uint64_t length = 0;
    if (FileError error = lumivane::platform::OpenRegularFileForReading(path, file, length)) {
        throw COMRAFileException(OmraError::FileNotOpened, __FILE__, __LINE__, path,
                                 "cannot open the intensity file: " + FileFailureReason(error));
    }
    m_fileBytes = length;
    if (count <= 0) return;
    CheckRawValueBytes(file, count, length);
    // No value is kept from an earlier reading: growing fills only the new part, and the read
    // below overwrites every byte used.
    m_bytes->resize(static_cast<std::size_t>(count) * kValueBytes);
    ReadRawValueBytes(m_bytes->data(), file, count);
    m_count = static_cast<std::size_t>(count);
}

void VoxenRawIntensities::Scale(bool littleEndian, double scale, std::size_t delivered,
                                std::vector<double>& out, VoxenIntensityStatistics& statistics) const {
    out.resize(delivered);
    const std::size_t converted = std::min(m_count, delivered);
    RawStatistics raw;
    if (converted > 0) {
        if (littleEndian == kHostIsLittleEndian) {
            Convert<false>(m_bytes->data(), converted, scale, out.data(), raw);
        } else {
            Convert<true>(m_bytes->data(), converted, scale, out.data(), raw);
        }
    }
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(converted), out.end(), 0.0);

    statistics = VoxenIntensityStatistics();
    if (out.empty()) return;
    // Smallest and largest compared as min_element and max_element compare.
    if (ExactOnRawValues(converted, scale)) {
        // Every value and every partial sum is an integer below 2^53 times the scale, held
        // exactly: the statistics of the integers, scaled once, are those of the values in file
        // order, to the last bit.
        double lowest = raw.lowest;
        double highest = raw.highest;
        if (converted < out.size()) {  // padded with 0.0
            lowest = std::min(lowest, 0.0);
            highest = std::max(highest, 0.0);
        }
        statistics.sum = static_cast<double>(raw.sum) * scale;
        statistics.minimum = lowest * scale;
        statistics.maximum = highest * scale;
        return;
    }
    double sum = 0.0;
    double minimum = out.front();
    double maximum = out.front();
    for (double value : out) {
        sum += value;
        if (value < minimum) minimum = value;
        if (maximum < value) maximum = value;
    }
    statistics.sum = sum;
    statistics.minimum = minimum;
    statistics.maximum = maximum;
}

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
