#pragma once
// The shared part of every transformator that wraps another one (PSD, HPC, Vorm1, Vorm2 and the
// bounds checkers): the wrapped transformator, its deep copy, and the forwarding of every
// operation of ICalibrationTransformator to it. A wrapper overrides only what it changes.
//
// Three layers, each adding one thing:
//  - TransformatorDecoratorBase forwards every operation unchanged; the window widths go through
//    the wrapper's own conversions (window_widths.h), so a wrapper that changes masses gets its
//    widths right without overriding them. monotonicMassRange and usableMassRange keep the
//    interface's refusal: a range of the inner transformator is no range of a wrapper that maps
//    masses.
//  - ChainDecoratorBase adds ICalibrationTransformatorDecorator, through which the chain walkers
//    (decorator_chain.h) and the serialization reach the wrapped transformator.
//  - RawMassDecoratorBase keeps the inner index <-> raw relation and replaces the raw <-> mass one:
//    every conversion between masses and indices goes through the wrapper's MassToRaw and
//    RawToMass.
//
// IsEqual, ToString and Clone stay with each wrapper.

#include <memory>
#include <utility>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_serialization_transformators.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_decorator.h"

namespace qorv {
namespace calibration {
namespace Transformation {

class TransformatorDecoratorBase : public virtual ICalibrationTransformator {
public:
    int GetCalibrationStrategy() const override;
    double GetIndexOffset() const override;
    ICalibrationConstantsFunctionalPtr GetFunctionalConstants() const override;
    void SetFunctionalConstants(const ICalibrationConstantsFunctionalPtr& constants) override;
    ICalibrationConstantsPhysicalPtr GetPhysicalConstants() const override;
    void SetPhysicalConstants(const ICalibrationConstantsPhysicalPtr& constants) override;
    IMeasurementModeInfoPtr GetMeasurementModeInfo() const override;
    void SetMeasurementModeInfo(const IMeasurementModeInfoPtr& info) override;
    int GetCalibMode() const override;
    void SetCalibMode(const int& mode) override;
    void SetIndexOffset(double offset) override;
    void AssimilateIndexOffset() override;
    void AdjustPhysicalConstants(double first, double second) override;

    void MassToRaw(std::vector<double>& values) const override;
    void MassToRaw(const std::vector<double>& masses, std::vector<double>& raws) const override;
    double MassToRaw(double mass) const override;
    void RawToMass(std::vector<double>& values) const override;
    void RawToMass(const std::vector<double>& raws, std::vector<double>& masses) const override;
    double RawToMass(double raw) const override;
    void MassToIndex(const std::vector<double>& masses, std::vector<int>& indices) const override;
    int MassToIndex(double mass) const override;
    void MassToDIndex(std::vector<double>& values) const override;
    void MassToDIndex(const std::vector<double>& masses, std::vector<double>& indices) const override;
    double MassToDIndex(double mass) const override;
    void DIndexToMass(std::vector<double>& values) const override;
    void DIndexToMass(const std::vector<double>& indices, std::vector<double>& masses) const override;
    double DIndexToMass(double index) const override;
    void IndexToMass(int first, int last, std::vector<double>& masses) const override;
    void IndexToMass(const std::vector<int>& indices, std::vector<double>& masses) const override;
    double IndexToMass(int index) const override;
    /// The mass width of an index window centred on the index of `mass`, through this object's own
    /// conversions; a window starting below index 0 is moved to start there.
    double IndexWidthToMassWidth(double mass, double indexWidth) const override;
    /// The index width of a mass window centred on `mass`, through this object's own conversions;
    /// a window starting at or below the mass of index 0 is moved to start there.
    double MassWidthToIndexWidth(double mass, double massWidth) const override;
    void IndexToRaw(const std::vector<int>& indices, std::vector<double>& raws) const override;
    double IndexToRaw(int index) const override;
    void DIndexToRaw(std::vector<double>& values) const override;
    void DIndexToRaw(const std::vector<double>& indices, std::vector<double>& raws) const override;
    double DIndexToRaw(double index) const override;
    void RawToIndex(const std::vector<double>& raws, std::vector<int>& indices) const override;
    int RawToIndex(double raw) const override;
    void RawToDIndex(std::vector<double>& values) const override;
    void RawToDIndex(const std::vector<double>& raws, std::vector<double>& indices) const override;
    double RawToDIndex(double raw) const override;

protected:
    /// How a missing inner transformator (or its missing serialization interface) is reported:
    /// "<class>::<operation>: ..." or, for wrappers whose texts never named the operation,
    /// "<class>: ...".
    enum class ErrorNaming { kClassAndOperation, kClassOnly };

    /// Holds `decorated` as it is (callers hand in their own copy when they need one).
    TransformatorDecoratorBase(const char* className, ICalibrationTransformatorPtr decorated,
                               ErrorNaming naming = ErrorNaming::kClassAndOperation);
    /// Deep-copies the other wrapper's inner transformator (when it has one).
    TransformatorDecoratorBase(const TransformatorDecoratorBase& other);
    TransformatorDecoratorBase& operator=(const TransformatorDecoratorBase&) = delete;
    ~TransformatorDecoratorBase() override = default;

    /// The inner transformator; std::logic_error naming class (and operation) when none is set.
    const ICalibrationTransformator& Inner(const char* operation) const;
    ICalibrationTransformator& Inner(const char* operation);
    /// The inner transformator's serialization interface; std::invalid_argument without one.
    const ICalibrationSerializationTransformators& InnerSerialization(const char* operation) const;
    const char* ClassName() const noexcept { return m_className; }

    ICalibrationTransformatorPtr m_decorated;

private:
    [[noreturn]] void ThrowMissing(const char* operation) const;

    const char* m_className;
    ErrorNaming m_naming;
};

/// A forwarding wrapper that also offers the decorator interface.
class ChainDecoratorBase : public TransformatorDecoratorBase,
                           public virtual ICalibrationTransformatorDecorator {
public:
    /// The held inner transformator itself, not a copy.
    ICalibrationTransformatorPtr GetDecoratedTransformator() const override { return m_decorated; }
    /// Stores the pointer as it is, not a copy.
    void SetDecoratedTransformator(const ICalibrationTransformatorPtr& transformator) override {
        m_decorated = transformator;
    }
    /// The calibration mode at the end of the chain: the innermost transformator's.
    int GetDecoratedCalibMode() const override;
    void SetDecoratedCalibMode(int mode) override;

protected:
    using TransformatorDecoratorBase::TransformatorDecoratorBase;
    ChainDecoratorBase(const ChainDecoratorBase& other) = default;
    ~ChainDecoratorBase() override = default;
};

/// A forwarding wrapper that replaces the raw <-> mass relation of its inner transformator. The
/// wrapper defines the six MassToRaw and RawToMass forms; the mass <-> index conversions below
/// combine them with the inner raw <-> index ones (integer indices of a mass are its fractional
/// index rounded: plus 0.5, truncated).
class RawMassDecoratorBase : public TransformatorDecoratorBase {
public:
    using TransformatorDecoratorBase::MassToRaw;
    using TransformatorDecoratorBase::RawToMass;

    void MassToIndex(const std::vector<double>& masses, std::vector<int>& indices) const override;
    int MassToIndex(double mass) const override;
    void MassToDIndex(std::vector<double>& values) const override;
    void MassToDIndex(const std::vector<double>& masses, std::vector<double>& indices) const override;
    double MassToDIndex(double mass) const override;
    void DIndexToMass(std::vector<double>& values) const override;
    void DIndexToMass(const std::vector<double>& indices, std::vector<double>& masses) const override;
    double DIndexToMass(double index) const override;
    /// Three whole-array passes: the indices as fractional indices (the range checks of the range
    /// functor), their raw values, their masses.
    void IndexToMass(int first, int last, std::vector<double>& masses) const override;
    void IndexToMass(const std::vector<int>& indices, std::vector<double>& masses) const override;
    /// DIndexToMass of the index itself.
    double IndexToMass(int index) const override;

protected:
    using TransformatorDecoratorBase::TransformatorDecoratorBase;
    RawMassDecoratorBase(const RawMassDecoratorBase& other) = default;
    ~RawMassDecoratorBase() override = default;
};

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
