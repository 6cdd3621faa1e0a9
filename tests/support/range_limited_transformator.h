#pragma once
// A stand-in transformator whose round trip mass -> raw -> mass succeeds only for masses in
// [lowest, highest] (both may be infinite) and counts the scalar MassToRaw calls. Outside the
// interval it throws from MassToRaw (std::runtime_error) or, to show that any exception counts,
// from RawToMass (an int). Inside, both conversions are the identity.

#include <cstddef>
#include <stdexcept>

#include "tests/support/stub_transformator.h"

namespace lumivane {
namespace test {

class RangeLimitedTransformator : public StubTransformator {
public:
    enum class FailsIn { MassToRaw, RawToMass };

    RangeLimitedTransformator(double lowest, double highest, FailsIn site = FailsIn::MassToRaw)
        : m_lowest(lowest), m_highest(highest), m_site(site) {}

    using StubTransformator::MassToRaw;
    using StubTransformator::RawToMass;

    double MassToRaw(double mass) const override {
        ++m_probes;
        if (m_site == FailsIn::MassToRaw && !Inside(mass)) throw std::runtime_error("mass outside");
        return mass;
    }
    double RawToMass(double raw) const override {
        if (m_site == FailsIn::RawToMass && !Inside(raw)) throw 1;
        return raw;
    }

    /// The number of scalar MassToRaw calls so far.
    std::size_t Probes() const { return m_probes; }

private:
    bool Inside(double mass) const { return mass >= m_lowest && mass <= m_highest; }

    double m_lowest;
    double m_highest;
    FailsIn m_site;
    mutable std::size_t m_probes = 0;
};

}  // namespace test
}  // namespace lumivane
