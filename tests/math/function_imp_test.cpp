// The shared behaviour of function implementations: the element walk with its per-thread
// cursor, the numerical derivative, the Newton-then-bisection inversion and the vector forms,
// on a small piecewise function built from polynomial pieces.

#include "math-base/src/lib/function_imp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <thread>
#include <vector>

#include "math-base/src/lib/geom_elem.h"
#include "math-base/src/lib/geom_point.h"
#include "math-base/src/lib/polynom_elems.h"
#include "math-functions/src/cfunction/cfunction.h"

using namespace qorv::math;

namespace {

using Vec = std::vector<double>;

// Geometry of piece i: the closed interval between points i and i + 1.
class CIntervalElem final : public CGeomBaseElem {
public:
    explicit CIntervalElem(int32_t first) : m_first(first) {}
    std::unique_ptr<CGeomBaseElem> Clone() const override { return std::make_unique<CIntervalElem>(*this); }
    int Contains(const CFunctionImp& owner, double x) const override {
        return owner.PointCoordinate(static_cast<std::size_t>(m_first)) <= x &&
               x <= owner.PointCoordinate(static_cast<std::size_t>(m_first + 1));
    }
    double Length(const CFunctionImp& owner) const override {
        return owner.PointCoordinate(static_cast<std::size_t>(m_first + 1)) -
               owner.PointCoordinate(static_cast<std::size_t>(m_first));
    }
    double IndexSpan(const CFunctionImp&) const override { return 1.0; }
    int32_t PointIndex(int32_t position) const override { return m_first + position; }
    int32_t PointCount() const override { return 2; }
    int32_t GeomType() const override { return 1; }

private:
    int32_t m_first;
};

// Piece i is the polynomial pieces[i] on [knots[i], knots[i + 1]]; the walk of the base class.
class CPiecewise final : public CFunctionImp {
public:
    CPiecewise(const Vec& knots, const std::vector<Vec>& pieces, int32_t levels = 1) {
        m_nLevels = levels;
        for (double k : knots) m_vPoints.push_back(std::make_unique<CGeomPoint1d>(k));
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            m_vGeomElems.push_back(std::make_unique<CIntervalElem>(static_cast<int32_t>(i)));
            m_vFuncElems.push_back(
                std::make_unique<CSpec1dIntPolynomElemXAll>(static_cast<int32_t>(i), pieces[i]));
        }
    }
    CPiecewise(const CPiecewise&) = default;
    std::unique_ptr<CFunctionImp> Clone() const override { return std::make_unique<CPiecewise>(*this); }
    using CFunctionImp::Init;
    void Init(const Vec&, const Vec&, int&) override {}
    int GetFunctionType() const override { return 2; }
};

// Two constant pieces that share the point 1: which one answers there depends on the cursor.
CPiecewise TwoSteps() { return CPiecewise({0.0, 1.0, 2.0}, {{10.0}, {20.0}}); }

TEST(FunctionWalk, FirstHitFromTheCursorAnswersAndTheCursorMovesOn) {
    const CPiecewise f = TwoSteps();
    EXPECT_EQ(f(1.0, 1), 10.0);  // cursor 0: piece 0 answers, the cursor moves to 1
    EXPECT_EQ(f(1.0, 1), 20.0);  // piece 1 answers, the cursor wraps to 0
    EXPECT_EQ(f(1.0, 1), 10.0);
    EXPECT_EQ(f(1.5, 1), 20.0);
    EXPECT_EQ(f(0.5, 1), 10.0);
    EXPECT_EQ(f(5.0, 1), 0.0);  // no piece: two passes, then 0
    EXPECT_EQ(f(-1.0, 1), 0.0);
}

TEST(FunctionWalk, WithoutLevelsEveryContainingPieceAdds) {
    const CPiecewise f({0.0, 1.0, 2.0}, {{10.0}, {20.0}}, 0);
    EXPECT_EQ(f(1.0, 1), 30.0);
    EXPECT_EQ(f(0.5, 1), 10.0);
    EXPECT_EQ(f(3.0, 1), 0.0);
    const CPiecewise empty({}, {});
    EXPECT_EQ(empty(1.0, 1), 0.0);
}

TEST(FunctionWalk, EachObjectKeepsItsOwnCursor) {
    const CPiecewise f = TwoSteps();
    const CPiecewise g = TwoSteps();
    EXPECT_EQ(f(1.0, 1), 10.0);
    EXPECT_EQ(g(1.0, 1), 10.0);  // g starts fresh although f's cursor moved
    EXPECT_EQ(f(1.0, 1), 20.0);
    EXPECT_EQ(g(1.0, 1), 20.0);

    // A clone starts fresh too.
    EXPECT_EQ(f(1.0, 1), 10.0);
    const auto clone = f.Clone();
    EXPECT_EQ((*clone)(1.0, 1), 10.0);

    // So does a new object built where a used one lived.
    std::optional<CPiecewise> slot;
    for (int round = 0; round < 3; ++round) {
        slot.emplace(TwoSteps());
        EXPECT_EQ((*slot)(1.0, 1), 10.0) << round;
    }
}

TEST(FunctionWalk, CursorSurvivesManyOtherObjectsInUseOnTheThread) {
    const CPiecewise f = TwoSteps();
    std::vector<CPiecewise> others(40, TwoSteps());
    EXPECT_EQ(f(1.0, 1), 10.0);  // the cursor moves to piece 1
    for (const CPiecewise& other : others) EXPECT_EQ(other(0.5, 1), 10.0);
    EXPECT_EQ(f(1.0, 1), 20.0);
}

TEST(FunctionWalk, EachThreadStartsWithItsOwnCursor) {
    const CPiecewise f = TwoSteps();
    EXPECT_EQ(f(1.0, 1), 10.0);
    double other = 0;
    std::thread([&] { other = f(1.0, 1); }).join();
    EXPECT_EQ(other, 10.0);
    EXPECT_EQ(f(1.0, 1), 20.0);  // this thread's cursor is unchanged by the other thread
}

TEST(FunctionWalk, ManyFunctionsInterleavedOnOneThreadStayCorrect) {
    std::vector<CPiecewise> fs;
    for (int i = 0; i < 40; ++i) {
        fs.emplace_back(Vec{0.0, 1.0, 2.0, 3.0}, std::vector<Vec>{{1.0 * i}, {0.0, 1.0}, {-1.0 * i}});
    }
    for (int pass = 0; pass < 3; ++pass) {
        for (int i = 0; i < 40; ++i) {
            EXPECT_EQ(fs[i](0.5, 1), 1.0 * i);
            EXPECT_EQ(fs[i](1.5, 1), 1.5);
            EXPECT_EQ(fs[i](2.5, 1), -1.0 * i);
        }
    }
}

TEST(FunctionWalk, EightThreadsGetTheSingleThreadResults) {
    // A piecewise function whose pieces meet continuously, and the two strategies the
    // calibrations evaluate in parallel loops.
    const CPiecewise pieces({0.0, 1.0, 2.0, 4.0, 8.0}, {{0.0, 1.0}, {-1.0, 2.0}, {-3.0, 3.0}, {5.0, 1.0}});
    int status = 0;
    const CFunction hpc(9, {100.0, 200.0, 0.001}, {0.3, 1.0001, 1e-6}, status);
    CFunction vorm;
    vorm.Init(6, {1.0, 1e4}, {0.1, 2.0, 1e-3}, {0, 1, 1, 2});

    Vec xs;
    for (int i = 0; i < 4000; ++i) xs.push_back(-0.5 + 0.00225 * i);
    for (int i = 0; i < 4000; ++i) xs.push_back(8.5 - 0.0021 * i);  // descending, too
    const auto run = [&](Vec& out) {
        out.clear();
        for (double x : xs) {
            out.push_back(pieces(x, 1));
            out.push_back(hpc(40.0 * x));
            out.push_back(vorm(1000.0 * x));
        }
    };
    Vec expected;
    run(expected);
    EXPECT_EQ(expected[3 * 2000], pieces(4.0, 1));

    std::vector<Vec> results(8);
    std::vector<std::thread> threads;
    for (auto& r : results) threads.emplace_back([&] { run(r); });
    for (auto& t : threads) t.join();
    for (const Vec& r : results) EXPECT_EQ(r, expected);
}

TEST(FunctionDefaults, DerivativeIsTheCentralDifference) {
    const CPiecewise f({-10.0, 10.0}, {{0.0, 0.0, 1.0}});
    EXPECT_NEAR(f.Derivative(3.0, 1), 6.0, 1e-8);
    EXPECT_EQ(f.Derivative(3.0, 1), ((3.0 + 1e-6) * (3.0 + 1e-6) - (3.0 - 1e-6) * (3.0 - 1e-6)) / 2e-6);
}

TEST(FunctionDefaults, InverseUsesNewtonStepsInsideTheBracket) {
    const CPiecewise f({-10.0, 10.0}, {{0.0, 0.0, 0.0, 1.0}});  // x^3
    int status = 0;
    double residual = 1;
    const double x = f.Inverse(8.0, 1.5, 0.0, 3.0, status, residual);
    EXPECT_EQ(status, 1);
    EXPECT_NEAR(x, 2.0, 1e-10);
    EXPECT_LE(std::fabs(residual), 8.0 * 1e-10);
}

TEST(FunctionDefaults, InverseFallsBackToBisectionOnAFlatStart) {
    const CPiecewise f({-10.0, 10.0}, {{0.0, 0.0, 0.0, 1.0}});  // x^3, flat at 0
    int status = 0;
    double residual = 1;
    const double x = f.Inverse(1.0, 0.0, -2.0, 2.0, status, residual);
    EXPECT_EQ(status, 1);
    EXPECT_NEAR(x, 1.0, 1e-10);
    EXPECT_EQ(residual, f(x, 1) - 1.0);
}

TEST(FunctionDefaults, InverseOutsideTheBracketReturnsTheStart) {
    const CPiecewise f({-10.0, 10.0}, {{0.0, 1.0}});
    int status = 1;
    double residual = 0;
    EXPECT_EQ(f.Inverse(5.0, 1.5, 0.0, 2.0, status, residual), 1.5);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(residual, -3.5);
}

TEST(FunctionDefaults, ZeroTargetNeedsAnExactZeroResidual) {
    // No double squares to exactly 2, so x^2 - 2 = 0 is never met exactly ...
    const CPiecewise f({-10.0, 10.0}, {{-2.0, 0.0, 1.0}});
    int status = 1;
    double residual = 0;
    const double x = f.Inverse(0.0, 1.0, 1.0, 2.0, status, residual);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(x, std::sqrt(2.0), 1e-15);
    EXPECT_NE(residual, 0.0);
    // ... while x^2 = 2 has the tolerance 2e-10.
    const CPiecewise g({-10.0, 10.0}, {{0.0, 0.0, 1.0}});
    g.Inverse(2.0, 1.0, 1.0, 2.0, status, residual);
    EXPECT_EQ(status, 1);
}

TEST(FunctionDefaults, VectorFormsWorkOnTheCommonLength) {
    const CPiecewise f({-10.0, 10.0}, {{1.0, 2.0}});
    Vec y(2, -1.0);
    f(Vec{1.0, 2.0, 3.0}, y);  // only the first y.size() results
    EXPECT_EQ(y, (Vec{3.0, 5.0}));

    Vec x(2, 0.0);
    std::vector<int> status;
    Vec residual;
    f.Inverse(Vec{3.0, 5.0, 7.0}, x, 0.0, -10.0, 10.0, status, residual);
    ASSERT_EQ(x.size(), 2u);
    ASSERT_EQ(status.size(), 2u);
    ASSERT_EQ(residual.size(), 2u);
    EXPECT_NEAR(x[0], 1.0, 1e-9);
    EXPECT_NEAR(x[1], 2.0, 1e-9);
    EXPECT_EQ(status, (std::vector<int>{1, 1}));

    Vec xs;
    f.GetXValues(xs);
    EXPECT_EQ(xs, (Vec{-10.0, 10.0}));
}

TEST(FunctionElements, AssignCopiesDataOnlyBetweenElementsOfOneKind) {
    CSpec1dIntPolynomElemXCopyExt target(0, {0.0, 1.0}, {5.0});
    const CSpec1dIntPolynomElemXCopyExt sameKind(3, {0.0, 10.0}, {1.0, 1.0});
    const CSpec1dIntPolynomElemXAll otherKind(4, {7.0});
    const CPiecewise owner({0.0, 1.0}, {});
    target.Assign(sameKind);
    EXPECT_EQ(target.GetGeomIndex(), 3);
    EXPECT_EQ(target(owner, 5.0, 1), 6.0);
    target.Assign(otherKind);
    EXPECT_EQ(target.GetGeomIndex(), 4);
    EXPECT_EQ(target(owner, 5.0, 1), 6.0);
}

}  // namespace
