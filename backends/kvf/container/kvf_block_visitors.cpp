/*
 * Prepares KVF objects for writing in two passes: one stamps running numbers and analysis-wide
 * values into them, the other condenses a spectrum into a quick-information entry. In the
 * numbering pass, visiting a condition advances the spectrum counter, which the scan, line and
 * extension visits then read, so the condition has to come first. In the gathering pass each visit
 * fills its own part of one shared entry, which the caller collects before Reset. Analysis meta
 * information bypasses that entry and goes into the target list's head.
 */
#include "backends/kvf/container/kvf_block_visitors.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "backends/kvf/container/kvf_analysis_meta_info.h"
#include "backends/kvf/container/kvf_extension_data.h"
#include "backends/kvf/container/kvf_line_spectrum.h"
#include "backends/kvf/container/kvf_scan_spectrum.h"
#include "backends/kvf/container/kvf_segment_condition.h"
#include "backends/kvf/container/kvf_spectrum_condition.h"
#include "omra/src/omrageneric/factory_registry.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

// Bits of the entry's data flags.
constexpr uint32_t kHasScanData = 1u << 0;
constexpr uint32_t kHasLineData = 1u << 1;
// A blob's head: u16 legacy calibration type, u16 HPC flag.
constexpr std::size_t kBlobHeadLength = 4;
// The head words of an entry whose calibration is only its head.
constexpr uint16_t kNoCalibrationWord = 0xFFFF;

// Counters hand out 0-based numbers; the records store them counted from 1.
uint32_t Stored(int32_t counter) noexcept { return static_cast<uint32_t>(counter) + 1; }

}  // namespace

CSetVisitor::CSetVisitor(std::string text, int32_t value) : m_text(std::move(text)), m_value(value) {}

// Counters start at -1, so the first extension gets number 1. Visited before any condition, it
// would carry spectrum number 0, because Stored(-1) wraps round to 0.
void CSetVisitor::VisitExtension(CExtensionDataImpl& extension) {
    ++m_extensionCounter;
    extension.SetNumbers(RT_SPECTRUM_CONDITION, Stored(m_spectrumCounter), Stored(m_extensionCounter));
}

void CSetVisitor::VisitLineSpectrum(CLineSpectrumImpl& line) {
    ++m_lineCounter;
    line.SetNumbers(Stored(m_spectrumCounter), Stored(m_lineCounter));
    line.CompleteSummaries();
}

void CSetVisitor::VisitScanSpectrum(CScanSpectrumImpl& scan) {
    ++m_scanCounter;
    scan.SetNumbers(Stored(m_spectrumCounter), Stored(m_scanCounter));
}

void CSetVisitor::VisitSpectrumCondition(CSpectrumConditionImpl& condition) {
    ++m_spectrumCounter;
    // Segment and spectrum are passed counted from 0 here, unlike the numbers that the other
    // visits pass through Stored.
    condition.SetSegmentIndex(m_segment);
    condition.SetSpectrumIndex(static_cast<uint32_t>(m_spectrumCounter));
    condition.SetWriterValue(static_cast<uint32_t>(m_dataKind));
}

void CSetVisitor::VisitSegmentCondition(CSegmentConditionImpl& segment) {
    segment.SetAnalysisValue(static_cast<uint32_t>(m_value));
    segment.SetSegmentIndex(m_segment);
}

void CSetVisitor::VisitAnalysisMetaInfo(CAnalysisMetaInfoImpl& metaInfo) {
    metaInfo.SetAnalysisLabel(m_text);
    metaInfo.SetAnalysisValue(static_cast<uint32_t>(m_value));
}

CQuickInfoVisitor::CQuickInfoVisitor(KvfQuickInfoList& target, SerializationFactoryPtr serialization)
    : m_target(&target), m_serialization(std::move(serialization)) {}

// Needed between spectra because the visits accumulate: data flags are or-ed in and sub-entries
// appended, so leftovers would leak into the next entry. The target and the serialization factory
// are kept.
void CQuickInfoVisitor::Reset() {
    m_entry.fixed = MakeDefaultQuickInfoEntry();
    m_entry.values.clear();
    m_entry.blob.clear();
    m_subEntries.clear();
}

void CQuickInfoVisitor::VisitExtension(CExtensionDataImpl& extension) {
    const std::vector<KvfSubEntry>& entries = extension.GetSecondaryEntries();
    m_subEntries.insert(m_subEntries.end(), entries.begin(), entries.end());
}

void CQuickInfoVisitor::VisitLineSpectrum(CLineSpectrumImpl& line) {
    KvfQuickInfoEntry& fixed = m_entry.fixed;
    fixed.dataFlags |= kHasLineData;
    float first = 0.0f;
    float last = 0.0f;
    line.GetPositionRange(first, last);
    fixed.firstPeakPosition = first;
    fixed.lastPeakPosition = last;
    float firstIntensity = 0.0f;
    // Without a first intensity the field keeps the value it had, after Reset its default.
    if (line.GetFirstIntensity(firstIntensity)) fixed.firstLineValue = firstIntensity;
    float smallest = 0.0f;
    float largest = 0.0f;
    line.GetIntensityRange(smallest, largest);
    fixed.highestIntensity = largest;
    fixed.intensitySum = line.GetIntensitySum();
}

void CQuickInfoVisitor::VisitScanSpectrum(CScanSpectrumImpl& /*scan*/) {
    m_entry.fixed.dataFlags |= kHasScanData;
}

void CQuickInfoVisitor::VisitSpectrumCondition(CSpectrumConditionImpl& condition) {
    KvfQuickInfoEntry& fixed = m_entry.fixed;
    // The count next to these values saturates: 300 values give 255, where a bare cast would give
    // 44. The list itself keeps all 300.
    condition.GetPrecursorValues(m_entry.values);
    // The stored form refuses more values than the count byte can say.
    fixed.arrayCount = static_cast<uint8_t>(
        std::min<std::size_t>(m_entry.values.size(), std::numeric_limits<uint8_t>::max()));

    // Without a block or a transformator the head words and the blob stay as Reset left them.
    if (condition.GetCalibrationBlock()) {
        if (const auto transformator = condition.GetCalibrationTransformator()) {
            // Fetched only once a calibration turns up, then kept for later spectra.
            if (!m_serialization) m_serialization = GetTransformatorSerializationFactory();
            std::vector<unsigned char> blob;
            m_serialization->SerializeToBlob(transformator, blob);
            // The head is split off into two words, low byte first (bytes 0x01 0x10 give 0x1001),
            // and only the rest is stored as the blob. A blob of four bytes or fewer has no rest
            // and takes the marker words instead.
            if (blob.size() > kBlobHeadLength) {
                fixed.calibrationHeadWord1 = static_cast<uint16_t>(blob[0] | (blob[1] << 8));
                fixed.calibrationHeadWord2 = static_cast<uint16_t>(blob[2] | (blob[3] << 8));
                m_entry.blob.assign(blob.begin() + kBlobHeadLength, blob.end());
            } else {
                fixed.calibrationHeadWord1 = kNoCalibrationWord;
                fixed.calibrationHeadWord2 = kNoCalibrationWord;
                m_entry.blob.clear();
            }
        }
    }

    // The reader takes offset 16 as the spectrum number and offset 20 as the segment number.
    fixed.spectrumNumber = condition.GetSpectrumNumber();
    fixed.segmentNumber = condition.GetSegmentNumber();
    fixed.timeStamp = static_cast<int64_t>(condition.GetTimeStamp());
    // The three type codes are narrowed to one byte each, so only their low 8 bits reach the
    // entry.
    fixed.polarity = static_cast<uint8_t>(condition.GetPolarity());
    fixed.acquisitionMode = static_cast<uint8_t>(condition.GetAcquisitionMode());
    fixed.scanMode = static_cast<uint8_t>(condition.GetScanMode());
    fixed.conditionValue = condition.GetConditionValue();
}

void CQuickInfoVisitor::VisitAnalysisMetaInfo(CAnalysisMetaInfoImpl& metaInfo) {
    InstrumentTypeRecord instrument;
    metaInfo.GetInstrumentTypeRecord(instrument);
    // These go to the list's head, which Reset does not touch, so they hold for the whole
    // analysis.
    m_target->head.instrumentType = instrument.typeCode;
    m_target->head.timeStampBase = metaInfo.GetTimeStampBase();
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
