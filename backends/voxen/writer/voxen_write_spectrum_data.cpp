/*
 * Accepts intensities in several element types and converts them to the one type the record
 * stores. The storage type fixed at construction selects the target: integers for raw data,
 * doubles for processed data. Both classes delegate to the same local helpers, which run inside
 * Translated so that failures leave by one path. Intensities and range have to be set before
 * Accept, since the device visits the record as it stands then.
 */
#include "backends/voxen/writer/voxen_write_spectrum_data.h"

#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omrageneric/flush_device.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

namespace {

using READ::kDelivered;
using READ::kNoValue;

template <class In>
int32_t SetValues(CVoxenWriteSpectrumData& record, const std::vector<In>& intensities) {
    return Translated([&] {
        // The choice is made at run time, so both conversions are compiled for each input type.
        // ConvertingCopy swaps its result in at the end: a failing element leaves the earlier
        // intensities in place, and a successful call replaces them all.
        if (record.GetStorageType() == kVoxenStorageIntegers) {
            ConvertingCopy(record.IntegerValues(), intensities);
        } else {
            ConvertingCopy(record.DoubleValues(), intensities);
        }
        return static_cast<int32_t>(kDelivered);
    });
}

int32_t SetRange(CVoxenWriteSpectrumData& record, double minimum, double maximum) {
    return Translated([&] {
        // Positions 0 and 1 mark minimum and maximum in the error text; they are not element
        // indexes. Both limits are converted before the record is touched, so a bad maximum keeps
        // the old range. Limits 1.9 and 250.7 are stored as 1 and 250.
        record.SetRange(TruncatedIntensity(minimum, 0), TruncatedIntensity(maximum, 1));
        // The range has been stored by now, so callers must not read kNoValue as a failure.
        return static_cast<int32_t>(kNoValue);
    });
}

int32_t AcceptRecord(const CVoxenWriteSpectrumData& record, WRITE::FlushDevice& device) {
    return Translated([&] {
        // The device receives the inner record, so raw and processed data arrive as the same type
        // and differ by storage type.
        device.Visit(record);
        return static_cast<int32_t>(kDelivered);
    });
}

}  // namespace

std::int32_t TruncatedIntensity(double value, std::size_t position) {
    // The truncation is compared, not the value: -2147483648.9 still truncates into the range.
    const double truncated = std::trunc(value);
    // The whole condition is negated so that NaN, which fails both comparisons, is refused too.
    // Two separate out-of-range tests would let it through to the cast.
    if (!(truncated >= static_cast<double>(std::numeric_limits<std::int32_t>::min()) &&
          truncated <= static_cast<double>(std::numeric_limits<std::int32_t>::max()))) {
        throw COMRAContentException(OmraError::VoxenIntensityNotStorable, __FILE__, __LINE__,
                                    "intensity " + qorv::sys::formatShortest(value) + " at position " +
                                        qorv::sys::formatInteger(position) +
                                        " cannot be stored as a 32-bit integer");
    }
    return static_cast<std::int32_t>(truncated);
}

// ---- raw data ----

CVoxenWriteSpectrumRawData::CVoxenWriteSpectrumRawData(const std::string& analysisFolder)
    : m_record(kVoxenStorageIntegers, analysisFolder) {}

int32_t CVoxenWriteSpectrumRawData::SetIntensities(const std::vector<double>& intensities) {
    return SetValues(m_record, intensities);
}
// Floats widen to double exactly before the check. The largest float below the limit is
// 2147483520; the next one, 2147483648, is refused.
int32_t CVoxenWriteSpectrumRawData::SetIntensities(const std::vector<float>& intensities) {
    return SetValues(m_record, intensities);
}
// No range check applies here: 4294967295 is stored as -1.
int32_t CVoxenWriteSpectrumRawData::SetIntensities(const std::vector<uint32_t>& intensities) {
    return SetValues(m_record, intensities);
}
int32_t CVoxenWriteSpectrumRawData::SetIntensities(const std::vector<int32_t>& intensities) {
    return SetValues(m_record, intensities);
}
// The value is ignored and the record stays unchanged.
int32_t CVoxenWriteSpectrumRawData::SetDataFloat(double /*value*/) { return kNoValue; }
int32_t CVoxenWriteSpectrumRawData::SetIntensityRange(const double& minimum, const double& maximum) {
    return SetRange(m_record, minimum, maximum);
}
int32_t CVoxenWriteSpectrumRawData::SetDataInt(int32_t /*value*/) { return kNoValue; }
int32_t CVoxenWriteSpectrumRawData::Accept(WRITE::FlushDevice& device) {
    return AcceptRecord(m_record, device);
}

// ---- processed data ----

CVoxenWriteSpectrumProcData::CVoxenWriteSpectrumProcData(const std::string& analysisFolder)
    : m_record(kVoxenStorageDoubles, analysisFolder) {}

// Doubles are copied as they are, without TruncatedIntensity, so NaN and infinities are stored
// too.
int32_t CVoxenWriteSpectrumProcData::SetIntensities(const std::vector<double>& intensities) {
    return SetValues(m_record, intensities);
}
int32_t CVoxenWriteSpectrumProcData::SetIntensities(const std::vector<float>& intensities) {
    return SetValues(m_record, intensities);
}
// Unlike in the raw record, 4294967295 keeps its value, since a double holds each 32-bit integer
// exactly.
int32_t CVoxenWriteSpectrumProcData::SetIntensities(const std::vector<uint32_t>& intensities) {
    return SetValues(m_record, intensities);
}
int32_t CVoxenWriteSpectrumProcData::SetIntensities(const std::vector<int32_t>& intensities) {
    return SetValues(m_record, intensities);
}
int32_t CVoxenWriteSpectrumProcData::SetDataFloat(double /*value*/) { return kNoValue; }
int32_t CVoxenWriteSpectrumProcData::SetIntensityRange(const double& minimum, const double& maximum) {
    return SetRange(m_record, minimum, maximum);
}
int32_t CVoxenWriteSpectrumProcData::Accept(WRITE::FlushDevice& device) {
    return AcceptRecord(m_record, device);
}

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
