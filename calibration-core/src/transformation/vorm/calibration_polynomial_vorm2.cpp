/*
 * Derives, for one measured parent mass, a scaled polynomial and a scaled mass correction from
 * prototypes determined at other parent masses. The setters only store their values;
 * PrepareForParentMass has to run after them, and again after a change, to fill the two result
 * polynomials. It scales the nearest prototype and the global polynomial, sets the constant term
 * if there are coefficients for it, and may then blend in a second prototype. The results go into
 * the same objects each time, so pointers handed out earlier show the new values. Neighbours are
 * chosen by index, which presumes prototypes in ascending order of parent mass.
 */
#include "calibration-core/src/transformation/vorm/calibration_polynomial_vorm2.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "calibration-core/src/constants/constants_text.h"
#include "calibration-core/src/transformation/calibration_polynomial_simple.h"
#include "calibration-core/src/transformation/vorm/vorm2_interpolate_mirx_prototype.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Transformation {

namespace {

constexpr const char* kLoggerName = "qorv.calibration_core.CalibrationPolynomialVorm2";
// Masses at or below this are not scaled to.
constexpr double kSmallestMass = 1e-12;
// Three double-precision epsilons: a parent mass this close to a prototype's is that prototype's.
constexpr double kRelativeTolerance = 6.661338147750939e-16;

ICalibrationPolynomialSimplePtr NewSimplePolynomial() {
    return std::make_shared<CalibrationPolynomialSimple>();
}

bool Equal(double a, double b) { return Constants::AreEqualWithinTolerance(a, b); }

// Two empty pointers count as equal, one empty pointer as unequal, so IsEqual can pass on the
// other object's pointers unchecked.
bool EqualPolynomials(const ICalibrationPolynomialSimplePtr& own,
                      const ICalibrationPolynomialSimplePtr& other) {
    if (!own || !other) {
        return !own && !other;
    }
    return own->IsEqual(other);
}

// Writes `source`, determined at parent mass Mn, scaled to parent mass M into `target`:
// P(w) = a * Pn(w / a), a = sqrt(M / Mn). Nothing happens unless both masses are above 1e-12.
void ScalePrototype(const ICalibrationPolynomialSimple& source, double M,
                    ICalibrationPolynomialSimple& target) {
    const double Mn = source.GetParentMass();
    // The test is negated so that a NaN mass returns here too. The target then keeps what it held,
    // which for m_vorm2Polynomial is the result of an earlier preparation, if there was one.
    if (!(Mn > kSmallestMass && M > kSmallestMass)) {
        return;
    }
    const double a = std::sqrt(M / Mn);
    target.SetArgRangeMin(a * source.GetArgRangeMin());
    target.SetArgRangeMax(a * source.GetArgRangeMax());
    target.SetParentMass(M);
    const double step = std::sqrt(Mn / M);
    auto c = source.GetCoefficients();
    // Replacing w by w / a divides the coefficient of w^i by a^i, and the factor in front
    // multiplies it by a; `power` carries (1 / a)^i from round to round. With Mn = 400 and M =
    // 900, a is 1.5: the coefficients 2, 3, 6 become 3, 3 and 6 * 1.5 / 2.25 = 4, and a range of
    // 10 to 20 becomes 15 to 30.
    double power = 1.0;
    for (double& value : c) {
        value = value * a * power;
        power *= step;
    }
    target.SetCoefficients(c);
}

// Replaces the constant term of `polynomial` by v (an empty coefficient vector gets one).
void SetConstantTerm(ICalibrationPolynomialSimple& polynomial, double v) {
    // GetCoefficients returns a copy, so the changed vector has to be set back to take effect.
    auto c = polynomial.GetCoefficients();
    if (c.empty()) {
        c.push_back(0.0);
    }
    c[0] = v;
    polynomial.SetCoefficients(c);
}

// The last value gets its comma too: 1 and 2.5 give "1,2.5,". The stream's default precision of
// six significant digits makes the text fit for reading, not for restoring the exact numbers.
void AppendList(std::ostream& os, const std::vector<double>& values) {
    for (const double value : values) {
        os << value << ",";
    }
}

}  // namespace

CalibrationPolynomialVorm2::CalibrationPolynomialVorm2()
    : m_logger(logging::Logger::getLogger(kLoggerName)),
      m_globalPolynomial(NewSimplePolynomial()),
      m_vorm2Polynomial(NewSimplePolynomial()),
      m_measuredGlobalPolynomial(NewSimplePolynomial()) {}

// The virtual bases are named because the most derived class initialises them; left out, they
// would be default constructed instead of copied. The polynomials are cloned, since
// PrepareForParentMass writes into its result objects and would otherwise change those of the
// source.
CalibrationPolynomialVorm2::CalibrationPolynomialVorm2(const CalibrationPolynomialVorm2& other)
    : ICloneable(other),
      ICalibrationPolynomial(other),
      ICalibrationPolynomialSimple(other),
      ICalibrationPolynomialVorm(other),
      ICalibrationPolynomialVorm2(other),
      m_logger(logging::Logger::getLogger(kLoggerName)),
      m_globalPolynomial(CloneShared(other.m_globalPolynomial)),
      m_interpolationMode(other.m_interpolationMode),
      m_measuredParentMass(other.m_measuredParentMass),
      m_vorm2Polynomial(CloneShared(other.m_vorm2Polynomial)),
      m_measuredGlobalPolynomial(CloneShared(other.m_measuredGlobalPolynomial)),
      m_vc0Coefficients(other.m_vc0Coefficients),
      m_indexRangeMin(other.m_indexRangeMin),
      m_indexRangeMax(other.m_indexRangeMax),
      m_ignoreIndexBounds(other.m_ignoreIndexBounds),
      m_correctionTime(other.m_correctionTime),
      m_vormTime(other.m_vormTime),
      m_parentMass(other.m_parentMass),
      m_argRangeMin(other.m_argRangeMin),
      m_argRangeMax(other.m_argRangeMax) {
    m_parentPolynomials.reserve(other.m_parentPolynomials.size());
    for (const auto& prototype : other.m_parentPolynomials) {
        m_parentPolynomials.push_back(CloneShared(prototype));
    }
}

ICloneablePtr CalibrationPolynomialVorm2::Clone() const {
    return std::shared_ptr<CalibrationPolynomialVorm2>(new CalibrationPolynomialVorm2(*this));
}

void CalibrationPolynomialVorm2::SetParentPolynomials(
    const std::vector<ICalibrationPolynomialSimplePtr>& polynomials) {
    for (const auto& prototype : polynomials) {
        if (!prototype) {
            QORV_THROW_WITH_TRACE(std::invalid_argument(
                "CalibrationPolynomialVorm2::SetParentPolynomials: a parent polynomial is empty."));
        }
    }
    // The pointers are stored, not clones, so a prototype that its owner changes later enters the
    // next preparation with its new values.
    m_parentPolynomials = polynomials;
}

void CalibrationPolynomialVorm2::SetGlobalPolynomial(const ICalibrationPolynomialSimplePtr polynomial) {
    if (!polynomial) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            "CalibrationPolynomialVorm2::SetGlobalPolynomial: the global polynomial is empty."));
    }
    m_globalPolynomial = polynomial;
}

void CalibrationPolynomialVorm2::PrepareForParentMass() {
    const double M = m_measuredParentMass;
    logging::LogStream(m_logger, logging::Level::TRACE) << "Preparing for parent mass = " << M;
    // Without prototypes nothing is derived, not even the measured global polynomial; both results
    // keep their earlier values.
    if (m_parentPolynomials.empty()) {
        return;
    }

    // The nearest prototype; ties go to the lower index.
    std::size_t n = 0;
    double d = std::numeric_limits<double>::max();
    for (std::size_t i = 0; i < m_parentPolynomials.size(); ++i) {
        // With prototypes at 400, 900 and 1600 and M = 1000 the distances are 600, 100 and 600,
        // which gives n = 1 and d = 100. Mode 10 needs d again below.
        const double distance = std::abs(m_parentPolynomials[i]->GetParentMass() - M);
        if (distance < d) {
            d = distance;
            n = i;
        }
    }
    const ICalibrationPolynomialSimple& nearest = *m_parentPolynomials[n];
    const double Mn = nearest.GetParentMass();
    ScalePrototype(nearest, M, *m_vorm2Polynomial);

    // The global polynomial: G_M(m) = r * G(m / r), r = M / Mg.
    const double Mg = m_globalPolynomial->GetParentMass();
    // The scale is the plain mass ratio here, not its root as for the prototypes. For Mg = 400 and
    // M = 800, r is 2 and step 0.5: the coefficients 1, 3, 8 become 2, 3, 4, and both range ends
    // double. If either mass is too small, the previous measured global polynomial stays.
    if (Mg > kSmallestMass && M > kSmallestMass) {
        const double r = M / Mg;
        m_measuredGlobalPolynomial->SetArgRangeMin(r * m_globalPolynomial->GetArgRangeMin());
        m_measuredGlobalPolynomial->SetArgRangeMax(r * m_globalPolynomial->GetArgRangeMax());
        m_measuredGlobalPolynomial->SetParentMass(M);
        const double step = Mg / M;
        auto c = m_globalPolynomial->GetCoefficients();
        double power = 1.0;
        for (double& value : c) {
            value = value * r * power;
            power *= step;
        }
        m_measuredGlobalPolynomial->SetCoefficients(c);
    }

    // The constant term as a polynomial in sqrt(M); mode 3 keeps the prototype's.
    double v = 0.0;
    const bool withVc0 = !m_vc0Coefficients.empty();
    if (withVc0) {
        // For M = 900 the root is 30, so the coefficients 1, 0.5 and 0.01 give v = 1 + 15 + 9 =
        // 25.
        const double root = std::sqrt(M);
        double power = 1.0;
        for (const double coefficient : m_vc0Coefficients) {
            v += coefficient * power;
            power *= root;
        }
        if (m_interpolationMode != 3) {
            SetConstantTerm(*m_vorm2Polynomial, v);
        }
    }

    if (m_parentPolynomials.size() >= 2) {
        const std::size_t last = m_parentPolynomials.size() - 1;
        std::size_t k = 0;
        bool bracketed = false;
        // The neighbour is sought on the side of the nearest prototype where M lies. At an end of
        // the list there is none on that side, so k falls back to the inner neighbour and
        // `bracketed` is false: mode 0 then does not blend, while mode 10 still uses the pair.
        // With prototypes at 400, 900 and 1600, M = 1000 gives n = 1 and k = 2, bracketed; M = 300
        // gives n = 0 and k = 1, not bracketed.
        if (M <= Mn) {
            bracketed = n > 0;
            k = n > 0 ? n - 1 : 1;
        } else {
            bracketed = n != last;
            k = n != last ? n + 1 : n - 1;
        }
        const ICalibrationPolynomialSimple& neighbour = *m_parentPolynomials[k];
        const double Mk = neighbour.GetParentMass();
        // Two prototypes at one parent mass give no direction to blend in.
        if (m_interpolationMode == 0 && bracketed && Mk != Mn) {
            CalibrationPolynomialSimple scaled;
            ScalePrototype(neighbour, M, scaled);
            // The neighbour's weight is 0 at Mn and 1 at Mk. For M = 1000, Mn = 900 and Mk = 1600
            // it is 100 / 700, about 0.14.
            const double w = (M - Mn) / (Mk - Mn);
            auto c = m_vorm2Polynomial->GetCoefficients();
            const auto t = scaled.GetCoefficients();
            // Both vectors are already scaled to M, so terms of equal power can be mixed. If the
            // lengths differ, the scaled nearest prototype stays unblended. The argument range
            // remains that of the nearest prototype in either case.
            if (c.size() == t.size()) {
                for (std::size_t i = 0; i < c.size(); ++i) {
                    c[i] = t[i] * w + c[i] * (1 - w);
                }
                m_vorm2Polynomial->SetCoefficients(c);
            }
            // The blend has mixed v with the neighbour's constant term, so v is put back.
            if (withVc0) {
                SetConstantTerm(*m_vorm2Polynomial, v);
            }
        } else if (m_interpolationMode == 10 && d > Mn * kRelativeTolerance) {
            // When M practically equals the nearest prototype's mass, this branch is skipped and
            // the scaled copy from above stands. The lower index goes first, which puts the
            // smaller mass first in an ascending list. The whole coefficient vector and the
            // argument range are replaced; the parent mass set by ScalePrototype remains.
            const ICalibrationPolynomialSimple& p1 = *m_parentPolynomials[n < k ? n : k];
            const ICalibrationPolynomialSimple& p2 = *m_parentPolynomials[n < k ? k : n];
            const double M1 = p1.GetParentMass();
            const double M2 = p2.GetParentMass();
            m_vorm2Polynomial->SetCoefficients(
                interpolateMirxPrototype(M1, p1.GetCoefficients(), M2, p2.GetCoefficients(), M));
            const auto range =
                interpolateMirxPrototypeMinMaxArg(M1, {p1.GetArgRangeMin(), p1.GetArgRangeMax()}, M2,
                                                  {p2.GetArgRangeMin(), p2.GetArgRangeMax()}, M);
            m_vorm2Polynomial->SetArgRangeMin(range.first);
            m_vorm2Polynomial->SetArgRangeMax(range.second);
        }
    }

    if (m_logger.isEnabled(logging::Level::TRACE)) {
        m_logger.log(logging::Level::TRACE,
                     "Polynomial after interpolation: " + m_vorm2Polynomial->ToString());
    }
}

// An empty pointer or another kind of polynomial fails the cast and is unequal. Masses, times and
// range ends are compared with a tolerance, the VC0 coefficients exactly. The result polynomials
// count too, so objects with the same inputs can differ when only one has been prepared.
bool CalibrationPolynomialVorm2::IsEqual(ICalibrationPolynomialPtr other) const {
    const auto vorm2 = std::dynamic_pointer_cast<ICalibrationPolynomialVorm2>(other);
    if (!vorm2) {
        return false;
    }
    if (!Equal(m_parentMass, vorm2->GetParentMass()) || !Equal(m_argRangeMin, vorm2->GetArgRangeMin()) ||
        !Equal(m_argRangeMax, vorm2->GetArgRangeMax()) ||
        m_interpolationMode != vorm2->GetInterpolationMode() ||
        !EqualPolynomials(m_globalPolynomial, vorm2->GetGlobalPolynomial()) ||
        !Equal(m_vormTime, vorm2->GetVormTime()) || !Equal(m_correctionTime, vorm2->GetCorrectionTime()) ||
        !Equal(m_measuredParentMass, vorm2->GetMeasuredParentMass()) ||
        !EqualPolynomials(m_vorm2Polynomial, vorm2->GetVorm2Polynomial()) ||
        !EqualPolynomials(m_measuredGlobalPolynomial, vorm2->GetMeasuredGlobalPolynomial()) ||
        m_indexRangeMin != vorm2->GetIndexRangeMin() || m_indexRangeMax != vorm2->GetIndexRangeMax() ||
        m_ignoreIndexBounds != vorm2->GetIgnoreIndexBounds() ||
        m_vc0Coefficients != vorm2->GetVC0Coefficients()) {
        return false;
    }
    const auto& theirs = vorm2->GetParentPolynomials();
    if (theirs.size() != m_parentPolynomials.size()) {
        return false;
    }
    // Prototypes are compared by position, so their order matters.
    for (std::size_t i = 0; i < theirs.size(); ++i) {
        if (!EqualPolynomials(m_parentPolynomials[i], theirs[i])) {
            return false;
        }
    }
    return true;
}

std::string CalibrationPolynomialVorm2::ToString() const {
    std::ostringstream os;
    os << "\tCalibrationPolynomialVorm2[ " << std::endl;
    os << "\t\tPolynomial coefficients[";
    AppendList(os, m_coefficients);
    os << "] " << std::endl;
    os << "\t\tVC0 coefficients[";
    AppendList(os, m_vc0Coefficients);
    os << "]" << std::endl;
    os << "\t\tInterpolation mode = " << m_interpolationMode << std::endl;
    os << "\t\tGlobal polynomial[ " << std::endl << m_globalPolynomial->ToString() << "\t\t] " << std::endl;
    os << "\t\tParent polynomials[ " << std::endl;
    for (const auto& prototype : m_parentPolynomials) {
        os << prototype->ToString();
    }
    os << "\t\t] " << std::endl;
    os << "\t\tVORM2 polynomial[ " << std::endl << m_vorm2Polynomial->ToString() << "\t\t] " << std::endl;
    os << "\t\tMeasured global polynomial[ " << std::endl
       << m_measuredGlobalPolynomial->ToString() << "\t\t] " << std::endl;
    os << "\t\tMeasured parent mass = " << m_measuredParentMass << ", Arg range = [" << m_argRangeMin << ","
       << m_argRangeMax << "]" << std::endl;
    os << "\t\tidx range = [" << m_indexRangeMin << "," << m_indexRangeMax << "] ignore? "
       << (m_ignoreIndexBounds ? "yes" : "no") << std::endl;
    os << "\t\tparent mass = " << m_parentMass << ", correction time  = " << m_correctionTime
       << ", vorm time = " << m_vormTime << std::endl;
    os << "\t] " << std::endl;
    return os.str();
}

}  // namespace Transformation

ICalibrationPolynomialVorm2Ptr CreateCalibrationPolynomialVorm2() {
    return std::make_shared<Transformation::CalibrationPolynomialVorm2>();
}

}  // namespace calibration
}  // namespace qorv
