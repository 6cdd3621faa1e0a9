#pragma once
// The line (centroided) spectrum of a KVF analysis: a 52-byte header with summary values, then
// one column block (ExtendedLineBlock) holding up to six per-peak columns in one of three
// numeric layouts. Masses and raw values of the peaks come from the spectrum's calibration.
//
// Line types and their layouts:
//   16   layout code 1  positions float32, other columns float32, block header 40 bytes
//   256  layout code 2  positions float64, other columns float64, block header 44 bytes
//   4096 layout code 3  positions float64, other columns float32, block header 40 bytes
// A record with another layout code has no block; its line type is -1.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "backends/kvf/container/kvf_block_io.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"
#include "foundation/gvl/src/generic/record_view.h"
#include "omra/src/omracontainer/file_access_low_stdio.h"

namespace QORV {
namespace OMRA {
namespace KVF {

class CVisitor;
class CByteSink;
class CPositionalRecordReader;

#pragma pack(push, 1)
/// The header of a line-spectrum record.
struct KvfLineRecordHead {
    uint32_t size;
    uint32_t identifier;  ///< 0xBFA01002
    uint32_t reserved8;
    uint32_t spectrumNumber;      ///< 1-based
    uint32_t lineSpectrumNumber;  ///< 1-based
    uint32_t layoutCode;          ///< 1, 2 or 3
    uint32_t reserved24;
    uint32_t lineCode;  ///< 255 when unset
    float firstPosition;
    float lastPosition;
    float smallestIntensity;
    float largestIntensity;
    float intensitySum;
};
#pragma pack(pop)
static_assert(sizeof(KvfLineRecordHead) == 52);

/// Line types.
enum KvfLineType : int32_t {
    kLineTypeInvalid = -1,
    kLineTypeFloat = 16,
    kLineTypeDouble = 256,
    kLineTypeDoubleFloat = 4096,
};

/// Number of columns of a line block: positions, intensities, widths, peak values 3 to 5.
constexpr std::size_t kLineColumnCount = 6;

/// The column block: positions of type P, the other five columns of type V.
template <class P, class V>
struct ExtendedLineBlock {
    /// 44 bytes when the block value is a float64, else 40.
    static constexpr uint32_t kHeaderSize = std::is_same_v<P, double> && std::is_same_v<V, double> ? 44 : 40;
    using BlockValue = std::conditional_t<kHeaderSize == 44, double, float>;

    uint32_t count = 0;
    std::array<uint32_t, kLineColumnCount> offsets{};
    BlockValue blockValue = BlockValue(-1.0);
    std::vector<P> positions;
    std::array<std::vector<V>, kLineColumnCount - 1> columns;

    /// n 0, offsets 0, block value -1.0, columns empty (allocations kept).
    void Clear() noexcept {
        count = 0;
        offsets.fill(0);
        blockValue = BlockValue(-1.0);
        positions.clear();
        for (auto& column : columns) column.clear();
    }
};

namespace READ {
/// The read view of a line spectrum. Column getters replace the list's contents with the
/// column's values widened to float64; each throws COMRABaseException 256 "invalid line spectrum
/// type" when the line type is not 16, 256 or 4096.
class ILineSpectrum {
public:
    virtual int32_t GetLineType() const = 0;
    /// The stored smallest and largest intensity.
    virtual void GetIntensityRange(float& smallest, float& largest) const = 0;
    virtual void GetIntensities(std::vector<double>& intensities) const = 0;
    virtual void GetWidths(std::vector<double>& widths) const = 0;
    /// Appends the mass width of every peak (its mass and its index width) when a calibration is
    /// present and there are as many widths as masses; otherwise leaves the list unchanged.
    virtual void GetMassWidths(std::vector<double>& massWidths) const = 0;
    virtual void GetPeakValues3(std::vector<double>& values) const = 0;
    virtual void GetPeakValues4(std::vector<double>& values) const = 0;
    virtual void GetPeakValues5(std::vector<double>& values) const = 0;
    virtual void GetPositions(std::vector<double>& positions) const = 0;
    /// The peak positions converted to m/z. Without a calibration the list is emptied and
    /// nothing is thrown (the "no calibrator" warning has no effect).
    virtual void GetMasses(std::vector<double>& masses) const = 0;
    /// The peak positions converted to raw axis values; without a calibration as GetMasses.
    virtual void GetRawValues(std::vector<double>& raws) const = 0;
    virtual uint32_t GetLineCode() const = 0;
    /// The stored first and last position.
    virtual void GetPositionRange(float& first, float& last) const = 0;
    virtual ~ILineSpectrum() = default;
};
}  // namespace READ

namespace WRITE {
/// The write view of a line spectrum. Column setters replace the column with the values
/// converted to its element type; with line type -1 they throw as the getters do.
class ILineSpectrum {
public:
    /// Header back to a new record, every block emptied, the calibration released.
    virtual void Clear() = 0;
    virtual void SetPositions(const std::vector<double>& positions) = 0;
    virtual void SetPositions(const std::vector<float>& positions) = 0;
    /// Keeps the range when the summaries are completed.
    virtual void SetIntensityRange(float smallest, float largest) = 0;
    virtual void SetIntensities(const std::vector<double>& intensities) = 0;
    virtual void SetIntensities(const std::vector<float>& intensities) = 0;
    virtual void SetWidths(const std::vector<double>& widths) = 0;
    virtual void SetWidths(const std::vector<float>& widths) = 0;
    virtual void SetPeakValues3(const std::vector<double>& values) = 0;
    virtual void SetPeakValues3(const std::vector<float>& values) = 0;
    virtual void SetPeakValues4(const std::vector<double>& values) = 0;
    virtual void SetPeakValues4(const std::vector<float>& values) = 0;
    virtual void SetPeakValues5(const std::vector<double>& values) = 0;
    virtual void SetPeakValues5(const std::vector<float>& values) = 0;
    virtual void SetLineCode(uint32_t lineCode) = 0;
    /// Keeps the sum when the summaries are completed.
    virtual void SetIntensitySum(float sum) = 0;
    /// Keeps the range when the summaries are completed.
    virtual void SetPositionRange(float first, float last) = 0;
    /// Calls the visitor's line-spectrum visit with this record (the numbering visitor numbers
    /// it and completes its summaries).
    virtual void Accept(CVisitor& visitor) = 0;
    virtual ~ILineSpectrum() = default;
};
}  // namespace WRITE

class CLineSpectrumImpl final : public WRITE::ILineSpectrum, public READ::ILineSpectrum {
public:
    using TransformatorPtr = qorv::calibration::ICalibrationTransformatorPtr;

    /// A record to be loaded, bound to `transformator` (may be empty); line type -1 until loaded.
    explicit CLineSpectrumImpl(TransformatorPtr transformator = {});
    /// A record of `lineType` to be written. Throws COMRABaseException 256 "invalid line
    /// spectrum type" for a type other than 16, 256 and 4096.
    CLineSpectrumImpl(int32_t lineType, TransformatorPtr transformator);
    CLineSpectrumImpl(const CLineSpectrumImpl&) = delete;
    CLineSpectrumImpl& operator=(const CLineSpectrumImpl&) = delete;

    // READ
    int32_t GetLineType() const override { return m_lineType; }
    void GetIntensityRange(float& smallest, float& largest) const override;
    void GetIntensities(std::vector<double>& intensities) const override;
    void GetWidths(std::vector<double>& widths) const override;
    void GetMassWidths(std::vector<double>& massWidths) const override;
    void GetPeakValues3(std::vector<double>& values) const override;
    void GetPeakValues4(std::vector<double>& values) const override;
    void GetPeakValues5(std::vector<double>& values) const override;
    void GetPositions(std::vector<double>& positions) const override;
    void GetMasses(std::vector<double>& masses) const override;
    void GetRawValues(std::vector<double>& raws) const override;
    uint32_t GetLineCode() const override { return m_head.lineCode; }
    void GetPositionRange(float& first, float& last) const override;

    // WRITE
    void Clear() override;
    void SetPositions(const std::vector<double>& positions) override;
    void SetPositions(const std::vector<float>& positions) override;
    void SetIntensityRange(float smallest, float largest) override;
    void SetIntensities(const std::vector<double>& intensities) override;
    void SetIntensities(const std::vector<float>& intensities) override;
    void SetWidths(const std::vector<double>& widths) override;
    void SetWidths(const std::vector<float>& widths) override;
    void SetPeakValues3(const std::vector<double>& values) override;
    void SetPeakValues3(const std::vector<float>& values) override;
    void SetPeakValues4(const std::vector<double>& values) override;
    void SetPeakValues4(const std::vector<float>& values) override;
    void SetPeakValues5(const std::vector<double>& values) override;
    void SetPeakValues5(const std::vector<float>& values) override;
    void SetLineCode(uint32_t lineCode) override { m_head.lineCode = lineCode; }
    void SetIntensitySum(float sum) override;
    void SetPositionRange(float first, float last) override;
    void Accept(CVisitor& visitor) override;

    /// Reads the record at the file's position. Throws COMRAContentException 8 for a wrong
    /// identifier and 100 "reading incomplete" for a short read, a record past the file's end,
    /// or a block header or present column that reaches past the record.
    void Load(CONTAINER::CFileAccessLOWSTDIO& file);
    /// Reads the record at `offset` through `reader` (the file's position unchanged), then parses it.
    void Load(CPositionalRecordReader& reader, uint64_t offset);
    /// Parses a whole record (at least its declared size) as Load does.
    void Load(const std::vector<uint8_t>& record, uint64_t base = 0);
    /// Whether the line record at `offset`, whose size reaches past the file's end, ends inside
    /// the file as its own words lay it out: a spectrum without peaks written as its column header
    /// alone with the file ending right behind it (the last record of an analysis being acquired),
    /// or columns that its peak count and column offsets end at the file's end or where a record
    /// begins. Load reads it so.
    static bool EndsWithinTheFile(CPositionalRecordReader& reader, uint64_t offset);

    /// 52 + the block header + the bytes of the present columns; 52 for a record without a
    /// column block (line type -1). Throws COMRAContentException 101 for columns of different
    /// non-zero lengths.
    uint64_t GetRecordSize() const;
    /// Writes the record at the file's position: the columns that hold values, in column order
    /// after the block header (header offset 8 = 52); without a column block the header alone
    /// with layout code 255. Throws as GetRecordSize; COMRAContentException 101 "writing
    /// incomplete" for a short write, a record too long for its 32-bit size, or columns of
    /// different non-zero lengths, before anything is written.
    void Write(CONTAINER::CFileAccessLOWSTDIO& file);
    /// Write into `sink`: one piece, laid out before anything is written.
    void Write(CByteSink& sink);

    /// Numbers given when the analysis is written.
    void SetNumbers(uint32_t spectrumNumber, uint32_t lineSpectrumNumber) noexcept;
    /// Fills the summaries that were not set explicitly from the columns as float32: intensity
    /// sum and range from the intensities, position range from the first and last position;
    /// (0, 0) and 0 when there are no peaks.
    void CompleteSummaries();
    float GetIntensitySum() const noexcept { return m_head.intensitySum; }
    /// The first intensity as float32; false when there are no peaks.
    bool GetFirstIntensity(float& value) const;
    const KvfLineRecordHead& GetHeader() const noexcept { return m_head; }
    /// What the last Load found contradicting in the record and went past.
    const KvfRecordDamageList& GetDamage() const noexcept { return m_damage; }
    /// Whether the last Load found columns whose offsets contradict one another or the block
    /// header: nothing of the record can be trusted, and its reader leaves it out.
    bool IsLeftOut() const noexcept { return m_leftOut; }
    /// Whether the calibration may give a peak an m/z of 0 or below: whether it gives one to the
    /// first or last peak, or to the lowest position where the m/z rises with the position (the
    /// highest where it falls).
    bool MassesInDoubt() const;
    /// A line peak the calibration gives no m/z: its place among the peaks as read (from 0), its
    /// position and the m/z the calibration gives it.
    struct PeakWithoutMz {
        std::size_t peak;
        double position;
        double mz;
    };
    /// Computes the masses of the peaks and keeps them for GetMasses, leaving out every peak whose
    /// m/z is a finite value no m/z can be (0 or below, as written) from the positions and every
    /// column; the others keep their positions. Returns those left out, in order; none where
    /// there is no calibration.
    std::vector<PeakWithoutMz> LeaveOutPeaksWithoutMz();
    /// The transformator the masses and raw values come from; empty when there is none.
    const TransformatorPtr& GetTransformator() const noexcept { return m_transformator; }

private:
    template <class Action>
    void Dispatch(Action&& action) const;
    template <class Action>
    void DispatchMutable(Action&& action);
    /// Takes the peaks `leave` marks out of the positions and every column; those behind move up.
    void RemovePeaks(const std::vector<bool>& leave);
    void GetColumn(std::size_t column, std::vector<double>& out) const;
    template <class In>
    void SetColumn(std::size_t column, const std::vector<In>& values);
    // Parses `record`: the whole record by its declared size, or (`asItsWordsLayItOut`) the bytes
    // its peak count and column offsets lay out, its size contradicting them as `sizeDamage` says
    // (empty: the column header alone, as written).
    void LoadRecord(const std::vector<uint8_t>& record, uint64_t base, bool asItsWordsLayItOut,
                    const std::string& sizeDamage);
    template <class P, class V>
    void LoadBlock(const GVL::GENERIC::RecordView& room, std::shared_ptr<ExtendedLineBlock<P, V>>& block,
                   uint64_t recordStart);
    // Checks the column offsets against the block header, one another and the record's size
    // (`roomSize`, the bytes behind the record header), telling what contradicts. The count the
    // size and offsets give replaces a stored one that differs, and so does the offset the others
    // and the size give one column whose offset alone breaks the layout; false when a column is
    // read from bytes that are not its own, and the record is left out.
    bool CheckColumns(uint64_t roomSize, uint32_t headerSize, std::size_t positionWidth,
                      std::size_t valueWidth, uint32_t& count,
                      std::array<uint32_t, kLineColumnCount>& offsets, uint64_t recordStart);
    void ResetHeader() noexcept;
    bool WarnWithoutTransformator(std::vector<double>& output, int line) const;

    KvfLineRecordHead m_head{};
    std::shared_ptr<ExtendedLineBlock<float, float>> m_floatBlock;
    std::shared_ptr<ExtendedLineBlock<double, double>> m_doubleBlock;
    std::shared_ptr<ExtendedLineBlock<double, float>> m_mixedBlock;
    int32_t m_lineType = kLineTypeInvalid;
    TransformatorPtr m_transformator;
    bool m_positionRangeExplicit = false;
    bool m_intensityRangeExplicit = false;
    bool m_intensitySumExplicit = false;
    std::mutex m_mutex;
    KvfRecordDamageList m_damage;
    bool m_leftOut = false;
    // The masses LeaveOutPeaksWithoutMz computed, until a column changes.
    std::vector<double> m_masses;
    bool m_massesHeld = false;
    // Where the last Load read the record.
    uint64_t m_offset = 0;
};

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
