/*
 * Converts raw times to masses and back through a polynomial in the square root of the time, on
 * top of an inner transformator that supplies the index scale. SetPolynomial keeps a prepared
 * clone of the polynomial, and Derive turns it and the inner transformator into the mass function,
 * the correction time and a search window. Raw to mass subtracts the correction time and
 * evaluates; mass to raw searches the window for the time and adds the correction time back. The
 * window depends on the inner transformator, so the methods that change it run InitData
 * afterwards. The object can also be written as a binary block or as text.
 */
#include "calibration-core/src/transformation/vorm/calibration_transformator_vorm1.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "calibration-core/src/constants/constants_text.h"
#include "calibration-core/src/constants/vector_serialization.h"
#include "calibration-core/src/legacycalibration/serialization/calib_blob_write_access.h"
#include "calibration-core/src/legacycalibration/serialization/legacy_calibration_blocks.h"
#include "calibration-core/src/serialization/transformator_text_writer.h"
#include "calibration-core/src/transformation/conversion/cco_conversion_util.h"
#include "calibration-core/src/utilities/transformation_functors.h"
#include "foundation/diagnostics/throw_with_trace.h"
#include "foundation/sysutils/src/lib/number_text.h"

namespace qorv {
namespace calibration {
namespace Transformation {

namespace {

// The polynomial is one in sqrt(t): exponents a = 0/1 and b = 1/2 of the real-power strategy.
constexpr unsigned kRealPolynomialStrategy = 6;
const std::vector<int> kSqrtArgumentSettings{0, 1, 1, 2};

// The widening of the search window for a polynomial that ignores its index bounds: at most this
// many steps in each direction, and the upper end never beyond kUpperTimeLimit.
constexpr int kMaxWideningSteps = 64;
constexpr double kUpperTimeLimit = 1e20;

[[noreturn]] void ThrowNotImplemented(const char* function, int line) {
    ::qorv::diag::throwWithLocation(std::runtime_error("Not implemented yet."), function, __FILE__, line);
}

[[noreturn]] void ThrowUnreachable(double mass) {
    QORV_THROW_WITH_TRACE(std::runtime_error("CalibrationTransformatorVorm1::MassToRaw: the mass " +
                                             sys::formatShortest(mass) +
                                             " cannot be converted: the polynomial does not reach it "
                                             "within the calibrated time range."));
}

}  // namespace

// The batch functors call the scalar algorithms without virtual dispatch; the values that the
// scalar forms read from the polynomial on every call are read once per batch (the polynomial must
// not change while the transformator converts).
class CalibrationTransformatorVorm1::RawToMassFunctor {
public:
    // The functor holds a reference to the transformator and must not outlive it; the batch
    // methods build one for a single call.
    explicit RawToMassFunctor(const CalibrationTransformatorVorm1& t)
        : m_t(t), m_correctionTime(t.m_polynomial->GetCorrectionTime()) {}
    double operator()(double raw) const { return m_t.MassOfTime(raw - m_correctionTime); }

private:
    const CalibrationTransformatorVorm1& m_t;
    double m_correctionTime;
};

class CalibrationTransformatorVorm1::MassToRawFunctor {
public:
    explicit MassToRawFunctor(const CalibrationTransformatorVorm1& t)
        : m_t(t),
          m_correctionTime(t.m_polynomial->GetCorrectionTime()),
          m_widen(t.m_polynomial->GetIgnoreIndexBounds()) {}
    // Reverses RawToMassFunctor: with a correction time of 5, raw 1005 is evaluated at time 1000,
    // and a mass found at time 1000 comes back as raw 1005.
    double operator()(double mass) const { return m_t.TimeOfMass(mass, m_widen) + m_correctionTime; }

private:
    const CalibrationTransformatorVorm1& m_t;
    double m_correctionTime;
    bool m_widen;
};

// The inner transformator is cloned here and the polynomial in SetPolynomial, so later changes to
// the caller's objects do not reach this one. The base has to be built first, since SetPolynomial
// reads m_decorated.
CalibrationTransformatorVorm1::CalibrationTransformatorVorm1(
    const ICalibrationPolynomialVorm1Ptr& polynomial, const ICalibrationTransformatorPtr& transformator)
    : RawMassDecoratorBase("CalibrationTransformatorVorm1", CloneShared(transformator)) {
    SetPolynomial(polynomial);
}

CalibrationTransformatorVorm1::CalibrationTransformatorVorm1(const CalibrationTransformatorVorm1& other)
    : ICloneable(other),
      ICalibrationTransformator(other),
      ICalibrationTransformatorVorm(other),
      ICalibrationSerializationTransformators(other),
      RawMassDecoratorBase(other),
      m_polynomial(CloneShared(other.m_polynomial)),
      m_massFunction(other.m_massFunction),
      m_calibMode(other.m_calibMode),
      m_correctionTime(other.m_correctionTime),
      m_rawLow(other.m_rawLow),
      m_rawHigh(other.m_rawHigh) {
    // A copied polynomial starts without its prepared coefficients; the source's are these.
    m_polynomial->PrepareForParentMass();
}

ICloneablePtr CalibrationTransformatorVorm1::Clone() const {
    return std::shared_ptr<CalibrationTransformatorVorm1>(new CalibrationTransformatorVorm1(*this));
}

// Hands out the held polynomial itself, not a clone. The scalar conversions read its correction
// time at each call, but the mass function and the window were computed earlier, so a changed
// polynomial has to go through SetPolynomial to take full effect.
ICalibrationPolynomialVormPtr CalibrationTransformatorVorm1::GetPolynomial() const { return m_polynomial; }

void CalibrationTransformatorVorm1::SetPolynomial(const ICalibrationPolynomialVormPtr& polynomial) {
    const auto vorm1 = std::dynamic_pointer_cast<ICalibrationPolynomialVorm1>(polynomial);
    if (!vorm1) {
        QORV_THROW_WITH_TRACE(
            std::invalid_argument("CalibrationTransformatorVorm1::SetPolynomial: the polynomial is empty or "
                                  "not a Vorm1 polynomial."));
    }
    // Cloning, preparing and deriving work on locals, so an exception from any of them leaves the
    // old polynomial together with its matching derived values. The preparation comes first
    // because Derive reads the coefficients it produces.
    auto prepared = CloneShared(vorm1);
    prepared->PrepareForParentMass();
    Derived derived = Derive(*prepared, *m_decorated);
    m_polynomial = std::move(prepared);
    m_massFunction = std::move(derived.massFunction);
    m_correctionTime = derived.correctionTime;
    m_rawLow = derived.rawLow;
    m_rawHigh = derived.rawHigh;
}

CalibrationTransformatorVorm1::Derived CalibrationTransformatorVorm1::Derive(
    const ICalibrationPolynomialVorm1& polynomial, const ICalibrationTransformator& inner) {
    Derived derived;
    int status = 0;
    try {
        status = derived.massFunction.Init(
            kRealPolynomialStrategy, {polynomial.GetCalibTimeRangeMin(), polynomial.GetCalibTimeRangeMax()},
            polynomial.GetCoefficients(), kSqrtArgumentSettings);
    } catch (const std::exception&) {
        // An exception from Init ends in the same std::runtime_error as a bad status. This relies
        // on kStatusOk not being 0.
        status = 0;
    }
    if (status != math::CFunction::kStatusOk) {
        QORV_THROW_WITH_TRACE(std::runtime_error("Vorm1 InitData(): unexpected error."));
    }
    derived.correctionTime = polynomial.GetCorrectionTime();
    // The search window lies on the time axis with the correction time already taken off, and is
    // one unit wider at each end so that the edges of the index range fall inside it. If the inner
    // transformator maps the range to 10000 and 90000 and the correction time is 50, the window is
    // 9949 to 89951.
    derived.rawLow = inner.IndexToRaw(polynomial.GetIndexRangeMin()) - derived.correctionTime - 1;
    derived.rawHigh = inner.IndexToRaw(polynomial.GetIndexRangeMax()) - derived.correctionTime + 1;
    return derived;
}

// Refreshes the derived values for the polynomial already held. It does not prepare that
// polynomial again, but relies on SetPolynomial or the copy constructor having done so. The
// members change only once Derive has succeeded.
void CalibrationTransformatorVorm1::InitData() {
    if (!m_polynomial || !m_decorated) {
        return;
    }
    Derived derived = Derive(*m_polynomial, *m_decorated);
    m_massFunction = std::move(derived.massFunction);
    m_correctionTime = derived.correctionTime;
    m_rawLow = derived.rawLow;
    m_rawHigh = derived.rawHigh;
}

void CalibrationTransformatorVorm1::setCurrentParentMass(double, double) {
    ThrowNotImplemented(__PRETTY_FUNCTION__, __LINE__);
}
double CalibrationTransformatorVorm1::getCurrentParentMass() const {
    ThrowNotImplemented(__PRETTY_FUNCTION__, __LINE__);
}
double CalibrationTransformatorVorm1::getCurrentReferenceTime() const {
    ThrowNotImplemented(__PRETTY_FUNCTION__, __LINE__);
}
void CalibrationTransformatorVorm1::setInterpolationMode(int) {
    ThrowNotImplemented(__PRETTY_FUNCTION__, __LINE__);
}
int CalibrationTransformatorVorm1::getInterpolationMode() const {
    ThrowNotImplemented(__PRETTY_FUNCTION__, __LINE__);
}

// New constants can move the raw times that the inner transformator gives for the index range, so
// the window is derived after they are set. The index offset and constant adjustments below keep
// the same order.
void CalibrationTransformatorVorm1::SetPhysicalConstants(const ICalibrationConstantsPhysicalPtr& constants) {
    m_decorated->SetPhysicalConstants(constants);
    InitData();
}

void CalibrationTransformatorVorm1::SetMeasurementModeInfo(const IMeasurementModeInfoPtr&) {
    QORV_THROW_WITH_TRACE(std::runtime_error(
        "CalibrationTransformatorVorm::SetMeasurementModeInfo: VORM transformator does not have "
        "measurement modes."));
}

bool CalibrationTransformatorVorm1::IsEqual(ICalibrationTransformatorPtr other) const {
    const auto vorm = std::dynamic_pointer_cast<ICalibrationTransformatorVorm>(other);
    if (!vorm) {
        return false;
    }
    const auto own = m_decorated->GetPhysicalConstants();
    const auto theirs = vorm->GetPhysicalConstants();
    // Constants present on both sides are compared by content; if either is missing, they match
    // only when both are. The calibration mode takes no part in the comparison.
    if (own && theirs ? !own->IsEqual(theirs) : own != theirs) {
        return false;
    }
    return m_polynomial->IsEqual(vorm->GetPolynomial());
}

void CalibrationTransformatorVorm1::SetIndexOffset(double offset) {
    m_decorated->SetIndexOffset(offset);
    InitData();
}
void CalibrationTransformatorVorm1::AssimilateIndexOffset() {
    m_decorated->AssimilateIndexOffset();
    InitData();
}
void CalibrationTransformatorVorm1::AdjustPhysicalConstants(double first, double second) {
    m_decorated->AdjustPhysicalConstants(first, second);
    InitData();
}

// Returns the time without the correction time, which the callers add. Without `widen` the search
// is bound to the derived window. With it, the ends move only in local variables, so every mass
// starts again from the same window and the result does not depend on earlier conversions.
double CalibrationTransformatorVorm1::TimeOfMass(double mass, bool widen) const {
    double low = m_rawLow;
    double high = m_rawHigh;
    if (widen) {
        // Each step moves an end by twice the last step, starting from the window's width, so a
        // window far from the times that reach the mass (a correction time far beyond the flight
        // times) comes within reach in a few dozen steps; a mass still out of reach after
        // kMaxWideningSteps is refused below. A window without positive width cannot grow.
        const double width = high - low;
        // The negated comparison refuses a NaN width as well as a zero or negative one.
        if (!(width > 0.0) || !std::isfinite(width)) {
            ThrowUnreachable(mass);
        }
        // Upwards while the function still rises and stays below the mass.
        double step = width;
        double best = MassOfTime(high);
        // From a window of 1000 to 1100 the upper end moves to 1200, 1400, 1800 and so on. A mass
        // at or below the value at the upper end needs no step.
        for (int i = 0; i < kMaxWideningSteps && mass > best && high < kUpperTimeLimit; ++i) {
            const double t = high + step;
            step *= 2.0;
            const double e = MassOfTime(t);
            // A value that no longer rises, or is NaN, ends the loop before `high` moves, so the
            // window ends at the last time seen rising. Beyond a turning point one mass could
            // belong to two times.
            if (!(e > best)) {
                break;
            }
            best = e;
            high = t;
        }
        // Downwards, never below time 0, while the function still falls and stays above the mass.
        step = width;
        best = MassOfTime(low);
        for (int i = 0; i < kMaxWideningSteps && best > mass && low > 0.0; ++i) {
            // From 1000 to 1100 the lower end moves to 900, 700, 300 and then 0, because 300 - 800
            // is cut off there; the square root of a negative time has no real value.
            const double t = std::max(low - step, 0.0);
            step *= 2.0;
            const double g = MassOfTime(t);
            if (!(best > g)) {
                break;
            }
            best = g;
            low = t;
        }
    }
    bool ok = false;
    double residual = 0.0;
    // `ok` starts as false and alone decides whether the time is accepted; `residual` is not
    // looked at.
    const double t = m_massFunction.Inverse(mass, low, high, ok, residual);
    if (!ok) {
        ThrowUnreachable(mass);
    }
    return t;
}

void CalibrationTransformatorVorm1::MassToRaw(std::vector<double>& values) const {
    Functors::BatchTransformation(MassToRawFunctor(*this), values);
}
void CalibrationTransformatorVorm1::MassToRaw(const std::vector<double>& masses,
                                              std::vector<double>& raws) const {
    Functors::BatchTransformation(MassToRawFunctor(*this), masses, raws);
}
// Uses the same formula as MassToRawFunctor. The two have to be changed together, or single values
// and batches would differ.
double CalibrationTransformatorVorm1::MassToRaw(double mass) const {
    return TimeOfMass(mass, m_polynomial->GetIgnoreIndexBounds()) + m_polynomial->GetCorrectionTime();
}

void CalibrationTransformatorVorm1::RawToMass(std::vector<double>& values) const {
    Functors::BatchTransformation(RawToMassFunctor(*this), values);
}
void CalibrationTransformatorVorm1::RawToMass(const std::vector<double>& raws,
                                              std::vector<double>& masses) const {
    Functors::BatchTransformation(RawToMassFunctor(*this), raws, masses);
}
double CalibrationTransformatorVorm1::RawToMass(double raw) const {
    return MassOfTime(raw - m_polynomial->GetCorrectionTime());
}

std::string CalibrationTransformatorVorm1::ToString() const {
    std::ostringstream os;
    os << "CalibrationTransformatorVorm1[ " << GetSerializationPrefix() << std::endl;
    if (m_decorated) {
        os << "\t" << m_decorated->ToString();
    }
    if (m_polynomial) {
        os << "\t" << m_polynomial->ToString();
    }
    os << "] " << std::endl;
    return os.str();
}

void CalibrationTransformatorVorm1::SerializeToBlob(std::vector<unsigned char>& blob) const {
    // shared_from_this needs an object owned by a shared_ptr, as Clone and the factory function
    // provide; otherwise it throws std::bad_weak_ptr from C++17 on. The block is filled and turned
    // into bytes before write access to the blob is set up.
    nrxlegacy::CALIBRATION::VORMCalibrationBlock block;
    CCOConversionUtil::MapCCO2KVF(
        block, std::dynamic_pointer_cast<const ICalibrationTransformatorVorm>(shared_from_this()));
    const auto bytes = block.ToBytes();
    nrxlegacy::CALIBRATION::CalibBlobWriteAccess access(blob);
    nrxlegacy::CALIBRATION::CalibratorUtil::WriteAndThrow(access, bytes.data(), bytes.size());
}

void CalibrationTransformatorVorm1::SerializeToString(std::string& text) const {
    SerializeTransformatorTemplate(shared_from_this(), text);
}

void CalibrationTransformatorVorm1::SerializeDataToString(std::string& text) const {
    if (!std::dynamic_pointer_cast<const ICalibrationSerializationTransformators>(m_decorated)) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            "CalibrationTransformatorVorm1::SerializeDataToString: the transformator is not serializable"));
    }
    // The text is gathered in locals and appended to `text` only in the last statement, so an
    // exception on the way leaves the caller's string unchanged.
    std::ostringstream os;
    os << GetSerializationPrefix() << " ";
    SerializePraefixAndConstants(m_decorated, os);
    // The polynomial has no text of its own; its values follow the TOF part in the order the
    // version-3.0 reader takes them: an unused 0, the index range, the ignore flag, the calibrated
    // time range, the Vorm and correction times, the calibration parent mass and the parent mass,
    // the Vorm coefficients, an unused empty list, two unused 0 and the calibration mode.
    using Constants::AppendInteger;
    using Constants::AppendReal;
    std::string data = os.str();
    AppendInteger(data, 0);
    AppendInteger(data, m_polynomial->GetIndexRangeMin());
    AppendInteger(data, m_polynomial->GetIndexRangeMax());
    AppendInteger(data, m_polynomial->GetIgnoreIndexBounds() ? 1 : 0);
    AppendReal(data, m_polynomial->GetCalibTimeRangeMin());
    AppendReal(data, m_polynomial->GetCalibTimeRangeMax());
    AppendReal(data, m_polynomial->GetVormTime());
    AppendReal(data, m_polynomial->GetCorrectionTime());
    AppendReal(data, m_polynomial->GetCalibrationParentMass());
    AppendReal(data, m_polynomial->GetParentMass());
    // The Vorm coefficients are written here, not those from GetCoefficients that Derive feeds
    // into the mass function; the latter come out of PrepareForParentMass and can be produced
    // again.
    Constants::AppendVector(data, m_polynomial->GetVormCoefficients());
    Constants::AppendVector(data, {});
    data += "0 0 ";
    AppendInteger(data, m_calibMode);
    text += data;
}

}  // namespace Transformation

// An empty polynomial raises std::invalid_argument from SetPolynomial. Creating the object in a
// shared_ptr is what lets the serialization methods call shared_from_this.
ICalibrationTransformatorPtr CreateCalibrationTransformatorVorm1(
    const ICalibrationPolynomialVorm1Ptr& polynomial, const ICalibrationTransformatorPtr& transformator) {
    return std::make_shared<Transformation::CalibrationTransformatorVorm1>(polynomial, transformator);
}

}  // namespace calibration
}  // namespace qorv
