#pragma once
// The calibration transformator of one spectrum: conversion between mass (m/z), raw value (time or
// frequency), integer index and fractional index ("DIndex").
//
// Every family implements this one interface; readers of analyses and the persistence layer hold
// transformators only through it. The operations are declared in their slot order. All are pure
// except monotonicMassRange and usableMassRange, whose defaults throw std::runtime_error for the
// families that offer no such range. The defaults are defined here, in the header, so that code
// which only holds and passes transformators (the data-access core and its tests) needs nothing
// of the calibration library to link.
//
// Conventions: every conversion is const and may run on several threads at once. The three
// forms of a conversion come in the order in place, source to destination, scalar (range,
// source to destination, scalar for IndexToMass). Getters of constants and keys return clones;
// an empty pointer means absent.

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical.h"
#include "calibration-core/src/include/calibration-core/interfaces/icloneable.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/imeasurement_mode_info.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {

class ICalibrationTransformator;
using ICalibrationTransformatorPtr = std::shared_ptr<ICalibrationTransformator>;
using ICalibrationTransformatorConstPtr = std::shared_ptr<const ICalibrationTransformator>;

class ICalibrationTransformator : public virtual ICloneable,
                                  public std::enable_shared_from_this<ICalibrationTransformator> {
public:
    /// The CalibrationStrategy number of the family.
    virtual int GetCalibrationStrategy() const = 0;
    virtual double GetIndexOffset() const = 0;
    /// A clone of the functional constants, or an empty pointer when none are held.
    virtual ICalibrationConstantsFunctionalPtr GetFunctionalConstants() const = 0;
    /// Stores a clone and recomputes the derived values; an empty pointer is ignored.
    virtual void SetFunctionalConstants(const ICalibrationConstantsFunctionalPtr& constants) = 0;
    virtual ICalibrationConstantsPhysicalPtr GetPhysicalConstants() const = 0;
    virtual void SetPhysicalConstants(const ICalibrationConstantsPhysicalPtr& constants) = 0;
    virtual IMeasurementModeInfoPtr GetMeasurementModeInfo() const = 0;
    /// Stores a clone of the key; an empty pointer removes it.
    virtual void SetMeasurementModeInfo(const IMeasurementModeInfoPtr& info) = 0;
    virtual int GetCalibMode() const = 0;
    virtual void SetCalibMode(const int& mode) = 0;
    /// Same concrete class and equal constants.
    virtual bool IsEqual(ICalibrationTransformatorPtr other) const = 0;
    virtual void SetIndexOffset(double offset) = 0;
    /// Moves the index offset into the constants; index conversions give the same results.
    virtual void AssimilateIndexOffset() = 0;
    virtual void AdjustPhysicalConstants(double first, double second) = 0;

    virtual void MassToRaw(std::vector<double>& values) const = 0;
    virtual void MassToRaw(const std::vector<double>& masses, std::vector<double>& raws) const = 0;
    virtual double MassToRaw(double mass) const = 0;

    virtual void RawToMass(std::vector<double>& values) const = 0;
    /// One mass per raw value, in the same order; a value that cannot be converted throws.
    virtual void RawToMass(const std::vector<double>& raws, std::vector<double>& masses) const = 0;
    virtual double RawToMass(double raw) const = 0;

    virtual void MassToIndex(const std::vector<double>& masses, std::vector<int>& indices) const = 0;
    virtual int MassToIndex(double mass) const = 0;

    virtual void MassToDIndex(std::vector<double>& values) const = 0;
    virtual void MassToDIndex(const std::vector<double>& masses, std::vector<double>& indices) const = 0;
    virtual double MassToDIndex(double mass) const = 0;

    virtual void DIndexToMass(std::vector<double>& values) const = 0;
    virtual void DIndexToMass(const std::vector<double>& indices, std::vector<double>& masses) const = 0;
    virtual double DIndexToMass(double index) const = 0;

    /// The masses of the indices first to last (inclusive).
    virtual void IndexToMass(int first, int last, std::vector<double>& masses) const = 0;
    virtual void IndexToMass(const std::vector<int>& indices, std::vector<double>& masses) const = 0;
    virtual double IndexToMass(int index) const = 0;

    virtual double IndexWidthToMassWidth(double mass, double indexWidth) const = 0;
    virtual double MassWidthToIndexWidth(double mass, double massWidth) const = 0;

    virtual void IndexToRaw(const std::vector<int>& indices, std::vector<double>& raws) const = 0;
    virtual double IndexToRaw(int index) const = 0;

    virtual void DIndexToRaw(std::vector<double>& values) const = 0;
    virtual void DIndexToRaw(const std::vector<double>& indices, std::vector<double>& raws) const = 0;
    virtual double DIndexToRaw(double index) const = 0;

    virtual void RawToIndex(const std::vector<double>& raws, std::vector<int>& indices) const = 0;
    virtual int RawToIndex(double raw) const = 0;

    virtual void RawToDIndex(std::vector<double>& values) const = 0;
    virtual void RawToDIndex(const std::vector<double>& raws, std::vector<double>& indices) const = 0;
    virtual double RawToDIndex(double raw) const = 0;

    /// The (low, high) mass interval around `mass` over which mass and raw value are strictly
    /// monotonic. The default raises std::runtime_error: the family offers no such range.
    virtual std::pair<double, double> monotonicMassRange(double mass) const;
    /// The (low, high) mass interval around `massInside` whose round-trip error stays within
    /// `acceptableError`. The default raises std::runtime_error: the family offers no such range.
    virtual std::pair<double, double> usableMassRange(double massInside, double acceptableError) const;
    /// A multi-line text for logs and diagnostics.
    virtual std::string ToString() const = 0;

    ~ICalibrationTransformator() override = default;

protected:
    ICalibrationTransformator() = default;
    ICalibrationTransformator(const ICalibrationTransformator&) = default;
    ICalibrationTransformator& operator=(const ICalibrationTransformator&) = default;
};

inline std::pair<double, double> ICalibrationTransformator::monotonicMassRange(double) const {
    QORV_THROW_WITH_TRACE(
        std::runtime_error("monotonicMassRange() not yet implemented for this particular transformator."));
}

inline std::pair<double, double> ICalibrationTransformator::usableMassRange(double, double) const {
    QORV_THROW_WITH_TRACE(
        std::runtime_error("usableMassRange() not yet implemented for this particular transformator."));
}

}  // namespace calibration
}  // namespace qorv
