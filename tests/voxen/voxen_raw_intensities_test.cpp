#include "backends/voxen/frontend/voxen_raw_intensities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "calibration-core/src/utilities/transformation_functors.h"
#include "omra/src/omrabase/omra_exception.h"
#include "tests/support/temp_folder.h"
#include "tests/support/voxen_folder_builder.h"

using namespace QORV::OMRA;
using namespace QORV::OMRA::VOXEN;
using lumivane::test::TempFolder;
using lumivane::test::VoxenByteOrder;
using lumivane::test::VoxenIntensities;
using lumivane::test::VoxenIntensityBytes;
using qorv::calibration::Functors::detail::VectorWidth;
using qorv::calibration::Functors::detail::VectorWidthLimit;
namespace fs = std::filesystem;

namespace {

class ScopedVectorWidth {
public:
    explicit ScopedVectorWidth(VectorWidth width)
        : m_previous(VectorWidthLimit().exchange(static_cast<int>(width))) {}
    ~ScopedVectorWidth() { VectorWidthLimit().store(m_previous); }
    ScopedVectorWidth(const ScopedVectorWidth&) = delete;
    ScopedVectorWidth& operator=(const ScopedVectorWidth&) = delete;

private:
    int m_previous;
};

std::string WriteIntensityFile(const TempFolder& folder, const std::string& name,
                               const std::vector<std::int32_t>& values, VoxenByteOrder order) {
    const fs::path path = folder.Path() / name;
    std::ofstream(path, std::ios::binary) << VoxenIntensityBytes(VoxenIntensities{values, order});
    return path.string();
}

/// The same bits, NaN matching NaN.
bool SameDouble(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

/// The reference: each value scaled on its own, padded with 0.0, and the statistics of those
/// doubles taken in file order.
void Expected(const std::vector<std::int32_t>& values, double scale, std::size_t delivered,
              std::vector<double>& out, VoxenIntensityStatistics& statistics) {
    out.assign(delivered, 0.0);
    for (std::size_t i = 0; i < delivered && i < values.size(); ++i)
        out[i] = static_cast<double>(values[i]) * scale;
    statistics = VoxenIntensityStatistics();
    if (out.empty()) return;
    statistics.minimum = out.front();
    statistics.maximum = out.front();
    for (double value : out) {
        statistics.sum += value;
        if (value < statistics.minimum) statistics.minimum = value;
        if (statistics.maximum < value) statistics.maximum = value;
    }
}

}  // namespace

// One pass over the file's bytes gives, in every vector width and both byte orders, the bits of
// scaling each value on its own and the statistics of those values in file order: counts that
// leave a remainder after the vector loop, values at the ends of the 32-bit range, scales whose
// statistics come from the integers and scales beyond (infinity makes 0 a NaN), ICR cuts and
// padding over an output that held more.
TEST(VoxenRawIntensities, OnePassGivesTheValuesAndStatisticsOfScalingEachValue) {
    std::vector<std::int32_t> values;
    for (std::uint32_t i = 0; i < 37; ++i)
        values.push_back(static_cast<std::int32_t>((i * 1103515245u + 12345u) ^ (i << 7)));
    values[3] = std::numeric_limits<std::int32_t>::max();
    values[4] = std::numeric_limits<std::int32_t>::min();
    values[5] = 0;
    values[36] = std::numeric_limits<std::int32_t>::min();  // the smallest twice, last in the tail

    TempFolder folder;
    const std::string little = WriteIntensityFile(folder, "fid", values, VoxenByteOrder::Little);
    const std::string big = WriteIntensityFile(folder, "fid-big", values, VoxenByteOrder::Big);
    const double scales[] = {
        1.0, 0.25, 0x1p970, 0x1p971, 0x1p-1074, 0.0, std::numeric_limits<double>::infinity()};
    const std::size_t delivered[] = {37, 1, 20, 50};
    for (VectorWidth width : {VectorWidth::kSse2, VectorWidth::kAvx2, VectorWidth::kAvx512}) {
        const ScopedVectorWidth scoped(width);
        for (bool littleEndian : {true, false}) {
            VoxenRawIntensities raw;
            raw.Read(littleEndian ? little : big, static_cast<int>(values.size()));
            ASSERT_EQ(raw.Count(), values.size());
            EXPECT_EQ(raw.FileBytes(), values.size() * 4);
            for (double scale : scales) {
                for (std::size_t count : delivered) {
                    SCOPED_TRACE(testing::Message()
                                 << "width " << static_cast<int>(width) << (littleEndian ? " little" : " big")
                                 << " scale " << scale << " delivered " << count);
                    std::vector<double> out(60, 7.0);
                    VoxenIntensityStatistics statistics;
                    raw.Scale(littleEndian, scale, count, out, statistics);
                    std::vector<double> expectedOut;
                    VoxenIntensityStatistics expected;
                    Expected(values, scale, count, expectedOut, expected);
                    ASSERT_EQ(out.size(), expectedOut.size());
                    for (std::size_t i = 0; i < out.size(); ++i)
                        ASSERT_TRUE(SameDouble(out[i], expectedOut[i])) << i << ": " << out[i];
                    EXPECT_TRUE(SameDouble(statistics.sum, expected.sum)) << statistics.sum;
                    EXPECT_TRUE(SameDouble(statistics.minimum, expected.minimum)) << statistics.minimum;
                    EXPECT_TRUE(SameDouble(statistics.maximum, expected.maximum)) << statistics.maximum;
                }
            }
        }
    }
}

// Readings of one thread share a buffer; a reading made while another is alive keeps its own
// bytes, and a large buffer given back leaves the next reading correct.
TEST(VoxenRawIntensities, ReadingsAliveTogetherKeepTheirOwnValues) {
    TempFolder folder;
    const std::vector<std::int32_t> first = {1, 2, 3};
    std::vector<std::int32_t> second(3u << 20);  // 12 MB: more than a thread keeps
    for (std::size_t i = 0; i < second.size(); ++i) second[i] = -static_cast<std::int32_t>(i);
    const std::string firstPath = WriteIntensityFile(folder, "a", first, VoxenByteOrder::Little);
    const std::string secondPath = WriteIntensityFile(folder, "b", second, VoxenByteOrder::Big);

    std::vector<double> out;
    VoxenIntensityStatistics statistics;
    {
        VoxenRawIntensities outer;
        outer.Read(firstPath, 3);
        {
            VoxenRawIntensities inner;
            inner.Read(secondPath, static_cast<int>(second.size()));
            inner.Scale(false, 1.0, second.size(), out, statistics);
            EXPECT_EQ(out.back(), -static_cast<double>(second.size() - 1));
        }
        outer.Scale(true, 2.0, 3, out, statistics);
        EXPECT_EQ(out, (std::vector<double>{2.0, 4.0, 6.0}));
        EXPECT_EQ(statistics.sum, 12.0);
    }
    for (int round = 0; round < 2; ++round) {  // the thread's buffer grown past what it keeps, then small
        VoxenRawIntensities raw;
        raw.Read(round == 0 ? secondPath : firstPath, round == 0 ? static_cast<int>(second.size()) : 3);
        raw.Scale(round != 0, 1.0, raw.Count(), out, statistics);
        EXPECT_EQ(out.size(), round == 0 ? second.size() : 3u);
        EXPECT_EQ(out[1], round == 0 ? -1.0 : 2.0);
    }
}

TEST(VoxenRawIntensities, ReadingErrorsAreThoseOfTheRawDataReader) {
    TempFolder folder;
    const std::string path = WriteIntensityFile(folder, "fid", {1, 2}, VoxenByteOrder::Little);
    const struct {
        std::string path;
        int count;
        int code;
        const char* text;
    } cases[] = {
        {path, 3, OmraError::FileReadIncomplete, "intensity file cut short: 12 bytes expected, 8 delivered"},
        {(folder.Path() / "missing").string(), 1, OmraError::FileNotOpened,
         "cannot open the intensity file: "},
        {folder.Path().string(), 1, OmraError::FileNotOpened, "cannot open the intensity file: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.count));
        VoxenRawIntensities raw;
        try {
            raw.Read(c.path, c.count);
            ADD_FAILURE() << "read";
        } catch (const COMRAFileException& error) {
            EXPECT_EQ(error.GetErrorCode(), c.code);
            EXPECT_EQ(error.GetFileName(), c.path);
            EXPECT_NE(std::string(error.what()).find(c.text), std::string::npos) << error.what();
        }
        EXPECT_EQ(raw.Count(), 0u);
    }
    // A count of 0 opens the file and reads nothing.
    VoxenRawIntensities raw;
    raw.Read(path, 0);
    EXPECT_EQ(raw.Count(), 0u);
    EXPECT_EQ(raw.FileBytes(), 8u);
}
