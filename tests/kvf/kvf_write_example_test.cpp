// The example of README.md that writes a spectrum into a KVF analysis, compiled and run. The lines
// between the two marker comments are quoted in README.md word for word; the second test checks
// that they still are.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/kvf/kvf_write_front_end_fixture.h"

// README example begins
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "backends/kvf/frontend/kvf_read_acq_data.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_factory.h"
#include "omra/src/omradef/data_format_id.h"
#include "omra/src/omradef/write_interfaces.h"
#include "omra/src/omrageneric/factory_registry.h"

// A new KVF analysis in `folder` holding one profile spectrum. The analysis is finished (its
// quick-info block, spectrum table and side files completed) when the last reference to it goes.
void WriteOneSpectrum(const std::string& folder) {
    using namespace QORV::OMRA;
    RegisterKvfOpeners();  // `lumivane` registers every back end at start-up
    WriteFactoryRegistry::AcquiredDataCreator create;
    if (!GetWriteFactoryRegistry().FindAcquiredDataCreator(create, DataFormatId::Kvf))
        throw std::runtime_error("no KVF writer registered");
    const std::shared_ptr<WRITE::IAcquiredData> analysis = create(folder, 0, 0);

    const auto metaInfo = analysis->CreateMetaInfo();
    metaInfo->SetAnalysisPath(folder);
    metaInfo->SetDescriptionText9("sample 1");  // the sample name
    analysis->SetMetaInfo(metaInfo);

    const auto parameter = analysis->CreateSpectrumParameter();
    // m/z = 100 + 0.5 x index
    parameter->SetCalibrationTransformator(
        GetCompatibilityTransformatorSerializationFactory()->createTransformatorLinear(100.0, 0.5));
    parameter->SetTimeStamp(12.5);  // retention time in seconds
    parameter->SetKeyCode0(0);      // positive polarity
    parameter->SetKeyCode2(0);      // MS scan
    const auto profile = analysis->CreateSpectrumRawData();
    profile->SetIntensities(std::vector<float>{0.0f, 10.0f, 250.0f, 10.0f, 0.0f});

    WRITE::CGuid spectrum;
    analysis->AddSpectrum(spectrum, parameter, profile);  // the first segment is made for it
}
// README example ends

namespace lumivane {
namespace test {
namespace {

using namespace QORV::OMRA;

using KvfWriteExampleTest = KvfWriteFrontEndTest;

TEST_F(KvfWriteExampleTest, WrittenSpectrumReadsBack) {
    WriteOneSpectrum(Folder());

    const auto data = READ::IAcquiredData::Open(Folder());
    ASSERT_NE(data, nullptr);
    std::string sample;
    EXPECT_EQ(data->GetMetaInfo()->GetSampleName(sample), 2);
    EXPECT_EQ(sample, "sample 1");
    std::vector<std::shared_ptr<const READ::IMSSpectrum>> spectra;
    data->GetSpectra(spectra);
    ASSERT_EQ(spectra.size(), 1u);
    double seconds = 0.0;
    EXPECT_EQ(spectra[0]->GetParameter()->GetTimeStamp(seconds), 2);
    EXPECT_EQ(seconds, 12.5);
    const auto profile = spectra[0]->GetRawData();
    ASSERT_NE(profile, nullptr);
    std::vector<float> intensities;
    profile->GetIntensities(intensities);
    EXPECT_EQ(intensities, (std::vector<float>{0.0f, 10.0f, 250.0f, 10.0f, 0.0f}));
    std::vector<double> masses;
    profile->GetMasses(masses);
    EXPECT_EQ(masses, (std::vector<double>{100.0, 100.5, 101.0, 101.5, 102.0}));
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(KvfWriteExample, ReadmeQuotesTheCompiledExample) {
    const std::string source = ReadText(LMV_KVF_WRITE_EXAMPLE_SOURCE);
    const std::string begin = "// README example begins\n";
    const std::size_t from = source.find(begin);
    const std::size_t to = source.find("// README example ends\n");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    const std::string example = source.substr(from + begin.size(), to - from - begin.size());
    const std::string readme = ReadText(LMV_README);
    EXPECT_NE(readme.find("```cpp\n" + example + "```\n"), std::string::npos)
        << "README.md must quote, in a cpp block, the example of " << LMV_KVF_WRITE_EXAMPLE_SOURCE;
}

}  // namespace
}  // namespace test
}  // namespace lumivane
