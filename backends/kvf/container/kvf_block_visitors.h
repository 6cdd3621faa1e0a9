#pragma once
// The visitors that the KVF writer runs over every object before it writes it:
// - CSetVisitor numbers the objects: segment, spectrum, scan, line and extension numbers, all
//   stored counted from 1, and the label and value of the analysis.
// - CQuickInfoVisitor gathers the quick-information entry of the spectrum whose parts it
//   visits, and the sub-entries its extension carries for the table row.
// The writer visits a spectrum's condition first, then its scan, line and extension; it reads
// the entry, appends it to the list and resets the quick-information visitor before the next
// spectrum.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "backends/kvf/container/kvf_quick_info_list.h"
#include "backends/kvf/container/kvf_table_row.h"
#include "backends/kvf/container/kvf_visitor.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_factory_serialization.h"

namespace QORV {
namespace OMRA {
namespace KVF {

class CSetVisitor : public CVisitor {
public:
    /// `text` and `value` go to the meta information (its label and analysis value); `value`
    /// also to every segment condition.
    CSetVisitor(std::string text, int32_t value);

    /// The segment the next spectra belong to, counted from 0.
    void SetCurrentSegment(uint32_t segment) noexcept { m_segment = segment; }
    /// The data kind the writer stores with the next spectrum conditions (0 condition only,
    /// 1 scan, 2 line, 3 both).
    void SetDataKind(int32_t kind) noexcept { m_dataKind = kind; }

    /// The last numbers handed out, counted from 0; -1 before the first. The next visit of a
    /// kind hands out its counter + 1 (a caller that numbers single objects sets them first).
    void SetSpectrumCounter(int32_t counter) noexcept { m_spectrumCounter = counter; }
    void SetScanCounter(int32_t counter) noexcept { m_scanCounter = counter; }
    void SetLineCounter(int32_t counter) noexcept { m_lineCounter = counter; }
    void SetExtensionCounter(int32_t counter) noexcept { m_extensionCounter = counter; }

    /// The last numbers handed out, counted from 0; -1 before the first.
    int32_t GetSpectrumCounter() const noexcept { return m_spectrumCounter; }
    int32_t GetScanCounter() const noexcept { return m_scanCounter; }
    int32_t GetLineCounter() const noexcept { return m_lineCounter; }
    int32_t GetExtensionCounter() const noexcept { return m_extensionCounter; }

    /// Owner type 0x2002, the current spectrum and the next extension number.
    void VisitExtension(CExtensionDataImpl& extension) override;
    /// The current spectrum and the next line number; then the summaries not set explicitly
    /// are computed from the peaks.
    void VisitLineSpectrum(CLineSpectrumImpl& line) override;
    /// The current spectrum and the next scan number.
    void VisitScanSpectrum(CScanSpectrumImpl& scan) override;
    /// The current segment, the next spectrum number and the data kind.
    void VisitSpectrumCondition(CSpectrumConditionImpl& condition) override;
    /// The value and the current segment.
    void VisitSegmentCondition(CSegmentConditionImpl& segment) override;
    /// The text as the analysis label and the value.
    void VisitAnalysisMetaInfo(CAnalysisMetaInfoImpl& metaInfo) override;

private:
    std::string m_text;
    int32_t m_value;
    int32_t m_dataKind = 0;
    uint32_t m_segment = 0;
    int32_t m_spectrumCounter = -1;
    int32_t m_scanCounter = -1;
    int32_t m_lineCounter = -1;
    int32_t m_extensionCounter = -1;
};

class CQuickInfoVisitor : public CVisitor {
public:
    using SerializationFactoryPtr =
        std::shared_ptr<const qorv::calibration::ICalibrationTransformatorFactorySerialization>;

    /// `target` receives the analysis's instrument type and time-stamp base and must outlive
    /// the visitor. Calibrations are turned into blobs by `serialization`; null takes the
    /// process's registered factory when the first calibration is met.
    explicit CQuickInfoVisitor(KvfQuickInfoList& target, SerializationFactoryPtr serialization = nullptr);

    /// The entry to its defaults (-1.0 in the float fields, 0xFF in the type codes, 0
    /// elsewhere), no values, no blob, no sub-entries.
    void Reset();

    /// The entry gathered since the last Reset.
    const KvfQuickInfoRecord& GetEntry() const noexcept { return m_entry; }
    /// The sub-entries of the table row: the secondary entries of the extensions visited.
    const std::vector<KvfSubEntry>& GetSubEntries() const noexcept { return m_subEntries; }

    /// Appends the extension's secondary entries to the sub-entries.
    void VisitExtension(CExtensionDataImpl& extension) override;
    /// Flag bit 1; position range, first intensity, highest intensity and intensity sum.
    void VisitLineSpectrum(CLineSpectrumImpl& line) override;
    /// Flag bit 0.
    void VisitScanSpectrum(CScanSpectrumImpl& scan) override;
    /// Numbers, time stamp, type codes, condition value, precursors and calibration head.
    void VisitSpectrumCondition(CSpectrumConditionImpl& condition) override;
    /// The instrument type and the time-stamp base into the target list's head.
    void VisitAnalysisMetaInfo(CAnalysisMetaInfoImpl& metaInfo) override;

private:
    KvfQuickInfoList* m_target;
    SerializationFactoryPtr m_serialization;
    KvfQuickInfoRecord m_entry;
    std::vector<KvfSubEntry> m_subEntries;
};

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
