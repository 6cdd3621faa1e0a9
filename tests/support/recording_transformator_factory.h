/*
 * Lets a test see which transformators some code asked for, and with which numbers. Each recording
 * override hands its arguments to Record, which appends one entry to the shared list and returns a
 * new stub. The strategy the stub answers is fixed per override: 4 for Linear, 3 for Icr, 1 for
 * Tof, 6 for Psd and 7 for both Vorm forms. Entries stand in the order of the calls, and nothing
 * here removes them.
 */
#pragma once
// A transformator factory for tests of code that builds transformators: every number form of
// the factory records its call (operation name, the scalar arguments in order as doubles, the
// list arguments in order) and returns a StubTransformator that answers the strategy of the
// family asked for. Clones share the record, so a test can hand out a copy and read the calls.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fake_transformator_factory.h"
#include "tests/support/stub_transformator.h"

namespace lumivane {
namespace test {

/// A StubTransformator that tells its calibration strategy.
class StrategyStubTransformator : public StubTransformator {
public:
    explicit StrategyStubTransformator(int strategy) : m_strategy(strategy) {}
    // Copies the object with its own type, so the clone answers the same strategy.
    qorv::calibration::ICloneablePtr Clone() const override {
        return std::make_shared<StrategyStubTransformator>(*this);
    }
    int GetCalibrationStrategy() const override { return m_strategy; }

private:
    int m_strategy;
};

// Integers and flags are stored as doubles, which hold every 32-bit integer exactly, so tests can
// compare with ==. Lists are kept apart, so a scalar that follows a list in the signature moves
// up: in a Vorm call h is values[7], right after g.
struct RecordedTransformatorCall {
    std::string operation;
    std::vector<double> values;
    std::vector<std::vector<double>> lists;
};

class RecordingTransformatorFactory : public FakeTransformatorFactory {
public:
    // The copy takes over the m_calls pointer, not the entries, so calls made on either object
    // later show up in both.
    qorv::calibration::ICloneablePtr Clone() const override {
        return std::make_shared<RecordingTransformatorFactory>(*this);
    }

    // A live view, not a snapshot: it grows with later calls. Growth may move the entries, so a
    // reference to a single one must not be held across another create call.
    const std::vector<RecordedTransformatorCall>& Calls() const { return *m_calls; }

    // A call with 100.0 and 0.5 leaves the entry "Linear", {100.0, 0.5} and no lists.
    TransformatorPtr createTransformatorLinear(double first, double step) const override {
        return Record("Linear", {first, step}, {}, 4);
    }
    TransformatorPtr createTransformatorIcr(std::int32_t si, std::int32_t calmet, std::int32_t mode,
                                            bool tilt, double frLow, double swH, double ml3, double ml2,
                                            double ml1) const override {
        return Record("Icr",
                      {double(si), double(calmet), double(mode), tilt ? 1.0 : 0.0, frLow, swH, ml3, ml2, ml1},
                      {}, 3);
    }
    // This override would hide the base's other overloads of the same name; the using declaration
    // below keeps them callable on this class.
    TransformatorPtr createTransformatorTof(double delay, double dw, double c0, double c1,
                                            double c2) const override {
        return Record("Tof", {delay, dw, c0, c1, c2}, {}, 1);
    }
    TransformatorPtr createTransformatorPsd(double a, double b, double c, double d, double e, double f,
                                            double g, double h, double i, std::int32_t j, std::int32_t k,
                                            const Doubles& spc, const Doubles& ocp) const override {
        return Record("Psd", {a, b, c, d, e, f, g, h, i, double(j), double(k)}, {spc, ocp}, 6);
    }
    TransformatorPtr createTransformatorVorm(double a, double b, double c, double d, double e, double f,
                                             double g, const Doubles& list, double h, double i, double j,
                                             std::int32_t k, std::int32_t l) const override {
        return Record("Vorm", {a, b, c, d, e, f, g, h, i, j, double(k), double(l)}, {list}, 7);
    }
    // The flag comes last, as values[16], and hpc is lists[1]. The strategy is the same as for
    // Vorm, so the operation name is what tells the two apart.
    TransformatorPtr createTransformatorVormHpc(double a, double b, double c, double d, double e, double f,
                                                double g, const Doubles& list, double h, double i, double j,
                                                std::int32_t k, std::int32_t l, const Doubles& hpc, double c0,
                                                double c2, double low, double high, bool use) const override {
        return Record(
            "VormHpc",
            {a, b, c, d, e, f, g, h, i, j, double(k), double(l), c0, c2, low, high, use ? 1.0 : 0.0},
            {list, hpc}, 7);
    }
    using FakeTransformatorFactory::createTransformatorTof;

private:
    // Const like the overrides that call it; it can still append because the list lies behind a
    // pointer. There is no lock, so calls from several threads need ordering by the test.
    TransformatorPtr Record(std::string operation, std::vector<double> values,
                            std::vector<std::vector<double>> lists, int strategy) const {
        m_calls->push_back({std::move(operation), std::move(values), std::move(lists)});
        return std::make_shared<StrategyStubTransformator>(strategy);
    }

    // The initializer gives each newly constructed factory an empty list of its own; copying skips
    // it and shares the existing one.
    std::shared_ptr<std::vector<RecordedTransformatorCall>> m_calls =
        std::make_shared<std::vector<RecordedTransformatorCall>>();
};

}  // namespace test
}  // namespace lumivane
