/*
 * Applies one linear function to raw values, so code under test gets a working transformator whose
 * masses can be worked out by hand. The two coefficients are set at construction, and no method
 * written here changes them, so conversions don't depend on the order of calls. The single-value
 * conversion holds the formula, and both vector forms go through it. Most other overrides end in
 * one shared helper that throws, so a test that strays into an operation without a model here
 * stops there instead of going on with an invented number.
 */
#pragma once
// A stand-in calibration transformator for tests of code that only holds, copies and passes
// transformators: mass = factor * raw + shift. RawToMass, GetFunctionalConstants (always empty)
// and Clone work; every other operation throws std::logic_error.

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"

namespace lumivane {
namespace test {

class StubTransformator : public qorv::calibration::ICalibrationTransformator {
public:
    // The defaults make the identity, so masses equal raw values. With factor 2 and shift 1, a raw
    // value of 3 becomes 7.
    explicit StubTransformator(double factor = 1.0, double shift = 0.0) : m_factor(factor), m_shift(shift) {}

    qorv::calibration::ICloneablePtr Clone() const override {
        // The implicit copy constructor carries both coefficients over, so the clone converts
        // alike and outlives the original without sharing state with it.
        return std::make_shared<StubTransformator>(*this);
    }

    double RawToMass(double raw) const override { return m_factor * raw + m_shift; }
    void RawToMass(const std::vector<double>& raws, std::vector<double>& masses) const override {
        // Earlier contents are dropped, so the result has one mass per raw value at the same
        // index. The two arguments must be different vectors, because clearing the output would
        // also empty the input; the in-place overload below serves that case.
        masses.clear();
        masses.reserve(raws.size());
        for (double raw : raws) masses.push_back(RawToMass(raw));
    }
    void RawToMass(std::vector<double>& values) const override {
        for (double& value : values) value = RawToMass(value);
    }
    qorv::calibration::ICalibrationConstantsFunctionalPtr GetFunctionalConstants() const override {
        // Returns an empty pointer instead of throwing, so code that merely asks for the constants
        // can go on. A caller must test the result before using it.
        return {};
    }

    // No return statement is needed here or in the overrides below, because the helper is declared
    // as never returning.
    int GetCalibrationStrategy() const override { Unsupported(); }
    double GetIndexOffset() const override { Unsupported(); }
    void SetFunctionalConstants(const qorv::calibration::ICalibrationConstantsFunctionalPtr&) override {
        // Setters throw as well: silently ignoring the value would let a test believe it had been
        // stored.
        Unsupported();
    }
    qorv::calibration::ICalibrationConstantsPhysicalPtr GetPhysicalConstants() const override {
        Unsupported();
    }
    void SetPhysicalConstants(const qorv::calibration::ICalibrationConstantsPhysicalPtr&) override {
        Unsupported();
    }
    qorv::calibration::IMeasurementModeInfoPtr GetMeasurementModeInfo() const override { Unsupported(); }
    void SetMeasurementModeInfo(const qorv::calibration::IMeasurementModeInfoPtr&) override { Unsupported(); }
    int GetCalibMode() const override { Unsupported(); }
    void SetCalibMode(const int&) override { Unsupported(); }
    bool IsEqual(qorv::calibration::ICalibrationTransformatorPtr) const override { Unsupported(); }
    void SetIndexOffset(double) override { Unsupported(); }
    void AssimilateIndexOffset() override { Unsupported(); }
    void AdjustPhysicalConstants(double, double) override { Unsupported(); }
    void MassToRaw(std::vector<double>&) const override { Unsupported(); }
    void MassToRaw(const std::vector<double>&, std::vector<double>&) const override { Unsupported(); }
    // The inverse is not derived from the formula; with a factor of 0 there would be none.
    double MassToRaw(double) const override { Unsupported(); }
    void MassToIndex(const std::vector<double>&, std::vector<int>&) const override { Unsupported(); }
    int MassToIndex(double) const override { Unsupported(); }
    void MassToDIndex(std::vector<double>&) const override { Unsupported(); }
    void MassToDIndex(const std::vector<double>&, std::vector<double>&) const override { Unsupported(); }
    double MassToDIndex(double) const override { Unsupported(); }
    void DIndexToMass(std::vector<double>&) const override { Unsupported(); }
    void DIndexToMass(const std::vector<double>&, std::vector<double>&) const override { Unsupported(); }
    double DIndexToMass(double) const override { Unsupported(); }
    void IndexToMass(int, int, std::vector<double>&) const override { Unsupported(); }
    void IndexToMass(const std::vector<int>&, std::vector<double>&) const override { Unsupported(); }
    double IndexToMass(int) const override { Unsupported(); }
    double IndexWidthToMassWidth(double, double) const override { Unsupported(); }
    double MassWidthToIndexWidth(double, double) const override { Unsupported(); }
    void IndexToRaw(const std::vector<int>&, std::vector<double>&) const override { Unsupported(); }
    double IndexToRaw(int) const override { Unsupported(); }
    void DIndexToRaw(std::vector<double>&) const override { Unsupported(); }
    void DIndexToRaw(const std::vector<double>&, std::vector<double>&) const override { Unsupported(); }
    double DIndexToRaw(double) const override { Unsupported(); }
    void RawToIndex(const std::vector<double>&, std::vector<int>&) const override { Unsupported(); }
    int RawToIndex(double) const override { Unsupported(); }
    void RawToDIndex(std::vector<double>&) const override { Unsupported(); }
    void RawToDIndex(const std::vector<double>&, std::vector<double>&) const override { Unsupported(); }
    double RawToDIndex(double) const override { Unsupported(); }
    std::pair<double, double> monotonicMassRange(double) const override { Unsupported(); }
    std::pair<double, double> usableMassRange(double, double) const override { Unsupported(); }
    // The text is the same for all coefficients, so it can't tell two stubs apart.
    std::string ToString() const override { return "StubTransformator"; }

private:
    // The attribute lets overrides with a result type consist of this call alone.
    [[noreturn]] static void Unsupported() {
        throw std::logic_error("not provided by the stub transformator");
    }

    double m_factor;
    double m_shift;
};

}  // namespace test
}  // namespace lumivane
