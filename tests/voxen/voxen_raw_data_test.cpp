/*
 * Checks CVoxenUtil::ReadRawYData, which turns a file of 32-bit integers in either byte order into
 * a vector of int. Each test writes a small file into its own temporary folder, reads it by path
 * or through an open descriptor, and compares the values or the COMRAFileException raised. The
 * expected values follow from the bytes in kTwoValues, which read differently in the two byte
 * orders.
 */
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "backends/voxen/frontend/voxen_util.h"
#include "omra/src/omrabase/omra_exception.h"
#include "platform/files/file_io.h"
#include "tests/support/byte_builder.h"
#include "tests/support/temp_folder.h"

using namespace QORV::OMRA;
using namespace QORV::OMRA::VOXEN;
using lumivane::test::ByteBuilder;
using lumivane::test::TempFolder;
namespace fs = std::filesystem;

namespace {

// The file name is fixed, so a second call with the same folder overwrites the first file. The
// stream closes when the function returns, so the bytes are on file before the caller opens the
// path.
std::string WriteBytes(const TempFolder& folder, const std::vector<uint8_t>& bytes) {
    const fs::path path = folder.Path() / "fid";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

// Little-endian this is 1 and -1; big-endian the first four bytes are 0x01000000, which is
// 16777216, and the second value is -1 again.
const std::vector<uint8_t> kTwoValues = {0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};

}  // namespace

TEST(VoxenRawData, ReadsBothByteOrders) {
    TempFolder folder;
    const std::string path = WriteBytes(folder, ByteBuilder().Bytes(kTwoValues).Bytes({0xAB, 0xCD}).Take());
    const struct {
        int count;
        bool littleEndian;
        std::vector<int> values;
    } cases[] = {
        {2, true, {1, -1}},  // the bytes after count x 4 are ignored
        {2, false, {16777216, -1}}, {1, false, {16777216}}, {0, true, {}}, {-1, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << (c.littleEndian ? " little" : " big"));
        // Starts with three values to show that the result replaces the old content; counts of 0
        // and -1 leave the vector empty.
        std::vector<int> out = {7, 7, 7};
        CVoxenUtil::ReadRawYData(out, path, c.count, c.littleEndian);
        EXPECT_EQ(out, c.values);
    }
}

TEST(VoxenRawData, DescriptorFormReadsFromItsPosition) {
    TempFolder folder;
    // The leading word would come out as -1, so a read that went back to the start of the file
    // would give -1, 1 instead of 1, -1.
    const std::string path = WriteBytes(folder, ByteBuilder().U32(0xFFFFFFFF).Bytes(kTwoValues).Take());
    lumivane::platform::FileDescriptor file;
    // The platform calls return an error that tests false on success.
    ASSERT_FALSE(lumivane::platform::OpenFile(path, lumivane::platform::OpenOptions(), file));
    char header[4];
    std::size_t got = 0;
    ASSERT_FALSE(lumivane::platform::ReadSome(file, header, sizeof header, got));
    // A shorter read would leave the position inside the first word and shift each value after it.
    ASSERT_EQ(got, 4u);

    std::vector<int> out;
    CVoxenUtil::ReadRawYData(out, file, 2, true);
    EXPECT_EQ(out, (std::vector<int>{1, -1}));
}

// A count the file cannot hold is refused before anything is allocated for it, so a damaged
// point count cannot ask for gigabytes; the output keeps what it held.
TEST(VoxenRawData, RejectsCountsBeyondTheFileWithoutAllocating) {
    TempFolder folder;
    const std::string path = WriteBytes(folder, kTwoValues);
    const struct {
        int count;
        std::string text;
    } cases[] = {
        {3, "cut short: 12 bytes expected, 8 delivered"},
        {INT_MAX, "cut short: 8589934588 bytes expected, 8 delivered"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<int> out = {7};
        // Compared again after the failed read: an unchanged capacity shows that the vector's
        // storage was not grown before the refusal.
        const std::size_t capacity = out.capacity();
        try {
            CVoxenUtil::ReadRawYData(out, path, c.count, false);
            ADD_FAILURE() << "a short file was read";
        } catch (const COMRAFileException& e) {
            EXPECT_EQ(e.GetErrorCode(), OmraError::FileReadIncomplete);
            // Pins the number as well as the name, so renumbering the enumerator fails here.
            EXPECT_EQ(e.GetErrorCode(), 100);
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
        }
        EXPECT_EQ(out, std::vector<int>{7});
        EXPECT_EQ(out.capacity(), capacity);
    }
}

TEST(VoxenRawData, MissingFileIsAFileError) {
    TempFolder folder;
    // The folder exists but the file was never written, so it is the opening that fails, with a
    // different code from a short file.
    const std::string missing = (folder.Path() / "1r").string();
    std::vector<int> out;
    try {
        CVoxenUtil::ReadRawYData(out, missing, 1, true);
        ADD_FAILURE() << "a missing file was read";
    } catch (const COMRAFileException& e) {
        EXPECT_EQ(e.GetErrorCode(), OmraError::FileNotOpened);
        EXPECT_EQ(e.GetErrorCode(), 98);
        // The exception carries the path exactly as it was passed in.
        EXPECT_EQ(e.GetFileName(), missing);
    }
}
