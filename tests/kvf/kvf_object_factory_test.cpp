// The in-process KVF object factory: its kinds, the objects it makes and takes back, and the
// appending it does not offer.

#include "backends/kvf/factory/kvf_object_factory.h"

#include <gtest/gtest.h>

#include <memory>

#include "backends/kvf/container/kvf_analysis_write.h"
#include "omra/src/omrabase/omra_exception.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace QORV::OMRA;

TEST(KvfObjectFactoryTest, KindsFactoriesAndTheirObjects) {
    try {
        KVF::CreateKvfObjectFactory(1);
        FAIL() << "no exception";
    } catch (const COMRAFactoryException& error) {
        EXPECT_EQ(error.GetErrorCode(), 55);
        EXPECT_STREQ(error.what(), "CreateKvfObjectFactory");
    }

    const auto first = KVF::CreateKvfObjectFactory(16);
    auto second = KVF::CreateKvfObjectFactory(16);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);

    // The time resolution given to one factory reaches the objects it makes afterwards, and
    // only its own.
    lumivane::test::TempFolder folder;
    {
        auto writer =
            KVF::MakeKvfShared(first->CreateAnalysisWriter(folder.Path().string(), 10, 0, 0, 0), first);
        ASSERT_NE(dynamic_cast<KVF::CAnalysisWriteImpl*>(writer.get()), nullptr);
    }
    auto firstMeta = KVF::MakeKvfShared(first->CreateAnalysisMetaInfo(), first);
    auto secondMeta = KVF::MakeKvfShared(second->CreateAnalysisMetaInfo(), second);
    EXPECT_EQ(dynamic_cast<const KVF::READ::IAnalysisMetaInfo&>(*firstMeta).GetTimeStampBase(), 10u);
    EXPECT_EQ(dynamic_cast<const KVF::READ::IAnalysisMetaInfo&>(*secondMeta).GetTimeStampBase(), 0u);

    first->DeleteScanSpectrum(nullptr);

    KVF::WRITE::ILineSpectrum* line = first->CreateLineSpectrum();
    auto* readable = dynamic_cast<KVF::READ::ILineSpectrum*>(line);
    ASSERT_NE(readable, nullptr);
    EXPECT_EQ(readable->GetLineType(), 256);
    first->DeleteLineSpectrum(line);

    // Objects in shared pointers go back to their factory, which they keep alive.
    std::weak_ptr<KVF::IKVFObjectFactory> watch = second;
    auto scan = KVF::MakeKvfShared(second->CreateScanSpectrum(), second);
    second.reset();
    EXPECT_FALSE(watch.expired());
    scan.reset();
    EXPECT_FALSE(watch.expired());
    secondMeta.reset();
    EXPECT_TRUE(watch.expired());
}

TEST(KvfObjectFactoryTest, AppendingIsNotOffered) {
    const auto factory = KVF::CreateKvfObjectFactory(16);
    try {
        factory->CreateAnalysisAppender("x");
        ADD_FAILURE() << "no exception";
    } catch (const COMRAFactoryException& error) {
        EXPECT_EQ(error.GetErrorCode(), 259);
        EXPECT_STREQ(error.what(), "append not supported for KVF-FS");
    }
}

}  // namespace
