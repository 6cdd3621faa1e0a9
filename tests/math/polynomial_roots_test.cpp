/*
 * Checks the root finding for polynomials and the search for the interval around a point on which
 * a polynomial increases, whose ends are real roots of the derivative or infinity. Coefficients
 * are passed in ascending order, so the last one is the leading one. A helper turns a thrown
 * exception into its text and the name of the throwing function, which lets the tests tell apart
 * checks that sit in different functions. The trace test hands the range search a logger with a
 * recording sink and compares the lines written.
 */
#include "math-base/src/lib/polynomial_roots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/algorithm/string/predicate.hpp>
#include <boost/exception/exception.hpp>
#include <boost/exception/get_error_info.hpp>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using qorv::logging::Level;
using qorv::logging::Logger;
using qorv::math::monotonicPolyRange;
using qorv::math::polynomialRoots;

namespace {

using Roots = std::vector<std::complex<double>>;
constexpr double kInf = std::numeric_limits<double>::infinity();

// The second argument is the degree, one less than the number of coefficients: {5, 2} gives 5 + 2x
// with degree 1. c must not be empty, since size() - 1 would wrap to a huge number.
vigra::Polynomial<double> Poly(const std::vector<double>& c) {
    return vigra::Polynomial<double>(c.begin(), static_cast<unsigned>(c.size() - 1));
}

// The text and the throwing function of what `call` raised as E.
template <class E, class F>
std::pair<std::string, std::string> ErrorOf(F&& call) {
    // An exception that is not an E leaves this helper and fails the test. When nothing is thrown,
    // the placeholder text matches none of the expected messages.
    try {
        call();
    } catch (const E& e) {
        // E need not derive from boost::exception, so the dynamic type is asked. The function name
        // stays empty if the exception lacks that base or carries no throw_function entry.
        const auto* info = dynamic_cast<const boost::exception*>(&e);
        const char* const* function = info ? boost::get_error_info<boost::throw_function>(*info) : nullptr;
        return {e.what(), function ? *function : ""};
    }
    return {"<nothing thrown>", ""};
}

TEST(PolynomialRoots, RealRootsOfAQuadratic) {
    const double c[] = {2.0, -3.0, 1.0};
    Roots roots;
    polynomialRoots(3, c, roots);
    ASSERT_EQ(roots.size(), 2u);
    std::vector<double> real{roots[0].real(), roots[1].real()};
    // The order of real roots is not fixed, so they are sorted before the comparison.
    std::sort(real.begin(), real.end());
    EXPECT_NEAR(real[0], 1.0, 1e-14);
    EXPECT_NEAR(real[1], 2.0, 1e-14);
    EXPECT_EQ(roots[0].imag(), 0.0);
    EXPECT_EQ(roots[1].imag(), 0.0);
}

// LAPACK reports a non-finite matrix through its error handler, which ends the whole process
// (with status 0); such coefficients must raise instead, before LAPACK sees them.
TEST(PolynomialRoots, NonFiniteOrOverflowingCoefficientsRaiseInsteadOfReachingLapack) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The last case is finite throughout, but 1e308 / 1e-300 is beyond the largest double, so
    // checking the coefficients alone would not catch it.
    const std::vector<std::vector<double>> cases = {
        {nan, 1.0, 1.0},  {1.0, nan, 1.0},   {1.0, 1.0, nan},      {kInf, 1.0, 1.0},
        {1.0, 1.0, kInf}, {1.0, -kInf, 1.0}, {1e308, 1.0, 1e-300},
    };
    for (const auto& c : cases) {
        Roots roots;
        EXPECT_THROW(polynomialRoots(static_cast<unsigned>(c.size()), c.data(), roots), std::runtime_error)
            << c[0] << " " << c[1] << " " << c[2];
    }
    // Increasing at 0, but the derivative's companion matrix overflows.
    EXPECT_THROW(monotonicPolyRange(Poly({0.0, 1e10, 0.0, 1e-300}), 0.0), std::runtime_error);
}

TEST(PolynomialRoots, ConjugatePairComesPositiveImaginaryPartFirst) {
    const double c[] = {1.0, 0.0, 1.0};
    // Three stale entries are put in first; a size of 2 afterwards shows that the old contents are
    // replaced rather than extended.
    Roots roots{{9.0, 9.0}, {9.0, 9.0}, {9.0, 9.0}};
    polynomialRoots(3, c, roots);
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_NEAR(roots[0].real(), 0.0, 1e-15);
    EXPECT_NEAR(roots[0].imag(), 1.0, 1e-15);
    EXPECT_NEAR(roots[1].real(), 0.0, 1e-15);
    EXPECT_NEAR(roots[1].imag(), -1.0, 1e-15);
}

TEST(PolynomialRoots, HigherDegreeRootsSolveThePolynomial) {
    // (x - 1)(x + 2)(x - 3)(x^2 + 4) scaled by 2: the highest coefficient is not 1.
    const double c[] = {48.0, -20.0, 22.0, -10.0, -4.0, 2.0};
    Roots roots;
    polynomialRoots(6, c, roots);
    ASSERT_EQ(roots.size(), 5u);
    for (const auto& r : roots) {
        std::complex<double> p = c[5];
        // Horner's rule, from the leading coefficient down to c[0]. Checking the value of the
        // polynomial at the root needs neither the order nor the exact place of the roots.
        for (int k = 4; k >= 0; --k) p = p * r + c[k];
        EXPECT_LT(std::abs(p), 1e-9) << r;
    }
}

TEST(PolynomialRoots, RejectsTooFewCoefficientsAndAZeroLeadingCoefficient) {
    const double one[] = {1.0};
    Roots roots;
    const auto tooFew = ErrorOf<std::out_of_range>([&] { polynomialRoots(1, one, roots); });
    EXPECT_EQ(tooFew.first, "Too few coefficients.");
    EXPECT_NE(tooFew.second.find("polynomialRoots"), std::string::npos);
    EXPECT_EQ(ErrorOf<std::out_of_range>([&] { polynomialRoots(0, one, roots); }).first,
              "Too few coefficients.");

    const double zeroLead[] = {1.0, 2.0, 0.0};
    const auto zero = ErrorOf<std::runtime_error>([&] { polynomialRoots(3, zeroLead, roots); });
    EXPECT_EQ(zero.first, "Highest-order coefficient must not be zero.");
    // The longer name shows that the leading coefficient is checked in the inner function. The
    // search for "polynomialRoots" above would match either name.
    EXPECT_NE(zero.second.find("polynomialRootsImpl"), std::string::npos);
}

TEST(MonotonicPolyRange, CubicIsIncreasingBetweenTheRootsOfItsDerivative) {
    const auto f = Poly({0.0, -3.0, 0.0, 1.0});  // x^3 - 3x, f' = 3(x - 1)(x + 1)
    // The roots of f' are -1 and 1. Both lie below 2, so the nearer one is the lower end and
    // nothing bounds the range above; for -2 it is the other way round.
    const auto right = monotonicPolyRange(f, 2.0);
    EXPECT_NEAR(right.first, 1.0, 1e-14);
    EXPECT_EQ(right.second, kInf);
    const auto left = monotonicPolyRange(f, -2.0);
    EXPECT_EQ(left.first, -kInf);
    EXPECT_NEAR(left.second, -1.0, 1e-14);

    // f'(0) is -3, so there is no increasing interval around 0 to return.
    const auto error = ErrorOf<std::runtime_error>([&] { monotonicPolyRange(f, 0.0); });
    EXPECT_EQ(error.first, "Polynomial not strictly monotonously increasing at x0.");
    EXPECT_NE(error.second.find("monotonicPolyRange"), std::string::npos);
}

TEST(MonotonicPolyRange, BoundedOnBothSidesBetweenTwoExtrema) {
    // f' = -(x - 1)(x - 4) = -x^2 + 5x - 4: increasing on (1, 4).
    const auto f = Poly({0.0, -4.0, 2.5, -1.0 / 3.0});
    const auto range = monotonicPolyRange(f, 2.0);
    EXPECT_NEAR(range.first, 1.0, 1e-12);
    EXPECT_NEAR(range.second, 4.0, 1e-12);
}

TEST(MonotonicPolyRange, UnboundedWithoutRealRootsOfTheDerivative) {
    // The derivatives are 2, 1 + 3x^2 and 1 + 0x + 0x^2. The zero leading coefficients of the last
    // must not reach polynomialRoots, which rejects them.
    for (const auto& c : {std::vector<double>{5.0, 2.0}, std::vector<double>{0.0, 1.0, 0.0, 1.0},
                          std::vector<double>{0.0, 1.0, 0.0, 0.0}}) {
        for (double x0 : {-100.0, 0.0, 3.5}) {
            const auto range = monotonicPolyRange(Poly(c), x0);
            EXPECT_EQ(range.first, -kInf);
            EXPECT_EQ(range.second, kInf);
        }
    }
}

TEST(MonotonicPolyRange, RejectsConstantDecreasingAndNaNPoints) {
    // The slopes at 0 are 0, -1 and 0. The third, x^2, does increase to the right of 0, but a zero
    // slope at the point itself is refused.
    for (const auto& c :
         {std::vector<double>{3.0}, std::vector<double>{1.0, -1.0}, std::vector<double>{0.0, 0.0, 1.0}}) {
        EXPECT_THROW(monotonicPolyRange(Poly(c), 0.0), std::runtime_error);
    }
    // A NaN point is no point of increase (x^3 - 3x would otherwise claim the whole line).
    EXPECT_THROW(monotonicPolyRange(Poly({0.0, -3.0, 0.0, 1.0}), std::nan("")), std::runtime_error);
}

// Keeps the finished text of each event, so the tests compare what a log reader would see.
class RecordingSink : public qorv::logging::impl::ISink {
public:
    void write(const qorv::logging::impl::LogEvent& event) override { lines.push_back(event.line); }
    std::vector<std::string> lines;
};

// The sink accepts everything from TRACE upwards, so the threshold given to the logger alone
// decides what is recorded.
Logger TracingLogger(const std::shared_ptr<RecordingSink>& sink, Level::type threshold) {
    return Logger(
        std::make_shared<Logger::Impl>("qorv.math.monotonicPolyRange", threshold,
                                       std::vector<qorv::logging::impl::SinkInfo>{{sink, Level::TRACE}}));
}

TEST(MonotonicPolyRange, TracesThePolynomialItsDerivativeAndTheRealRoots) {
    const auto sink = std::make_shared<RecordingSink>();
    const auto range = qorv::math::detail::monotonicPolyRange(Poly({0.0, -3.0, 0.0, 1.0}), 2.0,
                                                              TracingLogger(sink, Level::TRACE));
    EXPECT_NEAR(range.first, 1.0, 1e-14);
    ASSERT_EQ(sink->lines.size(), 3u);
    // Comparing the end of the line leaves open what the logger puts before the level.
    EXPECT_TRUE(boost::algorithm::ends_with(sink->lines[0],
                                            "] [TRACE] qorv.math.monotonicPolyRange: f(x) poly: 0 -3 0 1\n"))
        << sink->lines[0];
    EXPECT_TRUE(boost::algorithm::ends_with(sink->lines[1], ": f'(x) poly: -3 0 3\n")) << sink->lines[1];
    // The roots in the order found (dgeev's), each followed by a blank.
    const bool order1 = boost::algorithm::ends_with(sink->lines[2], ": Real roots: 1 -1 \n");
    const bool order2 = boost::algorithm::ends_with(sink->lines[2], ": Real roots: -1 1 \n");
    EXPECT_TRUE(order1 || order2) << sink->lines[2];

    // No real roots: the line holds the title alone. Nothing is written above TRACE.
    sink->lines.clear();
    qorv::math::detail::monotonicPolyRange(Poly({0.0, 1.0, 0.0, 1.0}), 0.0,
                                           TracingLogger(sink, Level::TRACE));
    ASSERT_EQ(sink->lines.size(), 3u);
    EXPECT_TRUE(boost::algorithm::ends_with(sink->lines[2], ": Real roots: \n")) << sink->lines[2];
    // Without clearing, the lines of the call before would hide whether DEBUG suppresses the
    // trace.
    sink->lines.clear();
    qorv::math::detail::monotonicPolyRange(Poly({0.0, 1.0, 0.0, 1.0}), 0.0,
                                           TracingLogger(sink, Level::DEBUG));
    EXPECT_TRUE(sink->lines.empty());
}

}  // namespace
