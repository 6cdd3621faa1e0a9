/*
 * Holds the profile of one scan as a record head plus typed arrays of points, and moves it between
 * memory, a file and an optional compression plug-in. The element type in `m_head` selects the
 * storage that counts, and WithStorage turns that run-time code into typed access, so head and
 * storage have to change together. Loading reads the head, settles contradictions between type,
 * size and count of uncompressed points, checks the result against the file, and then reads or
 * decompresses the payload. Writing derives the size from the storage and can swap in compressed
 * bytes for the duration of one record. Masses and raw values are computed from point indices by
 * the transformator, which must be present when they are asked for.
 */
#include "backends/kvf/container/kvf_scan_spectrum.h"

#include <algorithm>
#include <cmath>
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
#include "omra/src/omrahelper/plausible_values.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

// Every size and payload position below counts from this length, so it has to stay equal to the
// bytes the head takes in the record.
constexpr uint32_t kFixedLength = sizeof(KvfScanRecordHead);
constexpr int32_t kUndefinedCalibrationType = 5;
constexpr const char* kUnknownReadType = "reading scan: unknown data type for intensities";

// Takes the caller's line, so that the exception points at the place that met the type and not at
// this helper.
[[noreturn]] void ThrowUnknownType(const char* message, int line) {
    throw COMRAContentException(OmraError::UnknownScanDataType, __FILE__, line, message);
}

// A head without points: everything is zero except the identifier, the two type codes and the
// reals. The -1 in both range fields means "not known" and makes GetIntensityRange compute the
// range from the points.
KvfScanRecordHead NewHead() noexcept {
    KvfScanRecordHead head{};
    head.identifier = MakeKvfIdentifier(RT_SCAN_DATA);
    head.elementType = kScanNoType;
    head.compressedElementType = kScanNoType;
    head.rangeLow = -1.0f;
    head.rangeHigh = -1.0f;
    head.furtherValue = -1.0f;
    return head;
}

// The reverse of the switch in WithStorage: it gives the code under which a storage of T is found
// again. A type missing here would be stored under `kScanNoType` and could not be reached through
// WithStorage.
template <class T>
constexpr uint8_t TypeCode() noexcept {
    if constexpr (std::is_same_v<T, int32_t>) return static_cast<uint8_t>(DataElementType::Int32);
    if constexpr (std::is_same_v<T, uint32_t>) return static_cast<uint8_t>(DataElementType::UInt32);
    if constexpr (std::is_same_v<T, int64_t>) return static_cast<uint8_t>(DataElementType::Int64);
    if constexpr (std::is_same_v<T, float>) return static_cast<uint8_t>(DataElementType::Real32);
    if constexpr (std::is_same_v<T, double>) return static_cast<uint8_t>(DataElementType::Real64);
    return kScanNoType;
}

}  // namespace

// The 0 for an unknown code doubles as the test for "not a type that can be read". Compressed
// bytes give 1, so callers that want numeric points have to exclude `kScanCompressedBytes`
// themselves.
uint8_t ScanElementSize(uint8_t type) noexcept {
    switch (type) {
        case static_cast<uint8_t>(DataElementType::Int32):
        case static_cast<uint8_t>(DataElementType::UInt32):
        case static_cast<uint8_t>(DataElementType::Real32):
            return 4;
        case static_cast<uint8_t>(DataElementType::Int64):
        case static_cast<uint8_t>(DataElementType::Real64):
            return 8;
        case kScanCompressedBytes:
            return 1;
        default:
            return 0;
    }
}

CScanSpectrumImpl::CScanSpectrumImpl(TransformatorPtr transformator)
    : m_head(NewHead()), m_transformator(std::move(transformator)) {}

// Calls `use` with the one storage that `type` selects, or throws with `message`. `use` is
// compiled for all six storages, the compressed bytes included, even when `withCompressed` is
// false and that storage can't be chosen at run time; a callable has to cope with each element
// type.
template <class Use>
void CScanSpectrumImpl::WithStorage(uint8_t type, bool withCompressed, const char* message, Use&& use) const {
    switch (type) {
        case static_cast<uint8_t>(DataElementType::Int32):
            return use(m_int32);
        case static_cast<uint8_t>(DataElementType::UInt32):
            return use(m_uint32);
        case static_cast<uint8_t>(DataElementType::Int64):
            return use(m_int64);
        case static_cast<uint8_t>(DataElementType::Real32):
            return use(m_real32);
        case static_cast<uint8_t>(DataElementType::Real64):
            return use(m_real64);
        case kScanCompressedBytes:
            if (withCompressed) return use(m_compressed);
            break;
        default:
            break;
    }
    ThrowUnknownType(message, __LINE__);
}

// Only three of the five numeric types have a public code. Int32 and Int64 points give
// `kScanDataUnknown`, which therefore does not mean that GetIntensities would fail on them.
int32_t CScanSpectrumImpl::GetDataType() const {
    switch (m_head.elementType) {
        case static_cast<uint8_t>(DataElementType::UInt32):
            return kScanDataUInt32;
        case static_cast<uint8_t>(DataElementType::Real32):
            return kScanDataReal32;
        case static_cast<uint8_t>(DataElementType::Real64):
            return kScanDataReal64;
        default:
            return kScanDataUnknown;
    }
}

// Recovers the stored type from the storage handed in, so that one body serves each pair of stored
// and wanted type. Compressed bytes are refused, since they are no intensities until decompressed.
template <class T>
void CScanSpectrumImpl::ConvertTo(std::vector<T>& out) const {
    WithStorage(m_head.elementType, false, "unknown scan data type", [&out](const auto& storage) {
        using Stored = typename std::decay_t<decltype(storage.owned)>::value_type;
        ConvertElements<T, Stored>(storage.Data(), storage.Count(), out);
    });
}

void CScanSpectrumImpl::GetIntensities(std::vector<double>& intensities) const { ConvertTo(intensities); }
void CScanSpectrumImpl::GetIntensities(std::vector<float>& intensities) const { ConvertTo(intensities); }
void CScanSpectrumImpl::GetIntensities(std::vector<uint32_t>& intensities) const { ConvertTo(intensities); }
void CScanSpectrumImpl::GetIntensities(std::vector<int32_t>& intensities) const { ConvertTo(intensities); }

// Counts what the selected storage holds and does not trust `m_head.count`, which is a number of
// bytes while the scan is compressed. Throws when the head has no numeric type; a typed but empty
// scan gives 0.
std::size_t CScanSpectrumImpl::GetNumberOfEntries() const {
    std::size_t count = 0;
    WithStorage(m_head.elementType, false, "ScanSpectrumBlock::GetNumberOfEntries",
                [&count](const auto& storage) { count = storage.Count(); });
    return count;
}

// Looks for an end of the profile whose m/z lies below `kLeastMz` and returns its index and value.
// The first point is tried before the last, and a value that is not finite is passed over. `point`
// and `mz` stay untouched when the result is false.
bool CScanSpectrumImpl::EndWithoutMz(std::size_t& point, double& mz) const {
    if (!m_transformator) return false;
    const std::size_t n = GetNumberOfEntries();
    if (n == 0) return false;
    // The m/z of a calibration runs one way along the profile, so its ends bound every point's.
    for (const std::size_t end : {std::size_t{0}, n - 1}) {
        const double value = m_transformator->DIndexToMass(static_cast<double>(end));
        if (!std::isfinite(value) || value >= kLeastMz) continue;
        point = end;
        mz = value;
        return true;
    }
    return false;
}

// The index of a point is its position, so three points give 0.0, 1.0, 2.0.
void CScanSpectrumImpl::GetIndices(std::vector<double>& indices) const {
    const std::size_t n = GetNumberOfEntries();
    indices.resize(n);
    double* out = indices.data();
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<double>(i);
}

// Empties the output before throwing, so that a caller who catches the exception is not left with
// the values of an earlier call.
void CScanSpectrumImpl::RequireTransformator(std::vector<double>& output, int line) const {
    if (m_transformator) return;
    output.clear();
    throw COMRACalibrationException(OmraError::NoValidCalibrator, __FILE__, line, "no valid calibrator",
                                    kUndefinedCalibrationType);
}

// The empty scan has to return before `n - 1` is formed: the subtraction is unsigned and would
// wrap to the largest value.
void CScanSpectrumImpl::GetMasses(std::vector<double>& masses) const {
    RequireTransformator(masses, __LINE__);
    const std::size_t n = GetNumberOfEntries();
    if (n == 0) {
        masses.clear();
        return;
    }
    // The limit is on the last index, not on the count: 2147483648 points still pass, because
    // their last index 2147483647 fits an int.
    if (n - 1 > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw COMRAInvalidIndexException(OmraError::InvalidIndex, __FILE__, __LINE__,
                                         "scan has more points than 32-bit indices reach");
    // The range form converts the same indices as a list 0 ... n - 1, without building it.
    m_transformator->IndexToMass(0, static_cast<int>(n - 1), masses);
}

// Works in place: the vector is first filled with the indices, which DIndexToRaw then replaces
// with raw values.
void CScanSpectrumImpl::GetRawValues(std::vector<double>& raws) const {
    RequireTransformator(raws, __LINE__);
    GetIndices(raws);
    m_transformator->DIndexToRaw(raws);
}

// Prefers the range stored in the head. If either bound is -1, both are computed from the points,
// so one known bound is not mixed with one computed one.
void CScanSpectrumImpl::GetIntensityRange(float& low, float& high) const {
    low = m_head.rangeLow;
    high = m_head.rangeHigh;
    if (low != -1.0f && high != -1.0f) return;
    // ConvertTo would throw for these types; here the stored bounds are returned instead, -1
    // included. An empty profile does the same below, where there is no smallest element to take.
    if (ScanElementSize(m_head.elementType) == 0 || m_head.elementType == kScanCompressedBytes) return;
    std::vector<float> values;
    ConvertTo(values);
    if (values.empty()) return;
    const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
    low = *lowest;
    high = *highest;
}

void CScanSpectrumImpl::ClearStorages() noexcept {
    m_compressed.Clear();
    m_int32.Clear();
    m_uint32.Clear();
    m_int64.Clear();
    m_real32.Clear();
    m_real64.Clear();
}

// Drops the transformator as well as the points, so masses and raw values can't be asked for
// afterwards until there is a new one.
void CScanSpectrumImpl::Reset() {
    m_head = NewHead();
    ClearStorages();
    m_transformator.reset();
}

void CScanSpectrumImpl::SetCompressedIntensityData(const std::vector<uint8_t>& bytes, DataElementType type) {
    SetCompressedIntensityData(bytes, type, GetCompressorRegistry());
}

// Requires a registered standard compressor and checks this before anything changes, so a failure
// leaves the scan as it was. The GUID itself is not used further.
void CScanSpectrumImpl::SetCompressedIntensityData(const std::vector<uint8_t>& bytes, DataElementType type,
                                                   const CompressorRegistry& registry) {
    GVL::GENERIC::CGuid standard;
    if (!registry.GetStandardCompressorGuid(standard))
        throw COMRACompressionException(OmraError::StandardCompressorMissing, __FILE__, __LINE__,
                                        "CScanSpectrumImpl::SetCompressedIntensityData",
                                        GVL::GENERIC::CGuid().ToString());
    // For a compressed scan the count is the number of bytes, not of points; `type`, kept in
    // `compressedElementType`, says what the bytes unpack to.
    m_head.count = static_cast<uint32_t>(bytes.size());
    m_head.elementType = kScanCompressedBytes;
    m_head.elementSize = 1;
    m_compressed.owned = bytes;
    m_compressed.DescribeOwned();
    m_head.compressedElementType = static_cast<uint8_t>(type);
}

// Refers to the caller's array without copying it, so the array has to stay alive and unchanged as
// long as this scan uses it. A null pointer or a `last` not beyond `first` gives an empty profile.
// Three doubles, for example, give a count of 3 and a `byteLength` of 24.
template <class T>
void CScanSpectrumImpl::PointAt(Storage<T>& storage, const T* first, const T* last) {
    storage.Clear();
    const std::size_t count =
        first != nullptr && last != nullptr && last > first ? static_cast<std::size_t>(last - first) : 0;
    if (count != 0) {
        storage.external = first;
        storage.byteLength = uint64_t{count} * sizeof(T);
    }
    // Set for an empty range too: the scan then has a type and zero points, and GetNumberOfEntries
    // returns 0 where it would throw without a type.
    m_head.count = static_cast<uint32_t>(count);
    m_head.elementType = TypeCode<T>();
    m_head.elementSize = sizeof(T);
}

// The counterpart of PointAt that takes a copy, so the caller's vector may go away afterwards.
// DescribeOwned comes after the assignment because it has to describe the new contents.
template <class T>
void CScanSpectrumImpl::CopyFrom(Storage<T>& storage, const std::vector<T>& values) {
    storage.owned = values;
    storage.DescribeOwned();
    m_head.count = static_cast<uint32_t>(values.size());
    m_head.elementType = TypeCode<T>();
    m_head.elementSize = sizeof(T);
}

void CScanSpectrumImpl::SetIntensities(const double* first, const double* last) {
    PointAt(m_real64, first, last);
}
void CScanSpectrumImpl::SetIntensities(const float* first, const float* last) {
    PointAt(m_real32, first, last);
}
void CScanSpectrumImpl::SetIntensities(const uint32_t* first, const uint32_t* last) {
    PointAt(m_uint32, first, last);
}
void CScanSpectrumImpl::SetIntensities(const int32_t* first, const int32_t* last) {
    PointAt(m_int32, first, last);
}
void CScanSpectrumImpl::SetIntensities(const std::vector<double>& values) { CopyFrom(m_real64, values); }
void CScanSpectrumImpl::SetIntensities(const std::vector<float>& values) { CopyFrom(m_real32, values); }
void CScanSpectrumImpl::SetIntensities(const std::vector<uint32_t>& values) { CopyFrom(m_uint32, values); }
void CScanSpectrumImpl::SetIntensities(const std::vector<int32_t>& values) { CopyFrom(m_int32, values); }

// Setting new intensities does not touch this range. Whoever replaces the points has to set the
// matching range too, or pass -1 to have it computed on request.
void CScanSpectrumImpl::SetIntensityRange(float low, float high) {
    m_head.rangeLow = low;
    m_head.rangeHigh = high;
}

void CScanSpectrumImpl::Accept(CVisitor& visitor) { visitor.VisitScanSpectrum(*this); }

void CScanSpectrumImpl::SetNumbers(uint32_t spectrumNumber, uint32_t scanNumber) noexcept {
    m_head.spectrumNumber = spectrumNumber;
    m_head.scanNumber = scanNumber;
}

// The callers compare the length with the room in the record first, so a damaged count can't cause
// a huge allocation here. The bytes go straight into the vector, with no buffer in between.
template <class T, class Read>
void CScanSpectrumImpl::ReadPayload(Read& read, Storage<T>& storage, uint32_t count) {
    storage.owned.resize(count);
    read(storage.owned.data(), static_cast<uint32_t>(uint64_t{count} * sizeof(T)));
    storage.DescribeOwned();
}

// Expects the packed bytes in `m_compressed.owned`, so ReadPayload has to run on that storage
// first. The number of points is known only afterwards, from the size of `storage.owned`.
template <class T>
void CScanSpectrumImpl::Decompress(ICompressor& compressor, Storage<T>& storage) {
    // A plug-in reports its failures by throwing; its counts are 32-bit, as the record's.
    compressor.Decompress(m_compressed.owned, storage.owned);
    storage.DescribeOwned();
}

// The record begins at the file's current position, which is taken before the head is read, since
// each read moves it. The three callables hide the source from LoadRecord: read the next bytes,
// check the record, and ask what lies at an offset.
void CScanSpectrumImpl::Load(CONTAINER::CFileAccessLOWSTDIO& file, ICompressor* compressor) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint64_t start = file.Tell();
    LoadRecord([&file](void* bytes, uint32_t n) { ReadFromFile(file, bytes, n); },
               [&file, start](const KvfScanRecordHead& head) {
                   return CheckRecordInFile(file, ReadRecordHead(&head), RT_SCAN_DATA, start, kFixedLength);
               },
               [&file](uint64_t at) { return RecordEndsAt(file, at); }, compressor, start);
}

void CScanSpectrumImpl::Load(CPositionalRecordReader& reader, uint64_t offset, ICompressor* compressor) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The fixed part and the start of the payload come in one read; the rest of the payload goes
    // straight into its storage.
    reader.BeginRecord(offset);
    // The same three operations as for a file, on the positional reader, so both sources share the
    // rules for damaged records.
    LoadRecord([&reader](void* bytes, uint32_t n) { reader.ReadNext(bytes, n); },
               [&reader, offset](const KvfScanRecordHead& head) {
                   return reader.CheckRecord(ReadRecordHead(&head), RT_SCAN_DATA, offset, kFixedLength);
               },
               [&reader](uint64_t at) { return reader.RecordEndsAt(at); }, compressor, offset);
}

namespace {

const char* ElementTypeName(uint8_t type) noexcept {
    switch (type) {
        case static_cast<uint8_t>(DataElementType::Int32):
            return "32-bit integers";
        case static_cast<uint8_t>(DataElementType::UInt32):
            return "32-bit unsigned integers";
        case static_cast<uint8_t>(DataElementType::Int64):
            return "64-bit integers";
        case static_cast<uint8_t>(DataElementType::Real32):
            return "32-bit reals";
        case static_cast<uint8_t>(DataElementType::Real64):
            return "64-bit reals";
        default:
            return "values";
    }
}

// The type of the same kind of value as `type` (integer, unsigned integer or real) whose points
// are `width` bytes; 0 when there is none.
uint8_t SameKindOfWidth(uint8_t type, uint8_t width) noexcept {
    constexpr auto code = [](DataElementType t) { return static_cast<uint8_t>(t); };
    // Real32 with a width of 8 gives Real64, and Int64 with a width of 4 gives Int32. UInt32 is in
    // no pair, as there is no 64-bit unsigned type, so it gives 0.
    const uint8_t pairs[][2] = {{code(DataElementType::Int32), code(DataElementType::Int64)},
                                {code(DataElementType::Real32), code(DataElementType::Real64)}};
    for (const auto& pair : pairs) {
        if (type != pair[0] && type != pair[1]) continue;
        for (const uint8_t candidate : pair)
            if (ScanElementSize(candidate) == width) return candidate;
    }
    return 0;
}

}  // namespace

// Settles a type code that contradicts the element size. Say the type is Real32, the element size
// 8, the count 100 and the size the fixed part plus 800: if a record or the file's end lies there,
// the points are read as Real64. Returns false only when the record is left out; true means that
// loading goes on, with or without a change.
template <class EndsAt>
bool CScanSpectrumImpl::SettleElementType(KvfScanRecordHead& head, EndsAt&& endsAt, uint64_t start) {
    using qorv::sys::formatHex;
    using qorv::sys::formatInteger;
    const uint8_t typeWidth = ScanElementSize(head.elementType);
    const uint8_t width = head.elementSize;
    // Nothing to settle when the widths agree. Unknown types and compressed bytes pass through
    // here as well, because LoadRecord refuses them later.
    if (typeWidth == 0 || head.elementType == kScanCompressedBytes || width == typeWidth) return true;
    // The type is overruled only if element size, count and record size agree with each other. If
    // they don't, the type stands and SettleCountAndSize deals with count and size.
    if ((width != 4 && width != 8) || kFixedLength + uint64_t{head.count} * width != head.size) return true;
    const KvfRecordEnd end = endsAt(start + head.size);
    // With no record and no file end at that place, the size has no support from outside the head,
    // so the type is kept.
    if (end == KvfRecordEnd::kNothing) return true;
    const uint8_t type = SameKindOfWidth(head.elementType, width);
    std::string text =
        "its element type " + formatInteger(head.elementType) + " (" + ElementTypeName(head.elementType) +
        ") contradicts its element size " + formatInteger(width) + ", its point count " +
        formatInteger(head.count) + " and its size " + formatHex(head.size) + ", which agree on " +
        formatInteger(head.count) + " points of " + formatInteger(width) + " bytes ending " +
        (end == KvfRecordEnd::kFileEnd ? "at the file's end" : "where the record that follows begins");
    if (type == 0) {
        m_damage.push_back({"profile record", start,
                            text + "; no type of its kind has points of " + formatInteger(width) +
                                " bytes, and the profile record is left out"});
        m_leftOut = true;
        // No points are read for a record that is left out. The false below also keeps
        // SettleCountAndSize away, which would otherwise hold this 0 against the size and report a
        // second contradiction.
        head.count = 0;
        return false;
    }
    m_damage.push_back(
        {"profile record", start,
         text + "; the " + formatInteger(head.count) + " points are read as " + ElementTypeName(type)});
    // The new type has the width the size was computed with, so SettleCountAndSize finds nothing
    // left to correct.
    head.elementType = type;
    return true;
}

// Example with 4-byte points: the count is 100, but the size has room for 80. If only the end
// after 80 points is a record boundary, the count becomes 80; if only the end after 100 is one,
// the size is raised to hold 100. `pointSize` must not be 0, since it is a divisor here.
template <class EndsAt>
void CScanSpectrumImpl::SettleCountAndSize(KvfScanRecordHead& head, uint8_t pointSize, EndsAt&& endsAt,
                                           uint64_t start) {
    using qorv::sys::formatHex;
    using qorv::sys::formatInteger;
    // The size holds the fixed part and the count's points, nothing else. When the two disagree,
    // one of them is damaged: the one whose end is where the record that follows begins holds.
    const uint64_t countSize = kFixedLength + uint64_t{head.count} * pointSize;
    if (countSize == head.size) return;
    // A size that ends inside a point can't be the right one, even if something begins there: 322
    // payload bytes are no whole number of 4-byte points.
    const bool sizeWhole = head.size >= kFixedLength && (head.size - kFixedLength) % pointSize == 0;
    const bool sizeLeads = sizeWhole && endsAt(start + head.size) != KvfRecordEnd::kNothing;
    const KvfRecordEnd countEnd = endsAt(start + countSize);
    const bool countLeads = countEnd != KvfRecordEnd::kNothing;
    // Rounds down, so a point cut off by the size is not counted; a size shorter than the fixed
    // part holds 0.
    const uint64_t held = head.size >= kFixedLength ? (head.size - kFixedLength) / pointSize : 0;
    const std::string count = formatInteger(head.count);
    const std::string size = formatHex(head.size);
    // The count's size has to fit the 32-bit size field it is written to below.
    if (countLeads && !sizeLeads && countSize <= UINT32_MAX) {
        m_damage.push_back(
            {"profile record", start,
             "its size " + size + " contradicts its point count " + count + ", whose " +
                 formatHex(countSize) +
                 (countEnd == KvfRecordEnd::kFileEnd ? " bytes end at the file's end; the "
                                                     : " bytes end where the record that follows "
                                                       "begins; the ") +
                 count + " points are read"});
        head.size = static_cast<uint32_t>(countSize);
        return;
    }
    // Both branches demand that exactly one end is a boundary. If both are, or neither is, the
    // surroundings prove nothing and the cases below apply.
    if (sizeLeads && !countLeads) {
        m_damage.push_back({"profile record", start,
                            "its point count " + count + " contradicts its size " + size + ", which holds " +
                                formatInteger(held) + " points; the " + formatInteger(held) +
                                " points its size holds are read"});
        head.count = static_cast<uint32_t>(held);
        return;
    }
    // Nothing settles it, and no byte past the record is read: a count inside the size is read
    // as it stands, told; one past it leaves the record out. A size past the file or short of
    // the fixed part fails as it is checked.
    if (head.size < kFixedLength || held >= head.count) {
        if (head.size >= kFixedLength)
            m_damage.push_back({"profile record", start,
                                "its point count " + count + " contradicts its size " + size +
                                    ", which holds " + formatInteger(held) +
                                    " points, and no record follows the end of either alone; the " + count +
                                    " points its count gives are read"});
        return;
    }
    // Reached when the count asks for more than the size holds, such as 120 points in room for
    // 100. Reading them would run into bytes beyond the record.
    m_damage.push_back({"profile record", start,
                        "its point count " + count + " contradicts its size " + size + ", which holds " +
                            formatInteger(held) +
                            " points, and no record follows the end of either alone; the profile record is "
                            "left out"});
    m_leftOut = true;
    head.count = 0;
}

// Works on a local head that is corrected on the way and becomes `m_head` at the end. The order
// matters: settling may change size, count and type, the check then sees the corrected head, and
// the payload lengths are measured against what the check returned.
template <class Read, class Check, class EndsAt>
void CScanSpectrumImpl::LoadRecord(Read&& read, Check&& check, EndsAt&& endsAt, ICompressor* compressor,
                                   uint64_t start) {
    KvfScanRecordHead head{};
    read(&head, kFixedLength);
    ClearStorages();
    m_damage.clear();
    m_leftOut = false;
    // A count of uncompressed points is held against the size before the size is checked
    // against the file. (A compressed payload is checked by its decompression.)
    const bool compressed = compressor != nullptr &&
                            compressor->Supports(static_cast<DataElementType>(head.compressedElementType));
    // A head with another identifier is not interpreted or corrected; it goes to the check as it
    // was read.
    const bool own = head.identifier == MakeKvfIdentifier(RT_SCAN_DATA);
    const bool settled = compressed || !own || SettleElementType(head, endsAt, start);
    const uint8_t pointSize =
        compressed || head.elementType == kScanCompressedBytes ? 0 : ScanElementSize(head.elementType);
    // A `pointSize` of 0 stands for compressed or unknown contents, where the count says nothing
    // about the number of points.
    if (settled && pointSize != 0 && own) SettleCountAndSize(head, pointSize, endsAt, start);
    // The record is checked against the file, and every length below against the record,
    // before anything is allocated for it.
    const uint64_t payloadRoom = check(head) - kFixedLength;
    const uint64_t payloadStart = start + kFixedLength;
    const uint8_t packedType = head.compressedElementType;
    // Here `head.count` is still the number of packed bytes, so it is compared with the room
    // directly; after decompression it is replaced by the number of points.
    if (compressor != nullptr && compressor->Supports(static_cast<DataElementType>(packedType))) {
        if (head.count > payloadRoom)
            ThrowReadingIncomplete("scan spectrum", payloadStart, head.count, payloadRoom);
        ReadPayload(read, m_compressed, head.count);
        switch (packedType) {
            case static_cast<uint8_t>(DataElementType::Real64):
                Decompress(*compressor, m_real64);
                head.count = static_cast<uint32_t>(m_real64.owned.size());
                break;
            case static_cast<uint8_t>(DataElementType::Real32):
                Decompress(*compressor, m_real32);
                head.count = static_cast<uint32_t>(m_real32.owned.size());
                break;
            case static_cast<uint8_t>(DataElementType::Int64):
                Decompress(*compressor, m_int64);
                head.count = static_cast<uint32_t>(m_int64.owned.size());
                break;
            case static_cast<uint8_t>(DataElementType::UInt32):
                Decompress(*compressor, m_uint32);
                head.count = static_cast<uint32_t>(m_uint32.owned.size());
                break;
            case static_cast<uint8_t>(DataElementType::Int32):
                Decompress(*compressor, m_int32);
                head.count = static_cast<uint32_t>(m_int32.owned.size());
                break;
            default:
                // A plug-in may support a type that has no storage here.
                ThrowUnknownType(kUnknownReadType, __LINE__);
        }
        // The compressed bytes are not needed once the values are out.
        std::vector<uint8_t>().swap(m_compressed.owned);
        // The swap with an empty vector gives the memory back, which clearing a vector would not
        // have to do.
        m_compressed.Clear();
        // From here on the head describes plain points, so the getters need not know that the
        // record was compressed.
        head.elementType = packedType;
        head.elementSize = ScanElementSize(packedType);
    } else {
        // Compressed bytes also arrive here when there is no compressor or it does not support
        // their type; they are refused, as nothing could unpack them.
        const uint8_t elementSize = ScanElementSize(head.elementType);
        if (elementSize == 0 || head.elementType == kScanCompressedBytes)
            ThrowUnknownType(kUnknownReadType, __LINE__);
        // The element size comes from the type, never from byte 21.
        const uint64_t payloadBytes = uint64_t{head.count} * elementSize;
        // Fewer bytes than the room are accepted: a count inside the size was let through by
        // SettleCountAndSize, and the rest of the record is not read.
        if (payloadBytes > payloadRoom)
            ThrowReadingIncomplete("scan spectrum", payloadStart, payloadBytes, payloadRoom);
        switch (head.elementType) {
            case static_cast<uint8_t>(DataElementType::Int32):
                ReadPayload(read, m_int32, head.count);
                break;
            case static_cast<uint8_t>(DataElementType::UInt32):
                ReadPayload(read, m_uint32, head.count);
                break;
            case static_cast<uint8_t>(DataElementType::Int64):
                ReadPayload(read, m_int64, head.count);
                break;
            case static_cast<uint8_t>(DataElementType::Real32):
                ReadPayload(read, m_real32, head.count);
                break;
            // Only Real64 is left, because the test above has thrown for everything that is not
            // one of the five numeric types.
            default:
                ReadPayload(read, m_real64, head.count);
                break;
        }
    }
    m_head = head;
}

// Measured from the storage, not from the size and count in the head, so it is right before the
// first write too. 100 floats give the fixed part plus 400 bytes; compressed contents count one
// byte each.
uint64_t CScanSpectrumImpl::GetRecordSize() const {
    uint64_t payload = 0;
    WithStorage(m_head.elementType, true, "ScanSpectrumBlock::size", [&payload](const auto& storage) {
        using Stored = typename std::decay_t<decltype(storage.owned)>::value_type;
        payload = uint64_t{storage.Count()} * sizeof(Stored);
    });
    return kFixedLength + payload;
}

// Without a compressor the contents are written as they are held; a scan that already holds
// compressed bytes stays compressed.
void CScanSpectrumImpl::Write(CONTAINER::CFileAccessLOWSTDIO& file) {
    CFileByteSink sink(file);
    Write(sink, nullptr);
}

// Compresses for this one record if the plug-in supports the type. Bytes that are already
// compressed are not packed again.
void CScanSpectrumImpl::Write(CByteSink& sink, ICompressor* compressor) {
    const uint8_t type = m_head.elementType;
    if (compressor == nullptr || type == kScanCompressedBytes ||
        !compressor->Supports(static_cast<DataElementType>(type)))
        return WriteRecord(sink);

    // The compressed bytes belong to the plug-in and stay valid until its next call, which comes
    // after this record is written. Whatever happens, the record is left uncompressed.
    const KvfScanRecordHead uncompressed = m_head;
    // A destructor does the restoring so that it also happens when compressing or writing throws.
    // `uncompressed` has to be declared before this object, because it is held by reference and
    // must still exist when the destructor runs.
    struct Restore {
        CScanSpectrumImpl& scan;
        const KvfScanRecordHead& head;
        ~Restore() {
            scan.m_head = head;
            scan.m_compressed.Clear();
        }
    } restore{*this, uncompressed};

    const uint8_t* packed = nullptr;
    uint32_t packedCount = 0;
    bool compressed = false;
    WithStorage(type, false, "scan compression: unknown data type", [&](const auto& storage) {
        using Stored = typename std::decay_t<decltype(storage.owned)>::value_type;
        // The storage of compressed bytes is never selected here, but the lambda is compiled for
        // it; this keeps that case from becoming a call to Compress.
        if constexpr (!std::is_same_v<Stored, uint8_t>) {
            const std::size_t count = storage.Count();
            if (count == 0) return;  // nothing to gain
            compressed = compressor->Compress(storage.Data(), CheckedSize32(count), packed, packedCount);
        }
    });
    // If the plug-in declines or there are no points, the head is unchanged and the record is
    // written uncompressed.
    if (compressed && packed != nullptr) {
        m_compressed.Clear();
        // Points at the plug-in's buffer without copying. The numeric storage keeps its points, so
        // restoring the head is enough to make them current again.
        m_compressed.external = packed;
        m_compressed.byteLength = packedCount;
        m_head.elementType = kScanCompressedBytes;
        m_head.elementSize = 1;
        m_head.compressedElementType = type;
        m_head.count = packedCount;
    }
    WriteRecord(sink);
}

// Writes the head and then the payload, with the length fields filled in first because the head
// goes out as it stands. `m_head.count` is not recomputed, so whoever filled the storage must have
// set it to match.
void CScanSpectrumImpl::WriteRecord(CByteSink& sink) {
    // Also the guard for a scan without a type: GetRecordSize throws before anything has reached
    // the sink.
    const uint32_t size = CheckedSize32(GetRecordSize());
    m_head.fixedLength = kFixedLength;
    m_head.size = size;
    sink.Put(m_head);
    const uint32_t payload = size - kFixedLength;
    if (payload == 0) return;
    WithStorage(m_head.elementType, true, "writing scan: unknown data type for intensities",
                [&sink, payload](const auto& storage) { sink.Write(storage.Data(), payload); });
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
