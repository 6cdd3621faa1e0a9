/*
 * Implements the shared plumbing of wrapper transformators. A call on the wrapper fetches the
 * wrapped object through a null-checked accessor and passes the arguments on, so calibration state
 * is read from and written to the wrapped object. Window widths are the exception: they are
 * computed on the wrapper itself, so that its overridden conversions take part. One derived layer
 * walks a chain of wrappers to reach the calibration mode at its end, and another rebuilds the
 * mass and index conversions from the wrapper's raw and mass relation plus the wrapped raw and
 * index relation. A wrapped transformator must be set before anything is forwarded.
 */
#include "calibration-core/src/transformation/transformator_decorator_base.h"

#include <cstdint>
#include <stdexcept>
#include <string>

#include "calibration-core/src/transformation/window_widths.h"
#include "calibration-core/src/utilities/index_rounding.h"
#include "calibration-core/src/utilities/transformation_functors.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Transformation {

// ---------------------------------------------------------------------------------------------
// The wrapped transformator

TransformatorDecoratorBase::TransformatorDecoratorBase(const char* className,
                                                       ICalibrationTransformatorPtr decorated,
                                                       ErrorNaming naming)
    : m_decorated(std::move(decorated)), m_className(className), m_naming(naming) {}

// The copy gets its own inner transformator, so setting constants or a mode on one wrapper leaves
// the other unchanged. A wrapper without an inner one copies to another without one. The class
// name is copied as a pointer, so the text must outlive both objects. The two interface
// initialisers take effect only when this class is the complete object, because the most derived
// class initialises virtual bases.
TransformatorDecoratorBase::TransformatorDecoratorBase(const TransformatorDecoratorBase& other)
    : ICloneable(other),
      ICalibrationTransformator(other),
      m_decorated(other.m_decorated ? CloneShared(other.m_decorated) : nullptr),
      m_className(other.m_className),
      m_naming(other.m_naming) {}

// Never returns, which is why the callers can dereference the pointer straight after their null
// check.
void TransformatorDecoratorBase::ThrowMissing(const char* operation) const {
    // For class name "Wrapper" and operation "MassToRaw" the message starts with
    // "Wrapper::MassToRaw", or with just "Wrapper" under kClassOnly.
    const std::string where = m_naming == ErrorNaming::kClassOnly
                                  ? std::string(m_className)
                                  : std::string(m_className) + "::" + operation;
    QORV_THROW_WITH_TRACE(std::logic_error(where + ": no decorated transformator is set."));
}

// The check is made on every access because the constructor accepts a null pointer and
// ChainDecoratorBase lets callers replace the pointer at any time. The reference does not share
// ownership, so don't keep it across such a replacement.
const ICalibrationTransformator& TransformatorDecoratorBase::Inner(const char* operation) const {
    if (!m_decorated) {
        ThrowMissing(operation);
    }
    return *m_decorated;
}

// Used by the setters, which change the inner object. It is a separate overload so that a const
// wrapper hands out only const access.
ICalibrationTransformator& TransformatorDecoratorBase::Inner(const char* operation) {
    if (!m_decorated) {
        ThrowMissing(operation);
    }
    return *m_decorated;
}

// Two failures are told apart: a missing inner transformator throws std::logic_error from Inner
// before the cast is tried, and one of an unsuitable type throws std::invalid_argument here.
const ICalibrationSerializationTransformators& TransformatorDecoratorBase::InnerSerialization(
    const char* operation) const {
    // Casting a pointer yields null on a mismatch. Casting the reference would throw
    // std::bad_cast, whose text names neither the wrapper nor the operation.
    const auto* serialization =
        dynamic_cast<const ICalibrationSerializationTransformators*>(&Inner(operation));
    if (serialization == nullptr) {
        const std::string where = m_naming == ErrorNaming::kClassOnly
                                      ? std::string(m_className)
                                      : std::string(m_className) + "::" + operation;
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            where + ": the decorated transformator offers no serialization interface."));
    }
    return *serialization;
}

// ---------------------------------------------------------------------------------------------
// Forwarded unchanged

int TransformatorDecoratorBase::GetCalibrationStrategy() const {
    // The literal passed to Inner serves only the error text. It does not select the method, so it
    // has to be kept in step by hand when an operation is renamed.
    return Inner("GetCalibrationStrategy").GetCalibrationStrategy();
}
double TransformatorDecoratorBase::GetIndexOffset() const { return Inner("GetIndexOffset").GetIndexOffset(); }
ICalibrationConstantsFunctionalPtr TransformatorDecoratorBase::GetFunctionalConstants() const {
    return Inner("GetFunctionalConstants").GetFunctionalConstants();
}
// The wrapper keeps no constants of its own, so the change is seen by everyone who shares the same
// inner transformator.
void TransformatorDecoratorBase::SetFunctionalConstants(const ICalibrationConstantsFunctionalPtr& constants) {
    Inner("SetFunctionalConstants").SetFunctionalConstants(constants);
}
ICalibrationConstantsPhysicalPtr TransformatorDecoratorBase::GetPhysicalConstants() const {
    return Inner("GetPhysicalConstants").GetPhysicalConstants();
}
void TransformatorDecoratorBase::SetPhysicalConstants(const ICalibrationConstantsPhysicalPtr& constants) {
    Inner("SetPhysicalConstants").SetPhysicalConstants(constants);
}
IMeasurementModeInfoPtr TransformatorDecoratorBase::GetMeasurementModeInfo() const {
    return Inner("GetMeasurementModeInfo").GetMeasurementModeInfo();
}
void TransformatorDecoratorBase::SetMeasurementModeInfo(const IMeasurementModeInfoPtr& info) {
    Inner("SetMeasurementModeInfo").SetMeasurementModeInfo(info);
}
int TransformatorDecoratorBase::GetCalibMode() const { return Inner("GetCalibMode").GetCalibMode(); }
void TransformatorDecoratorBase::SetCalibMode(const int& mode) { Inner("SetCalibMode").SetCalibMode(mode); }
void TransformatorDecoratorBase::SetIndexOffset(double offset) {
    Inner("SetIndexOffset").SetIndexOffset(offset);
}
void TransformatorDecoratorBase::AssimilateIndexOffset() {
    Inner("AssimilateIndexOffset").AssimilateIndexOffset();
}
void TransformatorDecoratorBase::AdjustPhysicalConstants(double first, double second) {
    Inner("AdjustPhysicalConstants").AdjustPhysicalConstants(first, second);
}
void TransformatorDecoratorBase::MassToRaw(std::vector<double>& values) const {
    Inner("MassToRaw").MassToRaw(values);
}
void TransformatorDecoratorBase::MassToRaw(const std::vector<double>& masses,
                                           std::vector<double>& raws) const {
    Inner("MassToRaw").MassToRaw(masses, raws);
}
double TransformatorDecoratorBase::MassToRaw(double mass) const { return Inner("MassToRaw").MassToRaw(mass); }
void TransformatorDecoratorBase::RawToMass(std::vector<double>& values) const {
    Inner("RawToMass").RawToMass(values);
}
void TransformatorDecoratorBase::RawToMass(const std::vector<double>& raws,
                                           std::vector<double>& masses) const {
    Inner("RawToMass").RawToMass(raws, masses);
}
double TransformatorDecoratorBase::RawToMass(double raw) const { return Inner("RawToMass").RawToMass(raw); }
// This goes to the inner conversion directly and does not pass through the wrapper's MassToRaw.
// Overriding only MassToRaw in a class derived straight from this base therefore leaves the
// indices unchanged; RawMassDecoratorBase supplies the versions that combine the two.
void TransformatorDecoratorBase::MassToIndex(const std::vector<double>& masses,
                                             std::vector<int>& indices) const {
    Inner("MassToIndex").MassToIndex(masses, indices);
}
int TransformatorDecoratorBase::MassToIndex(double mass) const {
    return Inner("MassToIndex").MassToIndex(mass);
}
void TransformatorDecoratorBase::MassToDIndex(std::vector<double>& values) const {
    Inner("MassToDIndex").MassToDIndex(values);
}
void TransformatorDecoratorBase::MassToDIndex(const std::vector<double>& masses,
                                              std::vector<double>& indices) const {
    Inner("MassToDIndex").MassToDIndex(masses, indices);
}
double TransformatorDecoratorBase::MassToDIndex(double mass) const {
    return Inner("MassToDIndex").MassToDIndex(mass);
}
void TransformatorDecoratorBase::DIndexToMass(std::vector<double>& values) const {
    Inner("DIndexToMass").DIndexToMass(values);
}
void TransformatorDecoratorBase::DIndexToMass(const std::vector<double>& indices,
                                              std::vector<double>& masses) const {
    Inner("DIndexToMass").DIndexToMass(indices, masses);
}
double TransformatorDecoratorBase::DIndexToMass(double index) const {
    return Inner("DIndexToMass").DIndexToMass(index);
}
void TransformatorDecoratorBase::IndexToMass(int first, int last, std::vector<double>& masses) const {
    Inner("IndexToMass").IndexToMass(first, last, masses);
}
void TransformatorDecoratorBase::IndexToMass(const std::vector<int>& indices,
                                             std::vector<double>& masses) const {
    Inner("IndexToMass").IndexToMass(indices, masses);
}
double TransformatorDecoratorBase::IndexToMass(int index) const {
    return Inner("IndexToMass").IndexToMass(index);
}
// The index and raw conversions from here on involve no masses, so RawMassDecoratorBase inherits
// them as they are.
void TransformatorDecoratorBase::IndexToRaw(const std::vector<int>& indices,
                                            std::vector<double>& raws) const {
    Inner("IndexToRaw").IndexToRaw(indices, raws);
}
double TransformatorDecoratorBase::IndexToRaw(int index) const {
    return Inner("IndexToRaw").IndexToRaw(index);
}
void TransformatorDecoratorBase::DIndexToRaw(std::vector<double>& values) const {
    Inner("DIndexToRaw").DIndexToRaw(values);
}
void TransformatorDecoratorBase::DIndexToRaw(const std::vector<double>& indices,
                                             std::vector<double>& raws) const {
    Inner("DIndexToRaw").DIndexToRaw(indices, raws);
}
double TransformatorDecoratorBase::DIndexToRaw(double index) const {
    return Inner("DIndexToRaw").DIndexToRaw(index);
}
void TransformatorDecoratorBase::RawToIndex(const std::vector<double>& raws,
                                            std::vector<int>& indices) const {
    Inner("RawToIndex").RawToIndex(raws, indices);
}
int TransformatorDecoratorBase::RawToIndex(double raw) const { return Inner("RawToIndex").RawToIndex(raw); }
void TransformatorDecoratorBase::RawToDIndex(std::vector<double>& values) const {
    Inner("RawToDIndex").RawToDIndex(values);
}
void TransformatorDecoratorBase::RawToDIndex(const std::vector<double>& raws,
                                             std::vector<double>& indices) const {
    Inner("RawToDIndex").RawToDIndex(raws, indices);
}
double TransformatorDecoratorBase::RawToDIndex(double raw) const {
    return Inner("RawToDIndex").RawToDIndex(raw);
}

// Passes *this instead of the inner transformator, so virtual calls reach the wrapper's overrides.
// Forwarding to the inner method would give a width on the inner mass scale.
double TransformatorDecoratorBase::IndexWidthToMassWidth(double mass, double indexWidth) const {
    return IndexWindowToMassWidth(*this, mass, indexWidth);
}

double TransformatorDecoratorBase::MassWidthToIndexWidth(double mass, double massWidth) const {
    return MassWindowToIndexWidth(*this, mass, massWidth);
}

// ---------------------------------------------------------------------------------------------
// The decorator interface

int ChainDecoratorBase::GetDecoratedCalibMode() const {
    // Recursion goes one wrapper at a time. With A wrapping B wrapping C, where only C is no
    // decorator, A asks B, and B finds C and returns its GetCalibMode. If a deeper wrapper has no
    // inner transformator, the exception names that wrapper, not the one first called.
    const auto& inner = Inner("GetDecoratedCalibMode");
    if (const auto* decorator = dynamic_cast<const ICalibrationTransformatorDecorator*>(&inner)) {
        return decorator->GetDecoratedCalibMode();
    }
    // Also reached when the inner object is a wrapper without the decorator interface. The walk
    // ends there and its own GetCalibMode decides what is reported.
    return inner.GetCalibMode();
}

// Takes the same path as the getter, so both address the same object. Decorators in between are
// passed through by SetDecoratedCalibMode, and their SetCalibMode is not called.
void ChainDecoratorBase::SetDecoratedCalibMode(int mode) {
    auto& inner = Inner("SetDecoratedCalibMode");
    if (auto* decorator = dynamic_cast<ICalibrationTransformatorDecorator*>(&inner)) {
        decorator->SetDecoratedCalibMode(mode);
    } else {
        inner.SetCalibMode(mode);
    }
}

// ---------------------------------------------------------------------------------------------
// Masses through the wrapper's raw <-> mass relation

namespace {
// Lets the range functor produce doubles directly. Every 32-bit integer is exactly representable
// as a double, so no index is altered.
struct IndexAsDouble {
    double operator()(std::int32_t index) const noexcept { return static_cast<double>(index); }
};
}  // namespace

// MassToRaw is the wrapper's own override, while the inner object does the step from raw to index,
// including the conversion to integers. Calling the inner MassToIndex instead would bypass the
// wrapper's mass relation.
void RawMassDecoratorBase::MassToIndex(const std::vector<double>& masses, std::vector<int>& indices) const {
    std::vector<double> raws;
    MassToRaw(masses, raws);
    Inner("MassToIndex").RawToIndex(raws, indices);
}
// Rounds the fractional index: 41.4 becomes 41.9 and gives 41, while 41.5 becomes 42.0 and gives
// 42.
int RawMassDecoratorBase::MassToIndex(double mass) const { return RoundToIndex(MassToDIndex(mass)); }

// The one vector holds masses, then raw values, then fractional indices. The order cannot be
// swapped, since the inner step expects raw values.
void RawMassDecoratorBase::MassToDIndex(std::vector<double>& values) const {
    MassToRaw(values);
    Inner("MassToDIndex").RawToDIndex(values);
}
void RawMassDecoratorBase::MassToDIndex(const std::vector<double>& masses,
                                        std::vector<double>& indices) const {
    // The intermediate buffer keeps the caller's masses untouched and keeps raw values out of the
    // output vector.
    std::vector<double> raws;
    MassToRaw(masses, raws);
    Inner("MassToDIndex").RawToDIndex(raws, indices);
}
double RawMassDecoratorBase::MassToDIndex(double mass) const {
    return Inner("MassToDIndex").RawToDIndex(MassToRaw(mass));
}

// The inverse of MassToDIndex, with the steps reversed: the inner relation leads from index to raw
// first, then the wrapper's from raw to mass.
void RawMassDecoratorBase::DIndexToMass(std::vector<double>& values) const {
    Inner("DIndexToMass").DIndexToRaw(values);
    RawToMass(values);
}
void RawMassDecoratorBase::DIndexToMass(const std::vector<double>& indices,
                                        std::vector<double>& masses) const {
    std::vector<double> raws;
    Inner("DIndexToMass").DIndexToRaw(indices, raws);
    RawToMass(raws, masses);
}
double RawMassDecoratorBase::DIndexToMass(double index) const {
    return RawToMass(Inner("DIndexToMass").DIndexToRaw(index));
}

void RawMassDecoratorBase::IndexToMass(int first, int last, std::vector<double>& masses) const {
    // The output vector doubles as the work buffer, so no second array is allocated. After this
    // pass it holds indices, for example 3 as 3.0, and not yet masses.
    Functors::RangeTransformation(IndexAsDouble(), first, last, masses);
    // The fractional form is used because the indices are already stored as doubles and can be
    // converted in place.
    Inner("IndexToMass").DIndexToRaw(masses);
    RawToMass(masses);
}
// Integer indices cannot be converted in place into doubles, so the inner IndexToRaw fills a
// separate raw buffer first.
void RawMassDecoratorBase::IndexToMass(const std::vector<int>& indices, std::vector<double>& masses) const {
    std::vector<double> raws;
    Inner("IndexToMass").IndexToRaw(indices, raws);
    RawToMass(raws, masses);
}
// Because it delegates, a missing inner transformator is reported under the operation name
// DIndexToMass, not IndexToMass, unless a wrapper overrides that conversion.
double RawMassDecoratorBase::IndexToMass(int index) const { return DIndexToMass(static_cast<double>(index)); }

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
