/*
 * Answers the analysis read interface from public fields that a test fills in directly. Lookups by
 * index in the spectra and segments pass through one bounds check, which throws the library's
 * invalid-index exception. Of the GetSpectrum overloads, those returning a single scan, line or
 * condition object are served and counted; the combined and extension forms throw.
 */
#pragma once
// A KVF analysis reader made of container objects held in memory, for the front-end tests that
// need analyses the file builder does not make easily: a quick-information table shorter than
// the spectrum list, a segment that cannot be read, a table without a time column. It counts
// the records it is asked to read.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "backends/kvf/container/kvf_analysis_meta_info.h"
#include "backends/kvf/container/kvf_condition_interfaces.h"
#include "backends/kvf/container/kvf_ianalysis.h"
#include "backends/kvf/container/kvf_iquick_info_collection.h"
#include "backends/kvf/container/kvf_line_spectrum.h"
#include "backends/kvf/container/kvf_scan_spectrum.h"
#include "backends/kvf/container/kvf_spectrum_condition.h"
#include "omra/src/omrabase/omra_exception.h"

namespace lumivane {
namespace test {

namespace KVF = QORV::OMRA::KVF;

// Each default-built spectrum gets a condition object of its own. Copying the struct copies the
// pointers, so copies share the condition, scan and line objects, and a change through one shows
// in the other.
struct FakeKvfSpectrum {
    std::shared_ptr<KVF::CSpectrumConditionImpl> condition = std::make_shared<KVF::CSpectrumConditionImpl>();
    std::shared_ptr<KVF::CScanSpectrumImpl> scan;  ///< empty: no profile data
    std::shared_ptr<KVF::CLineSpectrumImpl> line;  ///< empty: no line data
};

// The getters read the fields at the time of the call, so a test may change them between calls.
class FakeKvfAnalysis : public KVF::READ::IAnalysis {
public:
    // The position in this vector is also the spectrum number reported, counted from 0.
    std::vector<FakeKvfSpectrum> spectra;
    /// An empty entry stands for a segment that cannot be read.
    std::vector<std::shared_ptr<const KVF::READ::ISegmentCondition>> segments;
    // Handed out as it is, null included, and never compared with the number of spectra, so the
    // two may differ in length.
    std::shared_ptr<KVF::READ::IQuickInfoCollection> quickInfo;
    std::shared_ptr<const KVF::READ::IAnalysisMetaInfo> metaInfo;
    /// Records read through the spectrum forms.
    int recordReads = 0;

    void GetAnalysisKind(KVF::READ::AnalysisKind& kind) override {
        kind = {};
        // Two or more spectra give kind 2; one spectrum, or none, gives 1. The other fields keep
        // their value-initialized state.
        kind.kind = spectra.size() >= 2 ? 2 : 1;
    }
    void GetSecondaryGuid(QORV::GVL::GENERIC::CGuid& guid) const override {
        guid = QORV::GVL::GENERIC::CGuid();
    }
    bool QueryCapability(int32_t) const override { return false; }
    void GetAnalysisGuid(QORV::GVL::GENERIC::CGuid& guid) const override {
        guid = QORV::GVL::GENERIC::CGuid();
    }
    bool IsBeingAcquired() override { return false; }
    void Refresh() override {}
    // Leaves the caller's pointer unchanged, as do the analysis condition and extension object
    // getters, so a caller sees null only if it passed null in.
    void GetInstrumentInfo(std::shared_ptr<const KVF::READ::IInstrumentInfo>&) override {}
    void GetAnalysisMetaInfo(std::shared_ptr<const KVF::READ::IAnalysisMetaInfo>& info) const override {
        info = metaInfo;
    }
    void GetAnalysisCondition(std::shared_ptr<const KVF::READ::IAnalysisCondition>&) override {}
    void GetQuickInfoCollection(std::shared_ptr<KVF::READ::IQuickInfoCollection>& collection) override {
        collection = quickInfo;
    }
    void GetExtensionObject(std::shared_ptr<void>&) const override {}
    void GetFormatVersion(int32_t& version) const override { version = 1; }
    bool ReservedOperation12() const override { return false; }
    bool RefreshSpectrumCount() const override { return false; }
    bool ReservedOperation14() const override { return false; }

    void GetNumberOfSegments(int32_t& count) override { count = static_cast<int32_t>(segments.size()); }
    void GetSegment(int32_t& number, std::shared_ptr<const KVF::READ::ISegmentCondition>& segment,
                    uint32_t index) override {
        // Only the index is checked. With two segments, index 2 throws, while an empty entry at
        // index 1 returns normally with number 1 and a null pointer.
        Check(index, segments.size());
        number = static_cast<int32_t>(index);
        segment = segments[index];
    }
    void GetNumberOfSpectra(int32_t& count) override { count = static_cast<int32_t>(spectra.size()); }
    // Presence queries look at the pointer and do not count as record reads.
    void HasScanSpectrum(bool& has, uint32_t index) override { has = At(index).scan != nullptr; }
    void HasLineSpectrum(bool& has, uint32_t index) override { has = At(index).line != nullptr; }
    void HasSpectrumExtension(bool& has, uint32_t index) override {
        // Called just for its bounds check, so a bad index throws here as in the other queries
        // instead of answering false.
        At(index);
        has = false;
    }

    void GetSpectrum(KVF::READ::SpectrumConditionPtr&, int32_t&, KVF::READ::LineSpectrumPtr&, int32_t&,
                     int32_t&, uint32_t) override {
        // The combined forms throw rather than return with their outputs unset, so a front end
        // that starts using one fails at once.
        Unused();
    }
    void GetSpectrum(KVF::READ::SpectrumConditionPtr&, int32_t&, KVF::READ::ScanSpectrumPtr&, int32_t&,
                     int32_t&, uint32_t) override {
        Unused();
    }
    void GetSpectrum(KVF::READ::SpectrumConditionPtr&, int32_t&, KVF::READ::LineSpectrumPtr&, int32_t&,
                     KVF::READ::ScanSpectrumPtr&, int32_t&, int32_t&, uint32_t) override {
        Unused();
    }
    void GetSpectrum(KVF::READ::ExtensionPtr&, int32_t&, uint32_t) override { Unused(); }
    void GetSpectrum(KVF::READ::ScanSpectrumPtr& scan, int32_t& number, uint32_t index) override {
        // Counted before the lookup, so a request with a bad index, or for a spectrum without scan
        // data, adds one too. In the latter case the caller receives a null pointer.
        ++recordReads;
        scan = At(index).scan;
        number = static_cast<int32_t>(index);
    }
    void GetSpectrum(KVF::READ::LineSpectrumPtr& line, int32_t& number, uint32_t index) override {
        ++recordReads;
        line = At(index).line;
        number = static_cast<int32_t>(index);
    }
    void GetSpectrum(KVF::READ::SpectrumConditionPtr& condition, int32_t& spectrumNumber,
                     int32_t& segmentNumber, uint32_t index) override {
        ++recordReads;
        condition = At(index).condition;
        spectrumNumber = static_cast<int32_t>(index);
        // Every spectrum reports segment 0, however many segments the test has set up.
        segmentNumber = 0;
    }
    void GetSpectrum(KVF::READ::SpectrumConditionPtr&, int32_t&, KVF::READ::LineSpectrumPtr&, int32_t&,
                     int32_t&, KVF::READ::ExtensionPtr&, int32_t&, uint32_t) override {
        Unused();
    }
    void GetSpectrum(KVF::READ::SpectrumConditionPtr&, int32_t&, KVF::READ::ScanSpectrumPtr&, int32_t&,
                     int32_t&, KVF::READ::ExtensionPtr&, int32_t&, uint32_t) override {
        Unused();
    }
    void GetSpectrum(KVF::READ::SpectrumConditionPtr&, int32_t&, KVF::READ::LineSpectrumPtr&, int32_t&,
                     KVF::READ::ScanSpectrumPtr&, int32_t&, int32_t&, KVF::READ::ExtensionPtr&, int32_t&,
                     uint32_t) override {
        Unused();
    }

private:
    static void Check(uint32_t index, size_t count) {
        // The index is unsigned, so a caller's -1 arrives as 4294967295 and is refused as well.
        // With a count of 0 every index throws.
        if (index >= count) throw QORV::OMRA::COMRAInvalidIndexException(32, "fake", 0, "FakeKvfAnalysis");
    }
    // The reference points into the vector and is good only until the spectra are resized; the
    // callers here use it at once.
    const FakeKvfSpectrum& At(uint32_t index) const {
        Check(index, spectra.size());
        return spectra[index];
    }
    // Marked noreturn because it always throws, so control never comes back to the overloads that
    // call it.
    [[noreturn]] static void Unused() { throw std::logic_error("the front end does not use this form"); }
};

}  // namespace test
}  // namespace lumivane
