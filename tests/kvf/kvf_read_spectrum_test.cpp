// KVF spectra over a reader held in memory: which records a spectrum reads, and when.

#include "backends/kvf/frontend/kvf_read_spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "omra/src/omrabase/omra_exception.h"
#include "tests/kvf/kvf_fake_analysis.h"
#include "tests/kvf/kvf_test_errors.h"

namespace {

using namespace QORV::OMRA;
using namespace QORV::OMRA::KVF;
using lumivane::test::ContentErrorCode;
using lumivane::test::FakeKvfAnalysis;
using lumivane::test::FakeKvfSpectrum;

// Positions are the index plus 0.5, so two intensities lie at 0.5 and 1.5.
std::shared_ptr<CLineSpectrumImpl> Lines(int32_t lineType, const std::vector<double>& intensities) {
    auto line = std::make_shared<CLineSpectrumImpl>(lineType, nullptr);
    std::vector<double> positions(intensities.size());
    for (size_t i = 0; i < positions.size(); ++i) positions[i] = static_cast<double>(i) + 0.5;
    line->SetPositions(positions);
    line->SetIntensities(intensities);
    return line;
}

TEST(KvfReadSpectrumTest, PartsAreReadOnlyWhenTheSpectrumHasThem) {
    auto analysis = std::make_shared<FakeKvfAnalysis>();
    FakeKvfSpectrum linesOnly;
    linesOnly.line = Lines(256, {10.0, 20.0});
    analysis->spectra.push_back(linesOnly);
    // The last argument is the index GetIndex reports; -1 stands for none.
    const CKvfReadSpectrum spectrum(analysis, 0, {}, -1);

    EXPECT_EQ(spectrum.GetRawData(), nullptr);
    // That there is no raw data is known without reading a record, so the count stays at zero.
    EXPECT_EQ(analysis->recordReads, 0);

    auto lines = spectrum.GetReducedData();
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(spectrum.GetReducedData(), lines);  // held: the same object, no second read
    EXPECT_EQ(analysis->recordReads, 1);
    std::vector<double> intensities;
    lines->GetIntensities(intensities);
    EXPECT_EQ(intensities, (std::vector<double>{10.0, 20.0}));
    std::vector<double> positions;
    lines->GetIndices(positions);
    EXPECT_EQ(positions, (std::vector<double>{0.5, 1.5}));

    int32_t index = 5;
    // With no index the call returns 0 and leaves the caller's 5 alone.
    EXPECT_EQ(spectrum.GetIndex(index), 0);
    EXPECT_EQ(index, 5);
    ASSERT_NE(spectrum.GetParameter(), nullptr);
}

// The constructor accepts spectrum 3 of an analysis that was given none. The error comes when a
// part is asked for, and as an invalid index exception, not as a content error.
TEST(KvfReadSpectrumTest, IndexBeyondTheAnalysisLeavesAsInvalidIndex) {
    auto analysis = std::make_shared<FakeKvfAnalysis>();
    const CKvfReadSpectrum spectrum(analysis, 3, {}, 3);
    EXPECT_THROW(spectrum.GetParameter(), COMRAInvalidIndexException);
    EXPECT_THROW(spectrum.GetRawData(), COMRAInvalidIndexException);
    int32_t index = -1;
    // The index is answered from the constructor's argument, so it works although the spectrum
    // does not exist: 2 for a value delivered, and 3 written.
    EXPECT_EQ(spectrum.GetIndex(index), 2);
    EXPECT_EQ(index, 3);
}

// A null reader is refused in the constructor with code 133, unlike a bad spectrum number, which
// is noticed later.
TEST(KvfReadSpectrumTest, RefusesAnEmptyReader) {
    EXPECT_EQ(ContentErrorCode([] { CKvfReadSpectrum spectrum(nullptr, 0, {}, -1); }), 133);
}

}  // namespace
