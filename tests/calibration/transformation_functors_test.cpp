// Whole-array conversions: serial below the thresholds, a team above them, the same bits either
// way, and how failures are reported on each path.

#include "calibration-core/src/utilities/transformation_functors.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "calibration-core/src/utilities/index_rounding.h"
#include "tests/calibration/team_budget.h"

using namespace qorv::calibration;

namespace {

// Derives from domain_error, a logic_error, so a handler for runtime_error does not catch it. That
// keeps an element's own exception distinct from the single runtime_error a team reports.
class ElementFailure : public std::domain_error {
public:
    ElementFailure() : std::domain_error("element failed") {}
};

// Doubles its argument and throws ElementFailure for the value `failAt`.
struct ThrowAt {
    double failAt;
    double operator()(double value) const {
        // The comparison is exact, which works because the tests feed whole numbers; a failAt of
        // -1 matches nothing in Iota.
        if (value == failAt) {
            throw ElementFailure();
        }
        return value * 2.0;
    }
    double operator()(std::int32_t index) const { return (*this)(static_cast<double>(index)); }
};

// Each value equals its index, so failAt names a position as well, and a converted element i holds
// 2 * i.
std::vector<double> Iota(std::size_t n) {
    std::vector<double> values(n);
    for (std::size_t i = 0; i < n; ++i) values[i] = static_cast<double>(i);
    return values;
}

const char* const kParallelFailure = "Transformation failed, most likely due to bad calibration constants.";

}  // namespace

TEST(IndexRounding, AddsHalfAndTruncatesAndMapsUnrepresentableToMinimum) {
    // Adding 0.5 and cutting toward zero takes -1.6 to -1.1 and then to -1. The minimum marks
    // values out of range, such as 2147483647.5, which becomes 2147483648 and does not fit. Yet
    // -2147483648.6 reaches it by plain rounding, as -2147483648.1 cuts to the minimum itself.
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    const struct {
        double value;
        std::int32_t expected;
    } cases[] = {
        {2.5, 3},
        {2.4999, 2},
        {-0.4, 0},
        {-0.7, 0},
        {-1.6, -1},
        {2147483646.4, 2147483646},
        {2147483647.4, 2147483647},
        {2147483647.5, kMin},
        {-2147483648.4, -2147483647},
        {-2147483647.6, -2147483647},
        {-2147483648.6, kMin},
        {-2147483649.6, kMin},
        {1e300, kMin},
        {-1e300, kMin},
        {std::numeric_limits<double>::infinity(), kMin},
        {std::numeric_limits<double>::quiet_NaN(), kMin},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RoundToIndex(c.value), c.expected) << c.value;
    }
}

TEST(BatchTransformation, EmptyInputsLeaveEmptyResults) {
    std::vector<double> values;
    Functors::BatchTransformation(ThrowAt{-1}, values);
    EXPECT_TRUE(values.empty());
    // The two old values must go: the destination takes the size of the source, even when that is
    // zero.
    std::vector<double> dest{1.0, 2.0};
    Functors::BatchTransformation(ThrowAt{-1}, values, dest);
    EXPECT_TRUE(dest.empty());
}

TEST(BatchTransformation, SerialFailurePropagatesTheElementsOwnException) {
    // 99 elements stay on the calling thread: the earlier ones are converted, the rest untouched.
    auto values = Iota(99);
    EXPECT_THROW(Functors::BatchTransformation(ThrowAt{50}, values), ElementFailure);
    // The two checks for 98.0 mean different things: element 49 was converted to 2 * 49, while
    // element 98 still holds its input.
    EXPECT_EQ(values[49], 98.0);
    EXPECT_EQ(values[50], 50.0);
    EXPECT_EQ(values[98], 98.0);

    // A separate destination has its full size before the failure, so the unconverted place 50
    // reads 0.0. Element 0 is 0.0 because it was converted to 2 * 0, in place of the old 7.0.
    std::vector<double> dest(3, 7.0);
    EXPECT_THROW(Functors::BatchTransformation(ThrowAt{50}, Iota(99), dest), ElementFailure);
    ASSERT_EQ(dest.size(), 99u);
    EXPECT_EQ(dest[49], 98.0);
    EXPECT_EQ(dest[50], 0.0);
    EXPECT_EQ(dest[0], 0.0);
}

TEST(BatchTransformation, ParallelFailureBecomesOneRuntimeError) {
    // A failure in the first piece (on the calling thread) and one in a piece of the team.
    const lumivane::test::ScopedTeamBudget alwaysATeam(0);
    // With the budget at 0, a size of 100 is already past the serial path that 99 elements take.
    const struct {
        std::size_t n;
        double failAt;
    } cases[] = {{100u, 57.0}, {10000u, 57.0}, {10000u, 9000.0}};
    for (const auto& [n, failAt] : cases) {
        auto values = Iota(n);
        try {
            Functors::BatchTransformation(ThrowAt{failAt}, values);
            FAIL() << "no exception for " << n;
        } catch (const ElementFailure&) {
            FAIL() << "the element's exception left the team";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), kParallelFailure);
        }
        // The contents after a team failure depend on which pieces ran, so the size alone is
        // checked.
        EXPECT_EQ(values.size(), n);

        std::vector<double> dest;
        EXPECT_THROW(Functors::BatchTransformation(ThrowAt{failAt}, Iota(n), dest), std::runtime_error);
        EXPECT_EQ(dest.size(), n);
    }
}

TEST(BatchTransformation, RunsSeriallyInsideAParallelRegion) {
    int serialFailures = 0;
    int activeRegions = 0;
#pragma omp parallel num_threads(2) reduction(+ : serialFailures, activeRegions)
    {
        // The runtime may grant a single thread, and then the region is not active; such a run
        // counts nothing and the final comparison holds as 0 == 0.
        if (omp_in_parallel()) {
            ++activeRegions;
            auto values = Iota(1000);
            // An exception must not leave an OpenMP region, so the last handler swallows any other
            // kind, and a wrong path shows up as a missing count in serialFailures.
            try {
                Functors::BatchTransformation(ThrowAt{500}, values);
            } catch (const ElementFailure&) {
                // Only the serial loop lets the element's own exception through.
                if (values[499] == 998.0 && values[500] == 500.0) ++serialFailures;
            } catch (...) {
            }
        }
    }
    EXPECT_EQ(serialFailures, activeRegions);
}

TEST(BatchTransformation, AllThreadCountsGiveTheSerialBits) {
    const auto source = Iota(10000);
    // Square root, product and sum can each round, so a path that calculated differently could
    // show in the last bits; the vectors are compared exactly.
    auto scaled = [](double v) { return std::sqrt(v) * 1.0000001 + 0.3; };
    std::vector<double> expected(source.size());
    for (std::size_t i = 0; i < source.size(); ++i) expected[i] = scaled(source[i]);

    const lumivane::test::ScopedTeamBudget alwaysATeam(0);
    // Read before the loop changes the setting, so that the original count can be restored for
    // later tests.
    const int defaultThreads = omp_get_max_threads();
    for (const int threads : {1, 3, defaultThreads}) {
        omp_set_num_threads(threads);
        std::vector<double> dest;
        Functors::BatchTransformation(scaled, source, dest);
        EXPECT_EQ(dest, expected) << threads << " threads";
        auto inPlace = source;
        Functors::BatchTransformation(scaled, inPlace);
        EXPECT_EQ(inPlace, expected) << threads << " threads";
    }
    omp_set_num_threads(defaultThreads);
}

// Whether a team converts the rest after the first piece follows the measured pace against the
// start-up budget: within the budget the calling thread converts everything, past it the pieces
// after the first go to a team. Each element notes whether it was converted inside a team.
TEST(BatchTransformation, ATeamTakesTheRestOnlyWhenItOutweighsTheBudget) {
    // The scoped budgets below let the team count on every usable processor.
    if (std::min(omp_get_max_threads(), Functors::detail::UsableProcessors()) < 2)
        GTEST_SKIP() << "one thread: no team to observe";
    // The input is ignored; the result records where the element was converted, 1.0 in a team and
    // 0.0 on a free caller.
    const auto inTeam = [](double) noexcept { return Functors::detail::InConversionTeam() ? 1.0 : 0.0; };
    const std::size_t n = 3 * Functors::detail::kParallelPiece;
    {
        const lumivane::test::ScopedTeamBudget never(std::numeric_limits<std::int64_t>::max());
        std::vector<double> dest;
        Functors::BatchTransformation(inTeam, Iota(n), dest);
        EXPECT_EQ(dest, std::vector<double>(n, 0.0));
    }
    {
        const lumivane::test::ScopedTeamBudget always(0);
        std::vector<double> dest;
        Functors::BatchTransformation(inTeam, Iota(n), dest);
        // The first piece stays with the caller even at budget 0, since its pace is what the
        // decision rests on.
        const std::vector<double> firstPiece(dest.begin(), dest.begin() + Functors::detail::kParallelPiece);
        const std::vector<double> rest(dest.begin() + Functors::detail::kParallelPiece, dest.end());
        EXPECT_EQ(firstPiece, std::vector<double>(Functors::detail::kParallelPiece, 0.0));
        EXPECT_EQ(rest, std::vector<double>(n - Functors::detail::kParallelPiece, 1.0));
    }
}

// With one processor free (others keep the rest busy), no team starts however long the work.
TEST(BatchTransformation, NoTeamWithoutAFreeProcessorBesidesTheCaller) {
    const auto inTeam = [](double) noexcept { return Functors::detail::InConversionTeam() ? 1.0 : 0.0; };
    const std::size_t n = 3 * Functors::detail::kParallelPiece;
    const lumivane::test::ScopedTeamBudget always(0);
    // The exchange returns the former override, which is put back before the last check. The
    // budget is 0, so the processor count alone holds the team back.
    const int previous = Functors::detail::TeamProcessorsOverride().exchange(1);
    EXPECT_EQ(Functors::detail::ConversionTeamSize(), 1);
    std::vector<double> dest;
    Functors::BatchTransformation(inTeam, Iota(n), dest);
    Functors::detail::TeamProcessorsOverride().store(previous);
    EXPECT_EQ(dest, std::vector<double>(n, 0.0));
}

// The team hands out every piece exactly once whatever its size, skips the pieces not yet started
// after a failure, and a conversion started inside a piece runs on that thread alone.
TEST(ConversionTeam, ConvertsEveryPieceOnceAndStopsAfterAFailure) {
    constexpr std::int64_t kPieces = 200;
    for (const int members : {1, 2, 3, 8}) {
        // Repeated because a piece handed out twice or lost would depend on timing and might not
        // show in one run.
        for (int repeat = 0; repeat < 20; ++repeat) {
            std::vector<std::atomic<int>> seen(kPieces);
            // Pieces run from 3 up to but not including 200, so 0 to 2 must keep a count of zero.
            // The callback's true means success, while the function's own true means that a piece
            // failed.
            const bool failed =
                Functors::detail::RunOnConversionTeam(3, kPieces, members, [&](std::int64_t p) {
                    seen[static_cast<std::size_t>(p)].fetch_add(1);
                    return true;
                });
            ASSERT_FALSE(failed);
            for (std::int64_t p = 0; p < kPieces; ++p) {
                ASSERT_EQ(seen[static_cast<std::size_t>(p)].load(), p < 3 ? 0 : 1) << members << " members";
            }
        }
        std::atomic<std::int64_t> converted{0};
        EXPECT_TRUE(Functors::detail::RunOnConversionTeam(0, kPieces, members, [&](std::int64_t p) {
            converted.fetch_add(1);
            return p != 0;
        }));
        // How many pieces were already started when piece 0 failed depends on timing, so just a
        // count below 200 is required.
        EXPECT_LT(converted.load(), kPieces);
    }

    std::atomic<int> nestedInTeam{0};
    const lumivane::test::ScopedTeamBudget alwaysATeam(0);
    Functors::detail::RunOnConversionTeam(0, 8, 2, [&](std::int64_t) {
        const auto flag = [](double) noexcept { return Functors::detail::InConversionTeam() ? 1.0 : 0.0; };
        std::vector<double> dest;
        Functors::BatchTransformation(flag, Iota(3 * Functors::detail::kParallelPiece), dest);
        // All ones includes the nested conversion's first piece, which would read 0.0 on a thread
        // outside a team.
        nestedInTeam.fetch_add(dest == std::vector<double>(dest.size(), 1.0) ? 1 : 0);
        return true;
    });
    EXPECT_EQ(nestedInTeam.load(), 8);
    // The flag must not stay set on the calling thread once the team is done, or later conversions
    // there would be taken as nested.
    EXPECT_FALSE(Functors::detail::InConversionTeam());
}

// Clearing or refilling the destination first would destroy the input when both are one vector.
// The sizes 10 and 1000 lie on either side of the threshold.
TEST(BatchTransformation, OneVectorAsSourceAndDestinationIsConvertedInPlace) {
    for (const std::size_t n : {10u, 1000u}) {
        auto values = Iota(n);
        Functors::BatchTransformation(ThrowAt{-1}, values, values);
        ASSERT_EQ(values.size(), n);
        EXPECT_EQ(values[n - 1], 2.0 * static_cast<double>(n - 1));
    }
}

TEST(RangeTransformation, ConvertsEveryIndexInOrderOnBothPaths) {
    std::vector<double> dest{9.0, 9.0, 9.0, 9.0, 9.0, 9.0, 9.0, 9.0, 9.0, 9.0};
    // Both ends are included, so -3 to 2 gives six values, and the ten old entries are replaced
    // rather than extended.
    Functors::RangeTransformation(ThrowAt{1000}, -3, 2, dest);
    EXPECT_EQ(dest, (std::vector<double>{-6, -4, -2, 0, 2, 4}));
    Functors::RangeTransformation(ThrowAt{1000}, 4, 4, dest);
    EXPECT_EQ(dest, (std::vector<double>{8}));
    Functors::RangeTransformation(ThrowAt{1000}, -3, 4, dest);
    EXPECT_EQ(dest, (std::vector<double>{-6, -4, -2, 0, 2, 4, 6, 8}));
}

TEST(RangeTransformation, FailuresOnEachPath) {
    // 7 indices: serial, the element's exception, only the indices before it kept.
    std::vector<double> dest;
    // The serial path grows the destination as it goes, so it ends before the failing index
    // instead of being padded.
    EXPECT_THROW(Functors::RangeTransformation(ThrowAt{3}, 0, 6, dest), ElementFailure);
    EXPECT_EQ(dest, (std::vector<double>{0, 2, 4}));
    // 8 indices: a team, one runtime_error, the full size kept.
    EXPECT_THROW(Functors::RangeTransformation(ThrowAt{3}, 0, 7, dest), std::runtime_error);
    EXPECT_EQ(dest.size(), 8u);
}

TEST(RangeTransformation, RefusesLastBeforeFirstAndLeavesTheDestination) {
    std::vector<double> dest{1.0};
    try {
        // The range is checked before the destination is touched, so the old value 1.0 survives,
        // unlike after a failure during conversion.
        Functors::RangeTransformation(ThrowAt{1000}, 5, 4, dest);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(
            std::string(e.what()),
            "Qorv::CCO::Functors::RangeTransformation(TTransformationFunctor transFunctor, boost::int32_t "
            "first, "
            "boost::int32_t last, TDest & dest): invalid transformation: range invalid: last < first with "
            "last = 4 and first = 5");
    }
    EXPECT_EQ(dest, (std::vector<double>{1.0}));
    EXPECT_THROW(Functors::RangeTransformation(ThrowAt{1000}, 3, -2, dest), std::invalid_argument);
}

TEST(RangeTransformation, EndsAtTheLargestIndexWithoutOverflow) {
    std::vector<double> dest;
    const std::int32_t last = std::numeric_limits<std::int32_t>::max();
    // A loop that stepped its 32-bit index past last would overflow here, which is undefined for
    // signed integers. Three indices take the serial path and the later ten the team path; a
    // double holds these values exactly.
    Functors::RangeTransformation([](std::int32_t i) { return static_cast<double>(i); }, last - 2, last,
                                  dest);
    EXPECT_EQ(dest, (std::vector<double>{last - 2.0, last - 1.0, static_cast<double>(last)}));
    Functors::RangeTransformation([](std::int32_t i) { return static_cast<double>(i); }, last - 9, last,
                                  dest);
    ASSERT_EQ(dest.size(), 10u);
    EXPECT_EQ(dest.back(), static_cast<double>(last));
}
