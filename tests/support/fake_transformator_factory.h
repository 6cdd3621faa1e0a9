/*
 * Gives tests an object that can be held, cloned and passed on wherever an
 * ICalibrationTransformatorFactory is wanted, while a call that tries to build with it ends in an
 * exception. The create methods leave their parameters unnamed because they ignore them and go
 * straight to one shared function that throws. The class has no data members, so clones are
 * interchangeable and calls may come in any order.
 */
#pragma once
// A stand-in transformator factory for tests of code that only stores and hands
// out the factory: Clone works, every building operation throws
// std::logic_error.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_factory.h"

namespace lumivane {
namespace test {

// The aliases shorten signatures that must match the interface exactly: with override on each
// method, a signature that drifts from the base stops compiling instead of quietly becoming a new
// overload.
class FakeTransformatorFactory : public qorv::calibration::ICalibrationTransformatorFactory {
public:
    using FunctionalPtr = qorv::calibration::ICalibrationConstantsFunctionalPtr;
    using PhysicalPtr = qorv::calibration::ICalibrationConstantsPhysicalPtr;
    using TransformatorPtr = qorv::calibration::ICalibrationTransformatorPtr;
    using Polynomial = qorv::nrxlegacy::CCalibPolynomial;
    using Doubles = std::vector<double>;

    // Names its own type in the copy, so a class derived from this one would be cut down to the
    // plain fake unless it overrides Clone again.
    qorv::calibration::ICloneablePtr Clone() const override {
        return std::make_shared<FakeTransformatorFactory>(*this);
    }

    TransformatorPtr createDecoratedTransformator(
        FunctionalPtr, PhysicalPtr, qorv::calibration::ICalibrationPolynomialPtr) const override {
        // No return statement follows because Unsupported is marked noreturn; without that mark
        // compilers may warn about a missing return value here and in the methods below.
        Unsupported();
    }
    TransformatorPtr createTransformator(FunctionalPtr, PhysicalPtr) const override { Unsupported(); }
    TransformatorPtr createTransformatorTrap(double, double) const override { Unsupported(); }
    TransformatorPtr createTransformatorLinear(double, double) const override { Unsupported(); }
    TransformatorPtr createTransformatorIcr(std::int32_t, std::int32_t, std::int32_t, bool, double, double,
                                            double, double, double) const override {
        Unsupported();
    }
    TransformatorPtr createTransformatorTof(FunctionalPtr, PhysicalPtr) const override { Unsupported(); }
    TransformatorPtr createTransformatorTof(double, double, double, double, double) const override {
        Unsupported();
    }
    TransformatorPtr createTransformatorTof2(FunctionalPtr, PhysicalPtr) const override { Unsupported(); }
    TransformatorPtr createTransformatorPsd(double, double, double, double, double, double, double, double,
                                            double, std::int32_t, std::int32_t, const Doubles&,
                                            const Doubles&) const override {
        Unsupported();
    }
    TransformatorPtr createTransformatorVorm(double, double, double, double, double, double, double,
                                             const Doubles&, double, double, double, std::int32_t,
                                             std::int32_t) const override {
        Unsupported();
    }
    TransformatorPtr createTransformatorVorm2(double, double, double, double, double,
                                              const std::vector<Polynomial>&, const Polynomial&,
                                              const Doubles&, std::int32_t, double, double, std::int32_t,
                                              std::int32_t) const override {
        Unsupported();
    }
    TransformatorPtr createTransformatorVormHpc(double, double, double, double, double, double, double,
                                                const Doubles&, double, double, double, std::int32_t,
                                                std::int32_t, const Doubles&, double, double, double, double,
                                                bool) const override {
        Unsupported();
    }

private:
    // A std::logic_error from here means the tested code tried to build a transformator. The
    // function must leave by exception, since returning from a noreturn function is undefined
    // behaviour.
    [[noreturn]] static void Unsupported() {
        throw std::logic_error("FakeTransformatorFactory: the fake builds no transformators.");
    }
};

}  // namespace test
}  // namespace lumivane
