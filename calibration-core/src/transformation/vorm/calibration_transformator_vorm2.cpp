/*
 * Converts flight times to masses through two chained polynomials: one gives the corrected time as
 * a function of w = sqrt(corrected mass), the other gives the corrected mass as a function of the
 * mass. The polynomial object holds the parameters, while InitData() turns it into two cached
 * functions, a correction time and a search width, which RawToMassImpl() reads without going back
 * to the polynomial. Whatever changes the polynomial therefore has to prepare it for the parent
 * mass first and call InitData() afterwards. The serializers work from the polynomial object and
 * not from the cached functions.
 */
#include "calibration-core/src/transformation/vorm/calibration_transformator_vorm2.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vigra/polynomial.hxx>

#include "calibration-core/src/constants/constants_text.h"
#include "calibration-core/src/constants/vector_serialization.h"
#include "calibration-core/src/legacycalibration/serialization/calib_blob_write_access.h"
#include "calibration-core/src/legacycalibration/serialization/legacy_calibration_blocks.h"
#include "calibration-core/src/serialization/polynomial_text.h"
#include "calibration-core/src/serialization/transformator_text_writer.h"
#include "calibration-core/src/transformation/conversion/cco_conversion_util.h"
#include "calibration-core/src/transformation/monotonic_range.h"
#include "calibration-core/src/utilities/transformation_functors.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Transformation {

namespace {

constexpr const char* kLoggerName = "qorv.calibration_core.Vorm2Transformator";
// Both functions are polynomials in their own argument: strategy 6 with its default exponents.
constexpr unsigned kRealPolynomialStrategy = 6;
// The scan for the largest shift of the global polynomial never goes beyond this mass.
constexpr double kGlobalScanLimit = 10000.0;
// Step of the scan in InitData(), which starts at 0 and stays below the limit. With the limit at
// 10000 it visits 0, 10, ... 9990, so 1000 evaluations at most.
constexpr double kGlobalScanStep = 10.0;

// The level is tested first, so no string is built while warnings are switched off.
void Warn(const logging::Logger& logger, const char* text) {
    if (logger.isEnabled(logging::Level::WARN)) {
        logger.log(logging::Level::WARN, std::string(text));
    }
}

}  // namespace

// The batch functors call the scalar algorithms without virtual dispatch.
class CalibrationTransformatorVorm2::MassToRawFunctor {
public:
    explicit MassToRawFunctor(const CalibrationTransformatorVorm2& t) : m_t(t) {}
    double operator()(double mass) const { return m_t.MassToRawImpl(mass); }

private:
    // Held by reference: the functor must not outlive the transformator. The batch methods below
    // create it as a temporary for a single call.
    const CalibrationTransformatorVorm2& m_t;
};

// RawToMassImpl() keeps its last solution, so an element of a batch can begin its search at the w
// of one converted before it.
class CalibrationTransformatorVorm2::RawToMassFunctor {
public:
    explicit RawToMassFunctor(const CalibrationTransformatorVorm2& t) : m_t(t) {}
    double operator()(double raw) const { return m_t.RawToMassImpl(raw); }

private:
    const CalibrationTransformatorVorm2& m_t;
};

CalibrationTransformatorVorm2::CalibrationTransformatorVorm2(
    const ICalibrationPolynomialVorm2Ptr& polynomial, const ICalibrationTransformatorPtr& transformator)
    : RawMassDecoratorBase("CalibrationTransformatorVorm2", nullptr),
      m_logger(logging::Logger::getLogger(kLoggerName)) {
    if (!transformator) {
        QORV_THROW_WITH_TRACE(
            std::invalid_argument("CalibrationTransformatorVorm2: the underlying transformator is empty."));
    }
    // Must come before SetPolynomial(): InitData() returns early while the underlying
    // transformator is empty, which would leave the functions unbuilt.
    m_decorated = CloneShared(transformator);
    SetPolynomial(polynomial);
}

// The cached functions are rebuilt from the cloned polynomial instead of being copied. The start
// value of the inversion is not carried over, so the copy begins its first search afresh.
CalibrationTransformatorVorm2::CalibrationTransformatorVorm2(const CalibrationTransformatorVorm2& other)
    : ICloneable(other),
      ICalibrationTransformator(other),
      ICalibrationTransformatorVorm(other),
      ICalibrationSerializationTransformators(other),
      RawMassDecoratorBase(other),
      m_logger(logging::Logger::getLogger(kLoggerName)),
      m_polynomial(CloneShared(other.m_polynomial)),
      m_calibMode(other.m_calibMode) {
    InitData();
}

ICloneablePtr CalibrationTransformatorVorm2::Clone() const {
    return std::shared_ptr<CalibrationTransformatorVorm2>(new CalibrationTransformatorVorm2(*this));
}

// Hands out the object's own polynomial, not a clone. A change made through this pointer does not
// reach the cached functions until InitData() runs again, for instance through SetPolynomial().
ICalibrationPolynomialVormPtr CalibrationTransformatorVorm2::GetPolynomial() const { return m_polynomial; }

void CalibrationTransformatorVorm2::SetPolynomial(const ICalibrationPolynomialVormPtr& polynomial) {
    const auto vorm2 = std::dynamic_pointer_cast<ICalibrationPolynomialVorm2>(polynomial);
    if (!vorm2) {
        QORV_THROW_WITH_TRACE(
            std::invalid_argument("CalibrationTransformatorVorm2::SetPolynomial: the polynomial is empty or "
                                  "not a Vorm2 polynomial."));
    }
    // The cast above also yields null for an empty pointer, so one test covers both kinds of bad
    // input. Preparation then works on a clone and not on the caller's object.
    Adopt(CloneShared(vorm2));
}

void CalibrationTransformatorVorm2::Adopt(ICalibrationPolynomialVorm2Ptr polynomial) {
    // Runs while m_polynomial still holds the previous polynomial, so an exception here needs no
    // rollback.
    polynomial->PrepareForParentMass();
    // A polynomial whose functions cannot be built leaves this object with the previous one.
    const ICalibrationPolynomialVorm2Ptr previous = std::move(m_polynomial);
    m_polynomial = std::move(polynomial);
    try {
        InitData();
    } catch (...) {
        // On the very first call, from the constructor, there is no previous polynomial and
        // nothing to rebuild. Otherwise InitData() derives the functions again from the restored
        // one before the exception goes on to the caller.
        m_polynomial = previous;
        if (m_polynomial) {
            InitData();
        }
        throw;
    }
}

// Builds everything in locals and assigns the members last. Each exception leaves before that
// point, so the cached functions, the correction time and the search width stay a matching set.
void CalibrationTransformatorVorm2::InitData() {
    if (!m_polynomial || !m_decorated) {
        return;
    }
    const auto v = m_polynomial->GetVorm2Polynomial();
    const auto g = m_polynomial->GetMeasuredGlobalPolynomial();
    const double correctionTime = m_polynomial->GetCorrectionTime();
    if (!m_polynomial->GetIgnoreIndexBounds()) {
        Warn(m_logger,
             "InitData(): case 'IgnoreIndexBounds == false'. Should not occur in actual data. This case was "
             "never handled well.");
    }
    // g must rise over its whole argument range for the inversion to be unique.
    const std::vector<double> vc = v->GetCoefficients();
    // The check looks at v, the polynomial in w, and a hit only logs a warning. Without
    // coefficients it is skipped, because size() - 1 would wrap around.
    if (!vc.empty()) {
        const double mid = (v->GetArgRangeMin() + v->GetArgRangeMax()) * 0.5;
        bool extrema = false;
        try {
            const vigra::Polynomial<double> p(vc.begin(), static_cast<unsigned>(vc.size() - 1), 1e-14);
            // The range comes back in units of w squared, hence mid * mid going in and the roots
            // coming out. For arguments 10 to 60 the middle is 35 and the point 1225; a rising
            // range of 400 to 2500 gives roots 20 and 50, which do not enclose 10 to 60, so
            // extrema becomes true. A root equal to a bound counts as well.
            const auto range = monotonicPolyShiftedSqrtRange(p, mid * mid, 0.0);
            extrema = std::sqrt(range.first) >= v->GetArgRangeMin() ||
                      v->GetArgRangeMax() >= std::sqrt(range.second);
        } catch (const std::exception&) {
            extrema = true;  // no rising stretch around the middle at all
        }
        if (extrema) {
            Warn(m_logger, "Polynomial has local extrema inside boundaries.");
        }
    }
    math::CFunction vorm2Function;
    math::CFunction globalFunction;
    int vStatus = 0;
    int gStatus = 0;
    try {
        vStatus = vorm2Function.Init(kRealPolynomialStrategy, {v->GetArgRangeMin(), v->GetArgRangeMax()}, vc);
        gStatus = globalFunction.Init(kRealPolynomialStrategy, {g->GetArgRangeMin(), g->GetArgRangeMax()},
                                      g->GetCoefficients());
    } catch (const std::exception&) {
        // Turns an exception from either Init() into a failed status, so both ways of failing end
        // in the same runtime_error below. This relies on kStatusOk not being 0.
        vStatus = 0;
    }
    if (vStatus != math::CFunction::kStatusOk || gStatus != math::CFunction::kStatusOk) {
        QORV_THROW_WITH_TRACE(std::runtime_error("Vorm2 InitData(): unexpected error."));
    }
    double width = 0.0;
    if (globalPolynomialEnabled()) {
        double limit = g->GetArgRangeMax();
        // Written as a negation so that a NaN limit is replaced by the scan limit too.
        if (!(limit <= kGlobalScanLimit)) {
            limit = kGlobalScanLimit;
        }
        for (int step = 0; step * kGlobalScanStep < limit; ++step) {
            const double w = step * kGlobalScanStep;
            // Largest distance between the global function and the identity over the sampled
            // points. With a limit of 25 the samples are 0, 10 and 20.
            width = std::max(width, std::abs(globalFunction(w, 1) - w));
        }
        // Four times the largest sampled shift leaves room for shifts between the samples: 0.05
        // gives a half-width of 0.2. The width stays 0 when the global polynomial is the identity.
        width *= 4;
    }
    m_vorm2Function = std::move(vorm2Function);
    m_globalFunction = std::move(globalFunction);
    m_correctionTime = correctionTime;
    m_globalSearchWidth = width;
}

// Tells whether the global polynomial differs from the identity 0 + 1*x, by exact comparison. {0,
// 1} and {0, 1, 0} count as disabled, {0, 1, 1e-6} as enabled. Fewer than two coefficients raise
// std::runtime_error, which also makes InitData() fail.
bool CalibrationTransformatorVorm2::globalPolynomialEnabled() const {
    const auto global = m_polynomial->GetGlobalPolynomial();
    const std::vector<double> c = global ? global->GetCoefficients() : std::vector<double>();
    if (c.size() < 2) {
        QORV_THROW_WITH_TRACE(std::runtime_error("Bad global-poly coefficients."));
    }
    if (c[0] != 0.0 || c[1] != 1.0) {
        return true;
    }
    return std::any_of(c.begin() + 2, c.end(), [](double x) { return x != 0.0; });
}

// The reference time is stored both as Vorm time and as correction time, and the mass both as
// parent mass and as measured parent mass. All four are set before the preparation, and InitData()
// comes last because it reads the prepared result.
void CalibrationTransformatorVorm2::setCurrentParentMass(double parentMass, double referenceTime) {
    m_polynomial->SetVormTime(referenceTime);
    m_polynomial->SetCorrectionTime(referenceTime);
    m_polynomial->SetParentMass(parentMass);
    m_polynomial->SetMeasuredParentMass(parentMass);
    m_polynomial->PrepareForParentMass();
    InitData();
}

double CalibrationTransformatorVorm2::getCurrentParentMass() const {
    return m_polynomial->GetMeasuredParentMass();
}
// Reads the correction time, which equals the reference time after setCurrentParentMass(). A
// polynomial given to SetPolynomial() may carry a Vorm time that differs from it.
double CalibrationTransformatorVorm2::getCurrentReferenceTime() const {
    return m_polynomial->GetCorrectionTime();
}

void CalibrationTransformatorVorm2::setInterpolationMode(int mode) {
    m_polynomial->SetInterpolationMode(mode);
    m_polynomial->PrepareForParentMass();
    InitData();
}
int CalibrationTransformatorVorm2::getInterpolationMode() const {
    return m_polynomial->GetInterpolationMode();
}

// Reading falls through to the underlying transformator, whereas the setter below refuses with an
// exception.
ICalibrationConstantsFunctionalPtr CalibrationTransformatorVorm2::GetFunctionalConstants() const {
    Warn(m_logger,
         "GetFunctionalConstants(): the Vorm2 transformator has no dedicated functional-constants object.");
    return m_decorated->GetFunctionalConstants();
}
void CalibrationTransformatorVorm2::SetFunctionalConstants(const ICalibrationConstantsFunctionalPtr&) {
    QORV_THROW_WITH_TRACE(
        std::runtime_error("The Vorm2 transformator has no dedicated functional-constants object."));
}
void CalibrationTransformatorVorm2::SetMeasurementModeInfo(const IMeasurementModeInfoPtr&) {
    QORV_THROW_WITH_TRACE(std::runtime_error("Vorm2 transformator does not have measurement modes."));
}

void CalibrationTransformatorVorm2::SetCalibMode(const int& mode) {
    if (mode != 0) {
        Warn(m_logger,
             "Vorm2 CalibMode != 0 encountered. Entering possibly inconsistent and untested code paths.");
    }
    // Needs no InitData(): the search width is computed whatever the mode. The mode only decides
    // whether RawToMassImpl() goes on to invert the global function.
    m_calibMode = mode;
}

bool CalibrationTransformatorVorm2::IsEqual(ICalibrationTransformatorPtr other) const {
    const auto vorm = std::dynamic_pointer_cast<ICalibrationTransformatorVorm>(other);
    if (!vorm) {
        return false;
    }
    const auto own = m_decorated->GetPhysicalConstants();
    const auto theirs = vorm->GetPhysicalConstants();
    // Two present objects are compared by value. Otherwise the pointers are compared, so two empty
    // ones count as equal and one empty one as different.
    if (own && theirs ? !own->IsEqual(theirs) : own != theirs) {
        return false;
    }
    return m_polynomial->IsEqual(vorm->GetPolynomial());
}

// Inverts the time function for w, squares it and, for a mode other than 0, inverts the global
// function as well. With a correction time of 100, raw 50100 looks for the w whose time is 50000;
// if that is 30, the corrected mass is 900, and mode 0 returns it.
double CalibrationTransformatorVorm2::RawToMassImpl(double raw) const {
    std::optional<double>& start = m_startValue.Get();
    // Not set yet, negative, beyond the largest finite double or NaN: start again at sqrt(2000).
    if (!start || !(*start >= 0.0 && *start <= DBL_MAX)) {
        start = kFirstStartValue;
    }
    bool ok = false;
    double residual = 0.0;
    // The lower bound is 0 because w stands for a square root; there is no practical upper bound.
    const double w = m_vorm2Function.Inverse(raw - m_correctionTime, *start, 0.0, DBL_MAX, ok, residual);
    if (!ok) {
        QORV_THROW_WITH_TRACE(std::runtime_error("Vorm2 RawToMass: unable to invert polynomial."));
    }
    // Stored only after a successful inversion, so a raw value that fails does not spoil the start
    // of the next search.
    start = w;
    const double corrected = w * w;
    if (m_calibMode == 0) {
        return corrected;
    }
    // Looks for the mass whose global function value is the corrected mass, starting at the
    // corrected mass itself. For 900 and a half-width of 0.2 the window is 899.8 to 900.2.
    const double mass = m_globalFunction.Inverse(corrected, corrected, corrected - m_globalSearchWidth,
                                                 corrected + m_globalSearchWidth, ok, residual);
    if (!ok) {
        QORV_THROW_WITH_TRACE(std::runtime_error("Vorm2 RawToMass: unable to invert global polynomial."));
    }
    return mass;
}

void CalibrationTransformatorVorm2::MassToRaw(std::vector<double>& values) const {
    Functors::BatchTransformation(MassToRawFunctor(*this), values);
}
void CalibrationTransformatorVorm2::MassToRaw(const std::vector<double>& masses,
                                              std::vector<double>& raws) const {
    Functors::BatchTransformation(MassToRawFunctor(*this), masses, raws);
}
double CalibrationTransformatorVorm2::MassToRaw(double mass) const { return MassToRawImpl(mass); }

void CalibrationTransformatorVorm2::RawToMass(std::vector<double>& values) const {
    Functors::BatchTransformation(RawToMassFunctor(*this), values);
}
void CalibrationTransformatorVorm2::RawToMass(const std::vector<double>& raws,
                                              std::vector<double>& masses) const {
    Functors::BatchTransformation(RawToMassFunctor(*this), raws, masses);
}
double CalibrationTransformatorVorm2::RawToMass(double raw) const { return RawToMassImpl(raw); }

// With the global polynomial disabled the answer is the full range from 0 to infinity; m0 is
// tested only for its sign and does not narrow it.
std::pair<double, double> CalibrationTransformatorVorm2::monotonicMassRange(double m0) const {
    if (globalPolynomialEnabled()) {
        QORV_THROW_WITH_TRACE(
            std::runtime_error("Vorm2: monotonicMassRange() available only for disabled global polynomial."));
    }
    if (m0 < 0) {
        QORV_THROW_WITH_TRACE(std::runtime_error("m0 argument out of expected range."));
    }
    return {0.0, std::numeric_limits<double>::infinity()};
}

std::pair<double, double> CalibrationTransformatorVorm2::usableMassRange(double massInside, double) const {
    return monotonicMassRange(massInside);
}

std::string CalibrationTransformatorVorm2::ToString() const {
    std::ostringstream os;
    os << "CalibrationTransformatorVorm2[ " << GetSerializationPrefix() << std::endl;
    if (m_decorated) {
        os << "\t" << m_decorated->ToString() << std::endl;
    }
    if (m_polynomial) {
        os << m_polynomial->ToString();
    }
    os << "]" << std::endl;
    return os.str();
}

void CalibrationTransformatorVorm2::SerializeToBlob(std::vector<unsigned char>& blob) const {
    nrxlegacy::CALIBRATION::VORM2CalibrationBlock block;
    // shared_from_this() requires that a shared_ptr already owns this object, as Clone() and the
    // factory function ensure. The same holds for SerializeToString().
    CCOConversionUtil::MapCCO2KVF(
        block, std::dynamic_pointer_cast<const ICalibrationTransformatorVorm>(shared_from_this()));
    const auto bytes = block.ToBytes();
    nrxlegacy::CALIBRATION::CalibBlobWriteAccess access(blob);
    nrxlegacy::CALIBRATION::CalibratorUtil::WriteAndThrow(access, bytes.data(), bytes.size());
}

void CalibrationTransformatorVorm2::SerializeToString(std::string& text) const {
    SerializeTransformatorTemplate(shared_from_this(), text);
}

// The order of the fields is the text format, so it has to stay in step with the reader. The text
// is collected first and reaches the stream in one piece at the end, so an exception on the way
// leaves the stream untouched.
void CalibrationTransformatorVorm2::DumpData(std::ostream& os) const {
    const auto inner = std::dynamic_pointer_cast<const ICalibrationSerializationTransformators>(m_decorated);
    if (!inner) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            "CalibrationTransformatorVorm2::DumpData: the transformator is not serializable"));
    }
    std::ostringstream tof;
    // Written to a separate stream because this transformator's own prefix has to precede the
    // underlying one's prefix and constants.
    SerializePraefixAndConstants(m_decorated, tof);
    // The numbers go through the C-locale formatting of the constants (reals with 18 significant
    // digits), so the text neither depends on the stream's flags and locale nor changes them.
    using Constants::AppendInteger;
    using Constants::AppendReal;
    std::string text = GetSerializationPrefix();
    text += " ";
    text += tof.str();
    const auto& prototypes = m_polynomial->GetParentPolynomials();
    // The count goes ahead of the parent polynomials, since their number varies.
    AppendInteger(text, static_cast<std::int64_t>(prototypes.size()));
    for (const auto& prototype : prototypes) {
        AppendPolynomialSimple(text, *prototype);
    }
    AppendPolynomialSimple(text, *m_polynomial->GetGlobalPolynomial());
    Constants::AppendVector(text, m_polynomial->GetVC0Coefficients());
    AppendInteger(text, m_polynomial->GetInterpolationMode());
    AppendInteger(text, m_calibMode);
    AppendReal(text, m_polynomial->GetVormTime());
    AppendReal(text, m_polynomial->GetCorrectionTime());
    AppendReal(text, m_polynomial->GetMeasuredParentMass());
    AppendPolynomialSimple(text, *m_polynomial->GetVorm2Polynomial());
    AppendPolynomialSimple(text, *m_polynomial->GetMeasuredGlobalPolynomial());
    // The index range, not the argument range: the reader takes two integers here.
    AppendInteger(text, m_polynomial->GetIndexRangeMin());
    AppendInteger(text, m_polynomial->GetIndexRangeMax());
    AppendInteger(text, m_polynomial->GetIgnoreIndexBounds() ? 1 : 0);
    text += "1 1 ";
    AppendInteger(text, m_calibMode);
    os << text;
}

void CalibrationTransformatorVorm2::SerializeDataToString(std::string& text) const {
    std::ostringstream os;
    DumpData(os);
    DumpData(os);
    text += os.str();
}

}  // namespace Transformation

// An empty transformator, or a polynomial that is empty, raises std::invalid_argument from the
// constructor. Both arguments are cloned, so the caller's objects stay independent of the result.
ICalibrationTransformatorPtr CreateCalibrationTransformatorVorm2(
    const ICalibrationPolynomialVorm2Ptr& polynomial, const ICalibrationTransformatorPtr& transformator) {
    return std::make_shared<Transformation::CalibrationTransformatorVorm2>(polynomial, transformator);
}

}  // namespace calibration
}  // namespace qorv
