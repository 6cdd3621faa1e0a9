/*
 * Builds headers and entries by zeroing the whole structure first, then setting the fields whose
 * preset differs from zero.
 */
#include "backends/kvf/container/kvf_record_format.h"

#include <algorithm>
#include <cstring>

namespace QORV {
namespace OMRA {
namespace KVF {

KvfSideFileHeader MakeSideFileHeader(uint32_t identifier) noexcept {
    // The size and first record offset stay 0 here.
    KvfSideFileHeader header{};
    header.identifier = identifier;
    header.version = kKvfFormatVersion;
    return header;
}

KvfLibraryHeader MakeLibraryHeader() noexcept {
    KvfLibraryHeader header{};
    header.size = sizeof(KvfLibraryHeader);
    header.identifier = MakeKvfIdentifier(RT_ANALYSIS_HEADER);
    // At most 31 characters, so the text always ends with zeros.
    const std::size_t length = std::min<std::size_t>(std::strlen(kWriterLibraryText), 31);
    std::memcpy(header.libraryText, kWriterLibraryText, length);
    // This leaves versionBytes[2] at 1, which differs from kCompressedScanDataMark, so the header
    // does not announce compressed scan data.
    std::memset(header.versionBytes, 1, sizeof header.versionBytes);
    return header;
}

KvfQuickInfoEntry MakeDefaultQuickInfoEntry() noexcept {
    // Zeroing also covers the length, offsets and value count, which AppendQuickInfoEntryBytes
    // sets when the entry is stored.
    KvfQuickInfoEntry entry{};
    entry.firstPeakPosition = -1.0f;
    entry.lastPeakPosition = -1.0f;
    entry.firstLineValue = -1.0f;
    entry.highestIntensity = -1.0f;
    entry.intensitySum = -1.0f;
    entry.conditionValue = -1.0f;
    entry.polarity = 0xFF;
    entry.acquisitionMode = 0xFF;
    entry.scanMode = 0xFF;
    return entry;
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
