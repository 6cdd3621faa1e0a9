#pragma once
// The scan record of a KVF analysis: the profile spectrum of one spectrum, the intensity of every
// sampling point in one of five element types, optionally compressed by a compression plug-in.
// Point i has index i; its m/z comes from the spectrum's calibration, never from the file.
//
// Record: a 44-byte fixed part (KvfScanRecordHead), then the payload: the elements in point
// order, or the compressed bytes (element type 2).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "backends/kvf/container/kvf_block_io.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"
#include "omra/src/omracompression/compressor_registry.h"
#include "omra/src/omracompression/icompressor.h"
#include "omra/src/omracontainer/file_access_low_stdio.h"
#include "omra/src/omradef/data_element_type.h"

namespace QORV {
namespace OMRA {
namespace KVF {

class CVisitor;
class CByteSink;
class CPositionalRecordReader;

#pragma pack(push, 1)
/// The fixed part of a scan record.
struct KvfScanRecordHead {
    uint32_t size;                  ///< 44 + payload length
    uint32_t identifier;            ///< 0xBFA01001
    uint32_t fixedLength;           ///< 44
    uint32_t spectrumNumber;        ///< 1-based
    uint32_t scanNumber;            ///< 1-based running count of scan records
    uint8_t elementType;            ///< 5, 6, 7, 9, 10; 2 compressed bytes; 255 in a new record
    uint8_t elementSize;            ///< 4, 8, or 1 for compressed bytes
    uint8_t compressedElementType;  ///< the type inside a compressed payload; 255 when not compressed
    uint8_t reserved;
    uint32_t count;      ///< payload elements (compressed: bytes)
    int32_t rawCount;    ///< stored and handed out unchanged
    float rangeLow;      ///< -1.0 when unset
    float rangeHigh;     ///< -1.0 when unset
    float furtherValue;  ///< -1.0 when unset; stored, never interpreted
};
#pragma pack(pop)
static_assert(sizeof(KvfScanRecordHead) == 44);

/// Element type code of compressed bytes in a scan record.
constexpr uint8_t kScanCompressedBytes = 2;
/// Element type code of a record that has no payload type yet.
constexpr uint8_t kScanNoType = 255;

/// Scan-data codes of GetDataType.
enum ScanDataCode : int32_t {
    kScanDataUnknown = -1,
    kScanDataUInt32 = 1,
    kScanDataReal32 = 16,
    kScanDataReal64 = 256,
};

namespace READ {
/// The read view of a scan record.
class IScanSpectrum {
public:
    /// The scan-data code of the payload type: UInt32 1, Real32 16, Real64 256, otherwise -1.
    virtual int32_t GetDataType() const = 0;
    /// The intensities converted to the list's type (replacing its contents). Throws
    /// COMRAContentException 5 "unknown scan data type" for a payload of another type.
    virtual void GetIntensities(std::vector<double>& intensities) const = 0;
    virtual void GetIntensities(std::vector<float>& intensities) const = 0;
    virtual void GetIntensities(std::vector<uint32_t>& intensities) const = 0;
    virtual void GetIntensities(std::vector<int32_t>& intensities) const = 0;
    /// 0.0, 1.0, ... n - 1 for the n points.
    virtual void GetIndices(std::vector<double>& indices) const = 0;
    /// The m/z of every point through the calibration. Without one the list is emptied and
    /// COMRACalibrationException 66 "no valid calibrator" (calibration type 5) is thrown.
    virtual void GetMasses(std::vector<double>& masses) const = 0;
    /// The raw axis values (time or frequency) of every point; without a calibration as GetMasses.
    virtual void GetRawValues(std::vector<double>& raws) const = 0;
    virtual void GetRawCount(int32_t& rawCount) const = 0;
    /// The stored intensity range; when either end is unset (-1.0), the lowest and highest
    /// intensity as floats instead (the stored values when there are no intensities).
    virtual void GetIntensityRange(float& low, float& high) const = 0;
    virtual ~IScanSpectrum() = default;
};
}  // namespace READ

namespace WRITE {
/// The write view of a scan record.
class IScanSpectrum {
public:
    /// Back to a new record: fixed part reset, every payload emptied, the calibration released.
    virtual void Reset() = 0;
    /// Stores compressed bytes whose values are of `type`. Throws COMRACompressionException 1797
    /// when no standard compressor is known.
    virtual void SetCompressedIntensityData(const std::vector<uint8_t>& bytes, DataElementType type) = 0;
    /// Points at the caller's elements [first, last) without copying: they must stay valid and
    /// unchanged until the record is written. Either pointer null: no elements.
    virtual void SetIntensities(const double* first, const double* last) = 0;
    virtual void SetIntensities(const float* first, const float* last) = 0;
    virtual void SetIntensities(const uint32_t* first, const uint32_t* last) = 0;
    virtual void SetIntensities(const int32_t* first, const int32_t* last) = 0;
    /// Copies the elements.
    virtual void SetIntensities(const std::vector<double>& values) = 0;
    virtual void SetIntensities(const std::vector<float>& values) = 0;
    virtual void SetIntensities(const std::vector<uint32_t>& values) = 0;
    virtual void SetIntensities(const std::vector<int32_t>& values) = 0;
    virtual void SetFurtherValue(float value) = 0;
    virtual void SetRawCount(int32_t rawCount) = 0;
    virtual void SetIntensityRange(float low, float high) = 0;
    /// Calls the visitor's scan-spectrum visit with this record.
    virtual void Accept(CVisitor& visitor) = 0;
    virtual ~IScanSpectrum() = default;
};
}  // namespace WRITE

class CScanSpectrumImpl final : public WRITE::IScanSpectrum, public READ::IScanSpectrum {
public:
    using TransformatorPtr = qorv::calibration::ICalibrationTransformatorPtr;

    /// A new record bound to `transformator` (may be empty).
    explicit CScanSpectrumImpl(TransformatorPtr transformator = {});
    CScanSpectrumImpl(const CScanSpectrumImpl&) = delete;
    CScanSpectrumImpl& operator=(const CScanSpectrumImpl&) = delete;

    // READ
    int32_t GetDataType() const override;
    void GetIntensities(std::vector<double>& intensities) const override;
    void GetIntensities(std::vector<float>& intensities) const override;
    void GetIntensities(std::vector<uint32_t>& intensities) const override;
    void GetIntensities(std::vector<int32_t>& intensities) const override;
    void GetIndices(std::vector<double>& indices) const override;
    void GetMasses(std::vector<double>& masses) const override;
    void GetRawValues(std::vector<double>& raws) const override;
    void GetRawCount(int32_t& rawCount) const override { rawCount = m_head.rawCount; }
    void GetIntensityRange(float& low, float& high) const override;

    // WRITE
    void Reset() override;
    void SetCompressedIntensityData(const std::vector<uint8_t>& bytes, DataElementType type) override;
    /// SetCompressedIntensityData asking `registry` instead of the process's.
    void SetCompressedIntensityData(const std::vector<uint8_t>& bytes, DataElementType type,
                                    const CompressorRegistry& registry);
    void SetIntensities(const double* first, const double* last) override;
    void SetIntensities(const float* first, const float* last) override;
    void SetIntensities(const uint32_t* first, const uint32_t* last) override;
    void SetIntensities(const int32_t* first, const int32_t* last) override;
    void SetIntensities(const std::vector<double>& values) override;
    void SetIntensities(const std::vector<float>& values) override;
    void SetIntensities(const std::vector<uint32_t>& values) override;
    void SetIntensities(const std::vector<int32_t>& values) override;
    void SetFurtherValue(float value) override { m_head.furtherValue = value; }
    void SetRawCount(int32_t rawCount) override { m_head.rawCount = rawCount; }
    void SetIntensityRange(float low, float high) override;
    void Accept(CVisitor& visitor) override;

    /// Reads the record at the file's position. With a compressor that supports the type in
    /// byte 22 the payload is decompressed; otherwise byte 20 must name one of the five types.
    /// Throws COMRAContentException 8 for a wrong identifier; 5 "reading scan: unknown data type
    /// for intensities"; 100 "reading incomplete" for a short read, a record that reaches past
    /// the file's end or a payload that reaches past the record; the compressor's exceptions.
    void Load(CONTAINER::CFileAccessLOWSTDIO& file, ICompressor* compressor);
    /// Load for the record at `offset`, read through `reader` without moving the file's position.
    void Load(CPositionalRecordReader& reader, uint64_t offset, ICompressor* compressor);

    /// The number of payload elements of the type byte 20 names. Throws COMRAContentException 5
    /// "ScanSpectrumBlock::GetNumberOfEntries" for another type.
    std::size_t GetNumberOfEntries() const;
    /// A point at an end of the profile (the first, else the last) whose calibration gives it a
    /// finite m/z no m/z can be (0 or below, as written); false where both ends have one, or
    /// there is no calibration or no point.
    bool EndWithoutMz(std::size_t& point, double& mz) const;
    /// 44 + the payload's byte length. Throws COMRAContentException 5 "ScanSpectrumBlock::size"
    /// when byte 20 names no payload.
    uint64_t GetRecordSize() const;
    /// Sets the size and fixed-part length and writes the record at the file's position.
    /// Throws as GetRecordSize, and COMRAContentException 101 "writing incomplete" for a short
    /// write or a payload too long for the record's 32-bit size.
    void Write(CONTAINER::CFileAccessLOWSTDIO& file);
    /// Write into `sink`. With a compressor that supports the element type (and a record not
    /// compressed yet) the payload is compressed first and written as element type 2 with the
    /// type in byte 22; the record is uncompressed again afterwards, also when a failure passes.
    /// A supported type that is none of the five throws COMRAContentException 5 "scan compression:
    /// unknown data type"; the compressor's exceptions pass through.
    void Write(CByteSink& sink, ICompressor* compressor);

    /// Numbers given when the analysis is written.
    void SetNumbers(uint32_t spectrumNumber, uint32_t scanNumber) noexcept;
    const KvfScanRecordHead& GetFixedPart() const noexcept { return m_head; }
    /// What the last Load found contradicting in the record and went past.
    const KvfRecordDamageList& GetDamage() const noexcept { return m_damage; }
    /// Whether the last Load found no points it could read as the record's own (its count and
    /// size disagree and nothing in the file says which holds): the record holds no points then.
    bool IsLeftOut() const noexcept { return m_leftOut; }
    const TransformatorPtr& GetTransformator() const noexcept { return m_transformator; }

    /// One payload: an owned vector, or the caller's elements it points at.
    template <class T>
    struct Storage {
        std::vector<T> owned;
        const T* external = nullptr;
        uint64_t byteLength = 0;

        /// The owned elements when there are any, else the external ones.
        const T* Data() const noexcept { return owned.empty() ? external : owned.data(); }
        std::size_t Count() const noexcept {
            if (!owned.empty()) return owned.size();
            return external != nullptr ? static_cast<std::size_t>(byteLength / sizeof(T)) : 0;
        }
        /// Empties it, keeping the owned allocation.
        void Clear() noexcept {
            owned.clear();
            external = nullptr;
            byteLength = 0;
        }
        void DescribeOwned() noexcept {
            external = owned.data();
            byteLength = uint64_t{owned.size()} * sizeof(T);
        }
    };

private:
    template <class T>
    void ConvertTo(std::vector<T>& out) const;
    template <class T>
    void PointAt(Storage<T>& storage, const T* first, const T* last);
    template <class T>
    void CopyFrom(Storage<T>& storage, const std::vector<T>& values);
    // The record whose first byte `read`(bytes, n) reads next, at file offset `start`:
    // `check`(head) checks the fixed part against the file and returns the declared size;
    // `endsAt`(offset) tells what lies there as a record's end (RecordEndsAt).
    template <class Read, class Check, class EndsAt>
    void LoadRecord(Read&& read, Check&& check, EndsAt&& endsAt, ICompressor* compressor, uint64_t start);
    // The point count and the size of `head`, at file offset `start`, made to agree where the
    // record that follows says which of them holds; `pointSize` is the bytes of one point.
    // The element type of `head` held against its element-size byte, point count and size: where
    // those agree on points of another width, and the record that follows (or the file's end)
    // begins where they end, the type's width is the damaged word. The points are read as the
    // type of the same kind at that width; without one the record is left out. False when the
    // record is left out.
    template <class EndsAt>
    bool SettleElementType(KvfScanRecordHead& head, EndsAt&& endsAt, uint64_t start);
    template <class EndsAt>
    void SettleCountAndSize(KvfScanRecordHead& head, uint8_t pointSize, EndsAt&& endsAt, uint64_t start);
    template <class T, class Read>
    void ReadPayload(Read& read, Storage<T>& storage, uint32_t count);
    template <class T>
    void Decompress(ICompressor& compressor, Storage<T>& storage);
    void ClearStorages() noexcept;
    void WriteRecord(CByteSink& sink);
    /// Calls `use` with the storage byte 20 names; other types throw COMRAContentException 5
    /// `message`. Compressed bytes are included only when `withCompressed` is set.
    template <class Use>
    void WithStorage(uint8_t type, bool withCompressed, const char* message, Use&& use) const;
    void RequireTransformator(std::vector<double>& output, int line) const;

    KvfScanRecordHead m_head;
    Storage<uint8_t> m_compressed;
    Storage<int32_t> m_int32;
    Storage<uint32_t> m_uint32;
    Storage<int64_t> m_int64;
    Storage<float> m_real32;
    Storage<double> m_real64;
    TransformatorPtr m_transformator;
    std::mutex m_mutex;
    KvfRecordDamageList m_damage;
    bool m_leftOut = false;
};

/// The size of one element of a scan payload type; 0 for a code that is none.
uint8_t ScanElementSize(uint8_t type) noexcept;

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
