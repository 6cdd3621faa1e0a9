#pragma once
// The fixture of the KVF write front-end tests: recording platform hooks with plenty of disk
// space, an analysis folder that the writer creates, the creator registered under format 16
// and the container reader for what the data-access read view does not show (the segment of
// each spectrum).

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "backends/kvf/factory/kvf_object_factory.h"
#include "backends/kvf/frontend/kvf_read_acq_data.h"
#include "omra/src/omradef/data_format_id.h"
#include "omra/src/omradef/write_interfaces.h"
#include "omra/src/omrageneric/factory_registry.h"
#include "tests/kvf/kvf_test_hooks.h"
#include "tests/support/temp_folder.h"

namespace lumivane {
namespace test {

class KvfWriteFrontEndTest : public ::testing::Test {
protected:
    KvfWriteFrontEndTest() {
        m_hooks.Hooks().spaces = {{uint64_t{1} << 40, uint64_t{1} << 41, uint64_t{1} << 40}};
        EXPECT_TRUE(QORV::OMRA::RegisterKvfOpeners());
    }

    /// A new analysis in Folder() through the creator registered for format 16.
    std::shared_ptr<QORV::OMRA::WRITE::IAcquiredData> NewAnalysis(const std::string& folder = {}) {
        QORV::OMRA::WriteFactoryRegistry::AcquiredDataCreator creator;
        EXPECT_TRUE(QORV::OMRA::GetWriteFactoryRegistry().FindAcquiredDataCreator(
            creator, QORV::OMRA::DataFormatId::Kvf));
        if (!creator) return nullptr;
        return creator(folder.empty() ? m_folder : folder, 0, 0);
    }

    /// The container reader of the finished analysis.
    std::shared_ptr<QORV::OMRA::KVF::READ::IAnalysis> ContainerReader() const {
        auto factory = QORV::OMRA::KVF::CreateKvfObjectFactory(QORV::OMRA::KVF::kKvfFactoryInProcess);
        return QORV::OMRA::KVF::MakeKvfShared(factory->CreateAnalysisReader(m_folder), factory);
    }
    int32_t SpectrumCount() const {
        int32_t count = -1;
        ContainerReader()->GetNumberOfSpectra(count);
        return count;
    }
    int32_t SegmentCount() const {
        int32_t count = -1;
        ContainerReader()->GetNumberOfSegments(count);
        return count;
    }
    /// The 0-based segment number of each spectrum, in spectrum order.
    std::vector<int32_t> SegmentOfEachSpectrum() const {
        const auto reader = ContainerReader();
        int32_t count = 0;
        reader->GetNumberOfSpectra(count);
        std::vector<int32_t> segments;
        for (int32_t i = 0; i < count; ++i) {
            QORV::OMRA::KVF::READ::SpectrumConditionPtr condition;
            int32_t spectrumNumber = -1;
            int32_t segmentNumber = -1;
            reader->GetSpectrum(condition, spectrumNumber, segmentNumber, static_cast<uint32_t>(i));
            segments.push_back(segmentNumber);
        }
        return segments;
    }

    /// Meta information that names the analysis, as every analysis that a reader opens needs.
    static void SetMinimalMetaInfo(QORV::OMRA::WRITE::IAcquiredData& analysis) {
        const auto metaInfo = analysis.CreateMetaInfo();
        ASSERT_NE(metaInfo, nullptr);
        EXPECT_EQ(metaInfo->SetAnalysisPath("run.d"), 2);
        EXPECT_EQ(analysis.SetMetaInfo(metaInfo), 2);
    }

    const std::string& Folder() const noexcept { return m_folder; }
    RecordingKvfHooks& Hooks() { return m_hooks.Hooks(); }

private:
    KvfHooksFixture m_hooks;
    TempFolder m_root;
    // Not there yet: the writer creates it.
    std::string m_folder = (m_root.Path() / "run.d").string();
};

}  // namespace test
}  // namespace lumivane
