#include "backends/kvf/container/kvf_line_spectrum.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>

#include "backends/kvf/container/kvf_block_io.h"
#include "backends/kvf/container/kvf_byte_sink.h"
#include "backends/kvf/container/kvf_record_format.h"
#include "backends/kvf/container/kvf_value_conversion.h"
#include "backends/kvf/container/kvf_visitor.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omrahelper/plausible_values.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

constexpr uint32_t kHeaderSize = sizeof(KvfLineRecordHead);
// The source names and lines this library's line-spectrum messages have always carried.
constexpr const char* kImplSource = "kvflib/linespectrumimpl";
constexpr const char* kDetailSource = "kvflib/linespectrumimpldetail";
constexpr int32_t kConstructionLine = 55;
constexpr int32_t kMassesLine = 301;
constexpr int32_t kRawValuesLine = 319;
constexpr int32_t kUndefinedCalibrationType = 5;

enum LayoutCode : uint32_t { kLayoutFloat = 1, kLayoutDouble = 2, kLayoutDoubleFloat = 3, kNoLayout = 255 };

[[noreturn]] void ThrowInvalidType(const char* source, int32_t line) {
    throw COMRABaseException(OmraError::InvalidLineSpectrumType, source, line, "invalid line spectrum type");
}

[[noreturn]] void ThrowWriting(const std::string& message, int line) {
    throw COMRAContentException(OmraError::WritingIncomplete, __FILE__, line, message);
}

// Calls `visit` with column `column` of `block`: the positions or one of the other five.
template <class Block, class Visit>
void WithColumn(Block& block, std::size_t column, Visit&& visit) {
    if (column == 0)
        visit(block.positions);
    else
        visit(block.columns[column - 1]);
}

// Where the columns of a block go when it is written: each column that holds values, in column
// order after the block header. Columns of different non-zero lengths cannot share one count.
struct BlockLayout {
    uint32_t count = 0;
    std::array<uint32_t, kLineColumnCount> offsets{};
    uint64_t blockSize = 0;
};

template <class P, class V>
BlockLayout ComputeLayout(const ExtendedLineBlock<P, V>& block) {
    BlockLayout layout;
    std::size_t count = 0;
    for (std::size_t k = 0; k < kLineColumnCount; ++k)
        WithColumn(block, k, [&count](const auto& values) { count = std::max(count, values.size()); });
    if (count > std::numeric_limits<uint32_t>::max()) ThrowWriting("writing incomplete", __LINE__);
    layout.count = static_cast<uint32_t>(count);
    uint64_t offset = ExtendedLineBlock<P, V>::kHeaderSize;
    for (std::size_t k = 0; k < kLineColumnCount; ++k) {
        WithColumn(block, k, [&](const auto& values) {
            if (values.empty()) return;
            if (values.size() != count)
                ThrowWriting("line spectrum columns of different lengths: " + std::to_string(values.size()) +
                                 " and " + std::to_string(count),
                             __LINE__);
            if (offset > std::numeric_limits<uint32_t>::max()) ThrowWriting("writing incomplete", __LINE__);
            layout.offsets[k] = static_cast<uint32_t>(offset);
            offset += uint64_t{count} * sizeof(typename std::decay_t<decltype(values)>::value_type);
        });
    }
    layout.blockSize = offset;
    return layout;
}

// The column block of a layout code: its header's length and the widths of its columns.
struct BlockShape {
    uint32_t headerSize = 0;
    uint32_t positionWidth = 0;
    uint32_t valueWidth = 0;
    const char* description = "";
};

bool ShapeOf(uint32_t layoutCode, BlockShape& shape) {
    switch (layoutCode) {
        case kLayoutFloat:
            shape = {ExtendedLineBlock<float, float>::kHeaderSize, 4, 4,
                     "a 40-byte column header and 4-byte columns"};
            return true;
        case kLayoutDouble:
            shape = {ExtendedLineBlock<double, double>::kHeaderSize, 8, 8,
                     "a 44-byte column header and 8-byte columns"};
            return true;
        case kLayoutDoubleFloat:
            shape = {ExtendedLineBlock<double, float>::kHeaderSize, 8, 4,
                     "a 40-byte column header, 8-byte positions and 4-byte other columns"};
            return true;
        default:
            return false;
    }
}

// Whether a record this library knows begins `at` bytes into `room`.
bool RecordHeadAt(const RecordView& room, uint64_t at) {
    if (room.size() < at || room.size() - at < sizeof(KvfRecordHead)) return false;
    const KvfRecordHead head = ReadRecordHead(room.Bytes(at, sizeof(KvfRecordHead)));
    return head.tag == kKvfTag && IsKnownRecordType(head.type) && head.size >= sizeof head;
}

// Whether the column block in `room` ends with its header: no peaks, and the record's size ends
// there, or the record that follows begins there (a spectrum without peaks may be written as its
// column header alone under a size that still counts the columns it did not write).
bool HeaderAlone(const RecordView& room, uint32_t headerSize) {
    return room.size() >= headerSize && room.Load<uint32_t>(0) == 0 &&
           (room.size() == headerSize || RecordHeadAt(room, headerSize));
}

// Where the columns of a line record end as its peak count and column offsets lay them out (the
// present columns one behind the other right behind the column header), counted from the
// record's start; 0 when they are not laid out so, or there are no peaks. `block` holds at least
// the column header of `shape`.
uint64_t ColumnsEnd(const uint8_t* block, const BlockShape& shape) {
    uint32_t count = 0;
    std::memcpy(&count, block, sizeof count);
    if (count == 0) return 0;
    uint64_t next = shape.headerSize;
    bool present = false;
    for (std::size_t k = 0; k < kLineColumnCount; ++k) {
        uint32_t offset = 0;
        std::memcpy(&offset, block + 4 + 4 * k, sizeof offset);
        if (offset == 0) continue;
        if (offset != next) return 0;
        next += uint64_t{count} * (k == 0 ? shape.positionWidth : shape.valueWidth);
        present = true;
    }
    return present ? kHeaderSize + next : 0;
}

// Whether the column block in `room` is laid out as a writer lays out `shape`: its header alone
// without peaks, or the present columns one behind the other right behind the header, each
// holding the count's peaks, the last one ending at the record's end.
bool LaidOutAs(const RecordView& room, const BlockShape& shape) {
    if (room.size() < shape.headerSize) return false;
    if (HeaderAlone(room, shape.headerSize)) return true;
    const uint64_t end = ColumnsEnd(room.Bytes(0, shape.headerSize), shape);
    return end != 0 && end - kHeaderSize == room.size();
}

}  // namespace

CLineSpectrumImpl::CLineSpectrumImpl(TransformatorPtr transformator)
    : m_transformator(std::move(transformator)) {
    ResetHeader();
}

CLineSpectrumImpl::CLineSpectrumImpl(int32_t lineType, TransformatorPtr transformator)
    : m_transformator(std::move(transformator)) {
    ResetHeader();
    switch (lineType) {
        case kLineTypeFloat:
            m_floatBlock = std::make_shared<ExtendedLineBlock<float, float>>();
            break;
        case kLineTypeDouble:
            m_doubleBlock = std::make_shared<ExtendedLineBlock<double, double>>();
            break;
        case kLineTypeDoubleFloat:
            m_mixedBlock = std::make_shared<ExtendedLineBlock<double, float>>();
            break;
        default:
            ThrowInvalidType(kImplSource, kConstructionLine);
    }
    m_lineType = lineType;
}

void CLineSpectrumImpl::ResetHeader() noexcept {
    m_head = KvfLineRecordHead{};
    m_head.identifier = MakeKvfIdentifier(RT_LINE_DATA);
    m_head.lineCode = 255;
    m_head.firstPosition = -1.0f;
    m_head.lastPosition = -1.0f;
    m_head.smallestIntensity = -1.0f;
    m_head.largestIntensity = -1.0f;
    m_head.intensitySum = -1.0f;
}

// Calls `action` with the block of the line type; an absent block is skipped.
template <class Action>
void CLineSpectrumImpl::Dispatch(Action&& action) const {
    switch (m_lineType) {
        case kLineTypeFloat:
            if (m_floatBlock) action(*m_floatBlock);
            return;
        case kLineTypeDouble:
            if (m_doubleBlock) action(*m_doubleBlock);
            return;
        case kLineTypeDoubleFloat:
            if (m_mixedBlock) action(*m_mixedBlock);
            return;
        default:
            ThrowInvalidType(kDetailSource, __LINE__);
    }
}

template <class Action>
void CLineSpectrumImpl::DispatchMutable(Action&& action) {
    switch (m_lineType) {
        case kLineTypeFloat:
            if (m_floatBlock) action(*m_floatBlock);
            return;
        case kLineTypeDouble:
            if (m_doubleBlock) action(*m_doubleBlock);
            return;
        case kLineTypeDoubleFloat:
            if (m_mixedBlock) action(*m_mixedBlock);
            return;
        default:
            ThrowInvalidType(kDetailSource, __LINE__);
    }
}

void CLineSpectrumImpl::GetColumn(std::size_t column, std::vector<double>& out) const {
    Dispatch([column, &out](const auto& block) {
        WithColumn(block, column, [&out](const auto& values) {
            using Stored = typename std::decay_t<decltype(values)>::value_type;
            ConvertElements<double, Stored>(values.data(), values.size(), out);
        });
    });
}

template <class In>
void CLineSpectrumImpl::SetColumn(std::size_t column, const std::vector<In>& values) {
    m_massesHeld = false;
    DispatchMutable([column, &values](auto& block) {
        WithColumn(block, column, [&values](auto& target) {
            using Stored = typename std::decay_t<decltype(target)>::value_type;
            ConvertElements<Stored, In>(values.data(), values.size(), target);
        });
    });
}

void CLineSpectrumImpl::GetIntensityRange(float& smallest, float& largest) const {
    smallest = m_head.smallestIntensity;
    largest = m_head.largestIntensity;
}

void CLineSpectrumImpl::GetPositionRange(float& first, float& last) const {
    first = m_head.firstPosition;
    last = m_head.lastPosition;
}

void CLineSpectrumImpl::GetPositions(std::vector<double>& positions) const { GetColumn(0, positions); }
void CLineSpectrumImpl::GetIntensities(std::vector<double>& intensities) const { GetColumn(1, intensities); }
void CLineSpectrumImpl::GetWidths(std::vector<double>& widths) const { GetColumn(2, widths); }
void CLineSpectrumImpl::GetPeakValues3(std::vector<double>& values) const { GetColumn(3, values); }
void CLineSpectrumImpl::GetPeakValues4(std::vector<double>& values) const { GetColumn(4, values); }
void CLineSpectrumImpl::GetPeakValues5(std::vector<double>& values) const { GetColumn(5, values); }

bool CLineSpectrumImpl::WarnWithoutTransformator(std::vector<double>& output, int line) const {
    if (m_transformator) return false;
    output.clear();
    // A warning: below the log's threshold it is neither written nor raised.
    LogException(COMRACalibrationException(OmraError::NoValidCalibrator, kImplSource, line, "no calibrator",
                                           kUndefinedCalibrationType),
                 kLogWarning);
    return true;
}

void CLineSpectrumImpl::GetMasses(std::vector<double>& masses) const {
    if (WarnWithoutTransformator(masses, kMassesLine)) return;
    if (m_massesHeld) {
        masses = m_masses;
        return;
    }
    GetPositions(masses);
    m_transformator->DIndexToMass(masses);
}

void CLineSpectrumImpl::GetRawValues(std::vector<double>& raws) const {
    if (WarnWithoutTransformator(raws, kRawValuesLine)) return;
    GetPositions(raws);
    m_transformator->DIndexToRaw(raws);
}

void CLineSpectrumImpl::GetMassWidths(std::vector<double>& massWidths) const {
    if (!m_transformator) return;
    std::vector<double> masses;
    std::vector<double> widths;
    GetMasses(masses);
    GetWidths(widths);
    if (widths.size() != masses.size()) return;
    massWidths.reserve(massWidths.size() + masses.size());
    for (std::size_t i = 0; i < masses.size(); ++i)
        massWidths.push_back(m_transformator->IndexWidthToMassWidth(masses[i], widths[i]));
}

void CLineSpectrumImpl::Clear() {
    m_massesHeld = false;
    ResetHeader();
    if (m_floatBlock) m_floatBlock->Clear();
    if (m_doubleBlock) m_doubleBlock->Clear();
    if (m_mixedBlock) m_mixedBlock->Clear();
    m_transformator.reset();
    // A cleared record is a new one: its summaries are derived again unless set again.
    m_positionRangeExplicit = false;
    m_intensityRangeExplicit = false;
    m_intensitySumExplicit = false;
}

void CLineSpectrumImpl::SetPositions(const std::vector<double>& positions) { SetColumn(0, positions); }
void CLineSpectrumImpl::SetPositions(const std::vector<float>& positions) { SetColumn(0, positions); }
void CLineSpectrumImpl::SetIntensities(const std::vector<double>& intensities) { SetColumn(1, intensities); }
void CLineSpectrumImpl::SetIntensities(const std::vector<float>& intensities) { SetColumn(1, intensities); }
void CLineSpectrumImpl::SetWidths(const std::vector<double>& widths) { SetColumn(2, widths); }
void CLineSpectrumImpl::SetWidths(const std::vector<float>& widths) { SetColumn(2, widths); }
void CLineSpectrumImpl::SetPeakValues3(const std::vector<double>& values) { SetColumn(3, values); }
void CLineSpectrumImpl::SetPeakValues3(const std::vector<float>& values) { SetColumn(3, values); }
void CLineSpectrumImpl::SetPeakValues4(const std::vector<double>& values) { SetColumn(4, values); }
void CLineSpectrumImpl::SetPeakValues4(const std::vector<float>& values) { SetColumn(4, values); }
void CLineSpectrumImpl::SetPeakValues5(const std::vector<double>& values) { SetColumn(5, values); }
void CLineSpectrumImpl::SetPeakValues5(const std::vector<float>& values) { SetColumn(5, values); }

void CLineSpectrumImpl::SetIntensityRange(float smallest, float largest) {
    m_head.smallestIntensity = smallest;
    m_head.largestIntensity = largest;
    m_intensityRangeExplicit = true;
}

void CLineSpectrumImpl::SetIntensitySum(float sum) {
    m_head.intensitySum = sum;
    m_intensitySumExplicit = true;
}

void CLineSpectrumImpl::SetPositionRange(float first, float last) {
    m_head.firstPosition = first;
    m_head.lastPosition = last;
    m_positionRangeExplicit = true;
}

void CLineSpectrumImpl::Accept(CVisitor& visitor) { visitor.VisitLineSpectrum(*this); }

void CLineSpectrumImpl::SetNumbers(uint32_t spectrumNumber, uint32_t lineSpectrumNumber) noexcept {
    m_head.spectrumNumber = spectrumNumber;
    m_head.lineSpectrumNumber = lineSpectrumNumber;
}

void CLineSpectrumImpl::CompleteSummaries() {
    std::vector<double> intensities;
    std::vector<double> positions;
    GetIntensities(intensities);
    GetPositions(positions);
    if (!m_intensitySumExplicit) {
        float sum = 0.0f;
        for (const double value : intensities) sum += static_cast<float>(value);
        m_head.intensitySum = sum;
    }
    if (!m_intensityRangeExplicit) {
        m_head.smallestIntensity = 0.0f;
        m_head.largestIntensity = 0.0f;
        if (!intensities.empty()) {
            const auto [lowest, highest] = std::minmax_element(intensities.begin(), intensities.end());
            m_head.smallestIntensity = static_cast<float>(*lowest);
            m_head.largestIntensity = static_cast<float>(*highest);
        }
    }
    if (!m_positionRangeExplicit) {
        m_head.firstPosition = positions.empty() ? 0.0f : static_cast<float>(positions.front());
        m_head.lastPosition = positions.empty() ? 0.0f : static_cast<float>(positions.back());
    }
}

namespace {

// The largest value of `values` (NaN passed over); false when there is none. Four values a step.
template <class T>
bool Largest(const std::vector<T>& values, double& largest) {
    if (values.empty()) return false;
    const T* v = values.data();
    const std::size_t n = values.size();
    T hi[4] = {v[0], v[0], v[0], v[0]};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
        for (std::size_t k = 0; k < 4; ++k) hi[k] = v[i + k] > hi[k] ? v[i + k] : hi[k];
    for (; i < n; ++i) hi[0] = v[i] > hi[0] ? v[i] : hi[0];
    largest = static_cast<double>(std::max({hi[0], hi[1], hi[2], hi[3]}));
    return true;
}

// The smallest value of `values` (NaN passed over); false when there is none.
template <class T>
bool Smallest(const std::vector<T>& values, double& smallest) {
    if (values.empty()) return false;
    const T* v = values.data();
    const std::size_t n = values.size();
    T lo[4] = {v[0], v[0], v[0], v[0]};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
        for (std::size_t k = 0; k < 4; ++k) lo[k] = v[i + k] < lo[k] ? v[i + k] : lo[k];
    for (; i < n; ++i) lo[0] = v[i] < lo[0] ? v[i] : lo[0];
    smallest = static_cast<double>(std::min({lo[0], lo[1], lo[2], lo[3]}));
    return true;
}

}  // namespace

void CLineSpectrumImpl::RemovePeaks(const std::vector<bool>& leave) {
    DispatchMutable([&leave](auto& block) {
        const auto compact = [&leave](auto& values) {
            std::size_t kept = 0;
            for (std::size_t i = 0; i < values.size(); ++i) {
                if (i < leave.size() && leave[i]) continue;
                values[kept++] = values[i];
            }
            values.resize(kept);
        };
        compact(block.positions);
        for (auto& column : block.columns) compact(column);
        block.count = static_cast<uint32_t>(block.positions.size());
    });
}

bool CLineSpectrumImpl::MassesInDoubt() const {
    if (!m_transformator || m_lineType == kLineTypeInvalid) return false;
    const auto noMz = [](double mz) { return std::isfinite(mz) && mz < kLeastMz; };
    // Whether the m/z rises with the position, by the first and last peak; the position at the
    // far end the other way is the one to look at.
    double first = 0.0;
    double last = 0.0;
    bool any = false;
    Dispatch([&](const auto& block) {
        any = !block.positions.empty();
        if (!any) return;
        first = static_cast<double>(block.positions.front());
        last = static_cast<double>(block.positions.back());
    });
    if (!any) return false;
    const double firstMz = m_transformator->DIndexToMass(first);
    const double lastMz = m_transformator->DIndexToMass(last);
    if (noMz(firstMz) || noMz(lastMz)) return true;
    const bool rising = (firstMz <= lastMz) == (first <= last);
    double end = 0.0;
    Dispatch([&](const auto& block) {
        if (rising)
            Smallest(block.positions, end);
        else
            Largest(block.positions, end);
    });
    return noMz(m_transformator->DIndexToMass(end));
}

std::vector<CLineSpectrumImpl::PeakWithoutMz> CLineSpectrumImpl::LeaveOutPeaksWithoutMz() {
    m_massesHeld = false;
    if (!m_transformator || m_lineType == kLineTypeInvalid) return {};
    std::vector<double> positions;
    GetPositions(positions);
    m_masses = positions;
    m_transformator->DIndexToMass(m_masses);
    std::vector<PeakWithoutMz> without;
    std::vector<bool> leave;
    for (std::size_t i = 0; i < m_masses.size(); ++i) {
        // A value that is not finite is the writers' to leave out, point by point.
        if (!std::isfinite(m_masses[i]) || m_masses[i] >= kLeastMz) continue;
        without.push_back({i, positions[i], m_masses[i]});
        leave.resize(m_masses.size(), false);
        leave[i] = true;
    }
    if (!without.empty()) {
        RemovePeaks(leave);
        std::size_t kept = 0;
        for (std::size_t i = 0; i < m_masses.size(); ++i) {
            if (!leave[i]) m_masses[kept++] = m_masses[i];
        }
        m_masses.resize(kept);
    }
    m_massesHeld = true;
    return without;
}

bool CLineSpectrumImpl::GetFirstIntensity(float& value) const {
    std::vector<double> intensities;
    GetIntensities(intensities);
    if (intensities.empty()) return false;
    value = static_cast<float>(intensities.front());
    return true;
}

template <class P, class V>
void CLineSpectrumImpl::LoadBlock(const RecordView& room, std::shared_ptr<ExtendedLineBlock<P, V>>& block,
                                  uint64_t recordStart) {
    using Block = ExtendedLineBlock<P, V>;
    room.Require(0, Block::kHeaderSize);
    auto loaded = std::make_shared<Block>();
    loaded->count = room.Load<uint32_t>(0);
    room.Copy(4, loaded->offsets.data(), sizeof(uint32_t) * kLineColumnCount);
    loaded->blockValue = room.Load<decltype(loaded->blockValue)>(36);
    // A spectrum without peaks may be written as its column header alone, its column offsets as
    // the writer's object held them, under a size that still counts the columns it did not write:
    // the record that follows (or the file's end) then lies right behind the column header, and
    // the spectrum has no peaks, whatever the offsets say. No byte behind it is its own.
    if (HeaderAlone(room, Block::kHeaderSize)) {
        block = std::move(loaded);
        return;
    }
    if (!CheckColumns(room.size(), Block::kHeaderSize, sizeof(P), sizeof(V), loaded->count, loaded->offsets,
                      recordStart))
        return;
    const uint32_t count = loaded->count;
    for (std::size_t k = 0; k < kLineColumnCount; ++k) {
        const uint32_t offset = loaded->offsets[k];
        if (offset == 0 || count == 0) continue;
        WithColumn(*loaded, k, [&](auto& values) {
            using Stored = typename std::decay_t<decltype(values)>::value_type;
            // Offset and length are checked against the record before the column is sized.
            const uint64_t bytes = uint64_t{count} * sizeof(Stored);
            room.Require(offset, bytes);
            values.resize(count);
            room.Copy(offset, values.data(), bytes);
        });
    }
    block = std::move(loaded);
}

bool CLineSpectrumImpl::CheckColumns(uint64_t roomSize, uint32_t headerSize, std::size_t positionWidth,
                                     std::size_t valueWidth, uint32_t& count,
                                     std::array<uint32_t, kLineColumnCount>& offsets, uint64_t recordStart) {
    static constexpr const char* kColumnNames[kLineColumnCount] = {
        "position", "intensity", "width", "peak value 3", "peak value 4", "peak value 5"};
    const auto width = [&](std::size_t k) { return k == 0 ? positionWidth : valueWidth; };
    // Peaks are a position and an intensity each: a count of peaks without either column gives
    // peaks that cannot be read, however the other columns lie.
    const auto withoutPeakColumn = [&]() {
        for (std::size_t k = 0; k < 2; ++k) {
            if (offsets[k] != 0) continue;
            m_damage.push_back({"line record", recordStart,
                                "its peak count " + qorv::sys::formatInteger(count) +
                                    " contradicts its column offsets, which give it no " + kColumnNames[k] +
                                    " column; the line record is left out"});
            m_leftOut = true;
            return true;
        }
        return false;
    };
    if (count != 0 && withoutPeakColumn()) return false;
    // As written: the present columns in their order one behind the other right behind the
    // header, each holding the count's peaks, the last one ending at the record's end.
    uint64_t next = headerSize;
    for (std::size_t k = 0; k < kLineColumnCount && next != UINT64_MAX; ++k) {
        if (offsets[k] == 0) continue;
        next = offsets[k] == next ? offsets[k] + uint64_t{count} * width(k) : UINT64_MAX;
    }
    if (next == roomSize) return true;
    // One column offset alone breaking that layout, while the count's peaks in the present
    // columns fill the size from the header on: the column lies where the others put it.
    if (count != 0) {
        uint64_t at = headerSize;
        std::size_t moved = kLineColumnCount;
        std::size_t differing = 0;
        std::array<uint64_t, kLineColumnCount> written{};
        for (std::size_t k = 0; k < kLineColumnCount; ++k) {
            if (offsets[k] == 0) continue;
            written[k] = at;
            if (offsets[k] != at) {
                moved = k;
                ++differing;
            }
            at += uint64_t{count} * width(k);
        }
        if (at == roomSize && differing == 1 && written[moved] <= std::numeric_limits<uint32_t>::max()) {
            m_damage.push_back({"line record", recordStart,
                                "the offset " + qorv::sys::formatHex(offsets[moved]) + " of its " +
                                    kColumnNames[moved] + " column contradicts its size " +
                                    qorv::sys::formatHex(roomSize + kHeaderSize) +
                                    " and its other columns of " + qorv::sys::formatInteger(count) +
                                    " peaks, which put it at " + qorv::sys::formatHex(written[moved]) +
                                    "; it is read from there"});
            offsets[moved] = static_cast<uint32_t>(written[moved]);
            return true;
        }
    }
    // The present columns in the order they lie in the block.
    std::array<std::size_t, kLineColumnCount> order{};
    std::size_t present = 0;
    for (std::size_t k = 0; k < kLineColumnCount; ++k) {
        if (offsets[k] == 0) continue;
        // Six columns at most: inserted in place.
        std::size_t at = present++;
        for (; at > 0 && offsets[order[at - 1]] > offsets[k]; --at) order[at] = order[at - 1];
        order[at] = k;
    }
    // Two columns or more, each with room for the same whole number of peaks up to the next one
    // (the last up to the record's end): the size and the offsets are those of that many peaks,
    // whatever the count says.
    if (present >= 2) {
        uint64_t peaks = 0;
        bool even = true;
        for (std::size_t i = 0; i < present && even; ++i) {
            const uint64_t from = offsets[order[i]];
            const uint64_t to = i + 1 < present ? offsets[order[i + 1]] : roomSize;
            const uint64_t room = to >= from ? to - from : 0;
            even = to >= from && room % width(order[i]) == 0 && (i == 0 || room / width(order[i]) == peaks);
            peaks = room / width(order[i]);
        }
        if (even && peaks != count && peaks <= std::numeric_limits<uint32_t>::max()) {
            m_damage.push_back({"line record", recordStart,
                                "its peak count " + qorv::sys::formatInteger(count) +
                                    " contradicts its size " + qorv::sys::formatHex(roomSize + kHeaderSize) +
                                    " and its column offsets, which are those of " +
                                    qorv::sys::formatInteger(peaks) + " peaks; the " +
                                    qorv::sys::formatInteger(peaks) + " peaks are read"});
            count = static_cast<uint32_t>(peaks);
        }
    }
    if (count == 0) {
        // No peaks, as written, leave nothing behind the column header. Bytes there that no count
        // accounts for are peaks whose count and offsets were lost.
        if (roomSize <= headerSize) return true;
        m_damage.push_back({"line record", recordStart,
                            "its peak count 0 contradicts its size " +
                                qorv::sys::formatHex(roomSize + kHeaderSize) + ", which holds " +
                                qorv::sys::formatHex(roomSize - headerSize) +
                                " bytes behind its column header; the line record is left out"});
        m_leftOut = true;
        return false;
    }
    // A count the layout mended may still lack a column.
    if (withoutPeakColumn()) return false;
    // A column that starts inside the block header, or runs into the column behind it, is read
    // from bytes that are not its own.
    for (std::size_t i = 0; i < present; ++i) {
        const std::size_t k = order[i];
        const uint64_t end = offsets[k] + uint64_t{count} * width(k);
        std::string text;
        if (offsets[k] < headerSize) {
            text = "the offset " + qorv::sys::formatHex(offsets[k]) + " of its " + kColumnNames[k] +
                   " column lies inside its " + qorv::sys::formatInteger(headerSize) + "-byte column header";
        } else if (i + 1 == present && end > roomSize) {
            text = "its " + std::string(kColumnNames[k]) + " column at " + qorv::sys::formatHex(offsets[k]) +
                   " (" + qorv::sys::formatInteger(count) + " peaks of " +
                   qorv::sys::formatInteger(width(k)) + " bytes) runs past its end at " +
                   qorv::sys::formatHex(roomSize);
        } else if (i + 1 < present && end > offsets[order[i + 1]]) {
            text = "its " + std::string(kColumnNames[k]) + " column at " + qorv::sys::formatHex(offsets[k]) +
                   " (" + qorv::sys::formatInteger(count) + " peaks of " +
                   qorv::sys::formatInteger(width(k)) + " bytes) runs into its " +
                   kColumnNames[order[i + 1]] + " column at " + qorv::sys::formatHex(offsets[order[i + 1]]);
        } else {
            continue;
        }
        m_damage.push_back({"line record", recordStart, text + "; the line record is left out"});
        m_leftOut = true;
        return false;
    }
    // The positions and intensities stand whole, but bytes behind the column header that no
    // column holds are a column whose offset was lost: told, and the peaks read.
    uint64_t held = 0;
    for (std::size_t i = 0; i < present; ++i) held += uint64_t{count} * width(order[i]);
    if (roomSize > headerSize && held < roomSize - headerSize) {
        m_damage.push_back({"line record", recordStart,
                            "its columns of " + qorv::sys::formatInteger(count) + " peaks hold " +
                                qorv::sys::formatHex(held) + " of the " +
                                qorv::sys::formatHex(roomSize - headerSize) + " bytes its size " +
                                qorv::sys::formatHex(roomSize + kHeaderSize) +
                                " leaves behind its column header; the bytes no column offset names are "
                                "not read, and the " +
                                qorv::sys::formatInteger(count) + " peaks its columns hold are read"});
    }
    return true;
}

namespace {

// Whether the declared size of the whole line record `record` is in doubt: it does not hold the
// column header of its layout, or the columns its count and offsets lay out end elsewhere.
bool SizeInDoubt(const std::vector<uint8_t>& record) {
    uint32_t layoutCode = 0;
    std::memcpy(&layoutCode, record.data() + offsetof(KvfLineRecordHead, layoutCode), sizeof layoutCode);
    BlockShape shape;
    if (!ShapeOf(layoutCode, shape)) return false;
    if (record.size() < kHeaderSize + shape.headerSize) return true;
    const uint64_t end = ColumnsEnd(record.data() + kHeaderSize, shape);
    return end != 0 && end != record.size();
}

// The bytes of the line record at `offset` as its own words lay it out where its size contradicts
// them: the columns its peak count and column offsets lay out end where the record that follows
// begins, or at the file's end, and its size does not. Also a record without peaks written as its
// column header alone, under a size that counts columns it did not write, that the file ends right
// behind (the last record of an analysis being acquired). Empty where the size stands or nothing
// settles it. `told` says what contradicts (empty for the column header alone, which is as
// written). `read`(offset, bytes, n) reads n bytes or throws; `endsAt`(at) tells what lies there.
template <class Read, class EndsAt>
std::vector<uint8_t> RecordItsWordsLayOut(uint64_t offset, Read&& read, EndsAt&& endsAt, std::string& told) {
    told.clear();
    std::vector<uint8_t> bytes(kHeaderSize);
    try {
        read(offset, bytes.data(), kHeaderSize);
        const auto head = ReadRecordHead(bytes.data());
        BlockShape shape;
        uint32_t layoutCode = 0;
        std::memcpy(&layoutCode, bytes.data() + offsetof(KvfLineRecordHead, layoutCode), sizeof layoutCode);
        if (head.tag != kKvfTag || head.type != RT_LINE_DATA || !ShapeOf(layoutCode, shape)) return {};
        const uint64_t headers = uint64_t{kHeaderSize} + shape.headerSize;
        bytes.resize(headers);
        read(offset + kHeaderSize, bytes.data() + kHeaderSize, shape.headerSize);
        uint32_t count = 0;
        std::memcpy(&count, bytes.data() + kHeaderSize, sizeof count);
        if (count == 0)
            return head.size > headers && endsAt(offset + headers) == KvfRecordEnd::kFileEnd
                       ? bytes
                       : std::vector<uint8_t>();
        const uint64_t end = ColumnsEnd(bytes.data() + kHeaderSize, shape);
        if (end == 0 || end == head.size || end > std::numeric_limits<uint32_t>::max()) return {};
        const KvfRecordEnd next = endsAt(offset + end);
        if (next == KvfRecordEnd::kNothing) return {};
        if (head.size >= headers && endsAt(offset + head.size) != KvfRecordEnd::kNothing) return {};
        bytes.resize(end);
        read(offset + headers, bytes.data() + headers, static_cast<uint32_t>(end - headers));
        told =
            "its size " + qorv::sys::formatHex(head.size) + " contradicts its peak count " +
            qorv::sys::formatInteger(count) + " and its column offsets, whose columns end " +
            (next == KvfRecordEnd::kFileEnd ? "at the file's end" : "where the record that follows begins") +
            ", at " + qorv::sys::formatHex(end) + "; the " + qorv::sys::formatInteger(count) +
            " peaks are read";
    } catch (const COMRABaseException&) {
        return {};
    }
    return bytes;
}

}  // namespace

void CLineSpectrumImpl::Load(CONTAINER::CFileAccessLOWSTDIO& file) {
    const uint64_t start = file.Tell();
    try {
        const std::vector<uint8_t> record = ReadWholeRecord(file, RT_LINE_DATA, kHeaderSize);
        if (!SizeInDoubt(record)) return Load(record, start);
    } catch (const COMRAContentException& e) {
        if (e.GetErrorCode() != OmraError::ReadingIncomplete) throw;
    }
    const auto read = [&file](uint64_t at, void* bytes, uint32_t n) {
        file.Seek(at);
        ReadFromFile(file, bytes, n);
    };
    std::string told;
    const std::vector<uint8_t> written = RecordItsWordsLayOut(
        start, read, [&file](uint64_t at) { return RecordEndsAt(file, at); }, told);
    file.Seek(start);
    if (written.empty()) return Load(ReadWholeRecord(file, RT_LINE_DATA, kHeaderSize), start);
    file.Seek(start + written.size());
    LoadRecord(written, start, true, told);
}

void CLineSpectrumImpl::Load(CPositionalRecordReader& reader, uint64_t offset) {
    try {
        const std::vector<uint8_t>& record = reader.ReadWholeRecord(offset, RT_LINE_DATA, kHeaderSize);
        if (!SizeInDoubt(record)) return Load(record, offset);
    } catch (const COMRAContentException& e) {
        if (e.GetErrorCode() != OmraError::ReadingIncomplete) throw;
    }
    std::string told;
    const std::vector<uint8_t> written = RecordItsWordsLayOut(
        offset, [&reader](uint64_t at, void* bytes, uint32_t n) { reader.ReadAt(at, bytes, n); },
        [&reader](uint64_t at) { return reader.RecordEndsAt(at); }, told);
    if (written.empty()) return Load(reader.ReadWholeRecord(offset, RT_LINE_DATA, kHeaderSize), offset);
    LoadRecord(written, offset, true, told);
}

bool CLineSpectrumImpl::EndsWithinTheFile(CPositionalRecordReader& reader, uint64_t offset) {
    std::string told;
    return !RecordItsWordsLayOut(
                offset, [&reader](uint64_t at, void* bytes, uint32_t n) { reader.ReadAt(at, bytes, n); },
                [&reader](uint64_t at) { return reader.RecordEndsAt(at); }, told)
                .empty();
}

void CLineSpectrumImpl::Load(const std::vector<uint8_t>& record, uint64_t base) {
    LoadRecord(record, base, false, std::string());
}

void CLineSpectrumImpl::LoadRecord(const std::vector<uint8_t>& record, uint64_t base, bool asItsWordsLayItOut,
                                   const std::string& sizeDamage) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const RecordView whole = ViewOf(record, "line spectrum", base);
    // A record whose size its own words contradict is the bytes they lay out.
    const RecordView view =
        asItsWordsLayItOut ? whole : DeclaredRecord(whole, RT_LINE_DATA, kHeaderSize, kHeaderSize);
    auto head = view.Load<KvfLineRecordHead>(0);
    const RecordView room = view.From(kHeaderSize, "line block");
    std::shared_ptr<ExtendedLineBlock<float, float>> floatBlock;
    std::shared_ptr<ExtendedLineBlock<double, double>> doubleBlock;
    std::shared_ptr<ExtendedLineBlock<double, float>> mixedBlock;
    m_damage.clear();
    m_leftOut = false;
    m_massesHeld = false;
    m_offset = view.Base();
    if (!sizeDamage.empty()) m_damage.push_back({"line record", view.Base(), sizeDamage});
    // The layout code names the column types; the size and the column offsets lay the columns
    // out. Where they contradict the code and are exactly one other layout's, that one is read.
    BlockShape stated;
    const bool known = ShapeOf(head.layoutCode, stated);
    if (!known || !LaidOutAs(room, stated)) {
        uint32_t confirmed = 0;
        int fits = 0;
        BlockShape shape;
        for (const uint32_t code : {kLayoutFloat, kLayoutDouble, kLayoutDoubleFloat}) {
            if (code == head.layoutCode || !ShapeOf(code, shape) || !LaidOutAs(room, shape)) continue;
            confirmed = code;
            ++fits;
        }
        if (fits == 1) {
            ShapeOf(confirmed, shape);
            m_damage.push_back({"line record", view.Base(),
                                "its layout code " + qorv::sys::formatInteger(head.layoutCode) +
                                    " contradicts its size " + qorv::sys::formatHex(head.size) +
                                    " and its column offsets, which are those of layout " +
                                    qorv::sys::formatInteger(confirmed) + " (" + shape.description +
                                    "); it is read as layout " + qorv::sys::formatInteger(confirmed)});
            head.layoutCode = confirmed;
        }
    }
    switch (head.layoutCode) {
        case kLayoutFloat:
            LoadBlock(room, floatBlock, view.Base());
            break;
        case kLayoutDouble:
            LoadBlock(room, doubleBlock, view.Base());
            break;
        case kLayoutDoubleFloat:
            LoadBlock(room, mixedBlock, view.Base());
            break;
        default:
            break;  // no block: the line type stays -1
    }
    m_head = head;
    m_floatBlock = std::move(floatBlock);
    m_doubleBlock = std::move(doubleBlock);
    m_mixedBlock = std::move(mixedBlock);
    m_lineType = m_mixedBlock    ? kLineTypeDoubleFloat
                 : m_doubleBlock ? kLineTypeDouble
                 : m_floatBlock  ? kLineTypeFloat
                                 : kLineTypeInvalid;
}

uint64_t CLineSpectrumImpl::GetRecordSize() const {
    uint64_t size = kHeaderSize;
    if (m_lineType == kLineTypeInvalid) return size;  // a record without a column block
    Dispatch([&size](const auto& block) { size += ComputeLayout(block).blockSize; });
    return size;
}

void CLineSpectrumImpl::Write(CONTAINER::CFileAccessLOWSTDIO& file) {
    CFileByteSink sink(file);
    Write(sink);
}

void CLineSpectrumImpl::Write(CByteSink& sink) {
    bool written = false;
    if (m_lineType != kLineTypeInvalid)
        DispatchMutable([this, &sink, &written](auto& block) {
            using Block = std::decay_t<decltype(block)>;
            // Laid out, and refused when it cannot be written whole, before any byte is written.
            const BlockLayout layout = ComputeLayout(block);
            const uint64_t size = kHeaderSize + layout.blockSize;
            if (size > std::numeric_limits<uint32_t>::max()) ThrowWriting("writing incomplete", __LINE__);
            block.count = layout.count;
            block.offsets = layout.offsets;
            m_head.size = static_cast<uint32_t>(size);
            // The column block follows the header right away.
            m_head.reserved8 = kHeaderSize;
            m_head.layoutCode = m_lineType == kLineTypeFloat    ? kLayoutFloat
                                : m_lineType == kLineTypeDouble ? kLayoutDouble
                                                                : kLayoutDoubleFloat;
            sink.Put(m_head);
            CHeadBytes<Block::kHeaderSize> blockHead;
            blockHead.Put(block.count);
            for (const uint32_t offset : block.offsets) blockHead.Put(offset);
            blockHead.Put(uint64_t{0}).Put(block.blockValue);
            static_assert(Block::kHeaderSize == 36 + sizeof(typename Block::BlockValue));
            blockHead.WriteTo(sink);
            for (std::size_t k = 0; k < kLineColumnCount; ++k) {
                WithColumn(block, k, [&sink](const auto& values) {
                    if (!values.empty())
                        sink.Write(values.data(), static_cast<uint32_t>(values.size() * sizeof(values[0])));
                });
            }
            written = true;
        });
    if (!written) {
        // No column block (a record read without one, or the block of the line type absent): a
        // header alone, whose layout code says so.
        m_head.size = kHeaderSize;
        m_head.layoutCode = kNoLayout;
        sink.Put(m_head);
    }
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
