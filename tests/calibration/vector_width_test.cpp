// The batch loops in every vector width the processor offers give the bits of the SSE2 loops, over
// the values a conversion meets: ordinary masses and indices, zeros of both signs, infinities, NaN
// and the masses whose root is complex (where the checked call throws).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/transformation/calibration_transformator_linear.h"
#include "calibration-core/src/transformation/calibration_transformator_ondrexa.h"
#include "calibration-core/src/transformation/calibration_transformator_tof.h"
#include "calibration-core/src/transformation/calibration_transformator_tof2.h"
#include "calibration-core/src/transformation/calibration_transformator_tof2_cubic.h"
#include "calibration-core/src/utilities/transformation_functors.h"

using namespace qorv::calibration;
using namespace qorv::calibration::Transformation;
using Functors::detail::VectorWidth;

namespace {

// Caps the vector width the batch loops may use for as long as the object lives. Because the
// destructor puts the old limit back, an assertion that leaves the test early cannot leave the cap
// in place for the tests that run after it.
class ScopedVectorWidth {
public:
    // The exchange sets the new limit and returns the old one in a single step, so m_previous
    // holds exactly the value that was replaced.
    explicit ScopedVectorWidth(VectorWidth width)
        : m_previous(Functors::detail::VectorWidthLimit().exchange(static_cast<int>(width))) {}
    ~ScopedVectorWidth() { Functors::detail::VectorWidthLimit().store(m_previous); }
    // A copy would store the same old limit a second time, possibly after another scope had set
    // its own.
    ScopedVectorWidth(const ScopedVectorWidth&) = delete;
    ScopedVectorWidth& operator=(const ScopedVectorWidth&) = delete;

private:
    int m_previous;
};

// Holds a factory rather than a finished transformator, so a family is built only when the loop
// reaches it, with its name already in the failure trace.
struct Family {
    const char* name;
    std::function<ICalibrationTransformatorPtr()> make;
};

// The linear constants are filled through setters, unlike the other kinds below, which take their
// values as arguments. This wrapper lets them be written as one expression too.
ICalibrationConstantsFunctionalPtr Linear(double c0, double c1) {
    auto constants = Constants::CreateCalibrationConstantsFunctionalLinear();
    constants->SetC0(c0);
    constants->SetC1(c1);
    return constants;
}

std::vector<Family> Families() {
    // Called anew inside each factory, so no two transformators share an axis object. The
    // factories capture this lambda by value, which keeps it usable after Families() has returned.
    const auto tofAxis = [] { return Constants::CreateCalibrationConstantsPhysicalTOF(100.0, 0.5); };
    const auto trapAxis = [] { return Constants::CreateCalibrationConstantsPhysicalOndrexa(10.0, 2.0); };
    using namespace Constants;
    return {
        {"Linear",
         [=] { return std::make_shared<CalibrationTransformatorLinear>(Linear(3.5, 0.25), tofAxis()); }},
        {"TOFLinear",
         [=] {
             return std::make_shared<CalibrationTransformatorTOFLinear>(
                 CreateCalibrationConstantsFunctionalTOF1(150.0, 4.0e7, 0.0), tofAxis());
         }},
        {"TOFQuadratic",
         [=] {
             // Same constants as TOFLinear apart from the last one, which is zero there and 1e-3
             // here.
             return std::make_shared<CalibrationTransformatorTOFQuadratic>(
                 CreateCalibrationConstantsFunctionalTOF1(150.0, 4.0e7, 1e-3), tofAxis());
         }},
        {"TOF2Linear",
         [=] {
             return std::make_shared<CalibrationTransformatorTOF2Linear>(
                 CreateCalibrationConstantsFunctionalTOF2(150.0, 4.0e7, 0.0, 0.0, 0.3), tofAxis());
         }},
        {"TOF2Quadratic",
         [=] {
             return std::make_shared<CalibrationTransformatorTOF2Quadratic>(
                 CreateCalibrationConstantsFunctionalTOF2(150.0, 4.0e7, 1e-3, 0.0, 0.3), tofAxis());
         }},
        {"TOF2Cubic",
         [=] {
             // The fourth constant is nonzero only for this family; the two other TOF2 families
             // pass 0.0 for it.
             return std::make_shared<CalibrationTransformatorTOF2Cubic>(
                 CreateCalibrationConstantsFunctionalTOF2(150.0, 4.0e7, 1e-3, 1e-7, 0.3), tofAxis());
         }},
        {"OndrexaLinear",
         [=] {
             return std::make_shared<CalibrationTransformatorOndrexaLinear>(
                 CreateCalibrationConstantsFunctionalOndrexa(10.0, 2.0, 0.0), trapAxis());
         }},
        {"OndrexaQuadratic",
         [=] {
             return std::make_shared<CalibrationTransformatorOndrexaQuadratic>(
                 CreateCalibrationConstantsFunctionalOndrexa(10.0, 2.0, 0.5), trapAxis());
         }},
        // Negative quadratic terms: complex roots on the inverse for part of the values.
        {"TOFQuadraticComplexRoots",
         [=] {
             // The last constant is -5.0 instead of the 1e-3 of TOFQuadratic, while the first two
             // stay the same.
             return std::make_shared<CalibrationTransformatorTOFQuadratic>(
                 CreateCalibrationConstantsFunctionalTOF1(150.0, 4.0e7, -5.0), tofAxis());
         }},
        {"OndrexaQuadraticComplexRoots",
         [=] {
             return std::make_shared<CalibrationTransformatorOndrexaQuadratic>(
                 CreateCalibrationConstantsFunctionalOndrexa(10.0, 2.0, -0.5), trapAxis());
         }},
    };
}

// Ordinary values over several decades with both signs, and the special values, spread over more
// than one unchecked block so that blocks with and without a failure both occur.
std::vector<double> Values() {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> values;
    for (int i = 0; i < 700; ++i) {
        // Starts at 0.37 - 2.0 = -1.63, turns positive from i = 56 on and ends near 6.9e8, so the
        // small values close to zero are densely covered.
        values.push_back(std::pow(1.031, i) * 0.37 - 2.0);
        // Purely negative counterpart, running from -1.3 to about -1.7e5.
        values.push_back(-std::pow(1.017, i) * 1.3);
    }
    for (const double special :
         {0.0, -0.0, inf, -inf, std::numeric_limits<double>::quiet_NaN(),
          std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max()}) {
        // One copy goes in a third of the way along, from index 466 on, and the other to the end,
        // so the special values meet both full vectors and the last elements of the batch.
        values.insert(values.begin() + static_cast<std::ptrdiff_t>(values.size() / 3), special);
        values.push_back(special);
    }
    // 1400 ordinary values and 14 special ones. 1414 leaves a remainder of 2 when divided by four
    // and 6 when divided by eight, so a loop that takes four or eight doubles at a time has
    // elements left over.
    return values;
}

// The outcome of one batch: its values as bits, or the text of the error it raised.
struct Outcome {
    // Compared as integers because NaN is unequal to itself as a double, while 0.0 and -0.0 count
    // as equal although their bits differ.
    std::vector<std::uint64_t> bits;
    std::string error;
    bool operator==(const Outcome& other) const { return bits == other.bits && error == other.error; }
};

// Runs one batch into a fresh vector and turns either result into something comparable. An
// exception not derived from std::exception would pass through.
template <class Value>
Outcome Capture(const std::function<void(std::vector<Value>&)>& batch) {
    Outcome outcome;
    std::vector<Value> result;
    try {
        batch(result);
    } catch (const std::exception& e) {
        outcome.error = e.what();
        // Leaves bits empty, so values written before the throw take no part in the comparison.
        return outcome;
    }
    for (const Value v : result) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof(v));
        outcome.bits.push_back(bits);
    }
    return outcome;
}

// Runs the conversions in a fixed order, so equal positions in two results mean the same call.
// Each of the six conversions gives two outcomes, first into a separate vector and then in place;
// batch 3, for example, is RawToMass in place.
std::vector<Outcome> EveryBatch(const ICalibrationTransformator& t, const std::vector<double>& values) {
    std::vector<Outcome> outcomes;
    const auto doubles = [&](auto convert) {
        outcomes.push_back(Capture<double>([&](std::vector<double>& out) { convert(values, out); }));
        outcomes.push_back(Capture<double>([&](std::vector<double>& out) {
            // The in-place form overwrites its input, so it works on a copy and the shared values
            // stay intact for the next batch.
            out = values;
            convert(out);
        }));
    };
    // The generic lambda forwards one or two arguments, which picks the in-place or the separate
    // overload of the same conversion.
    doubles([&](auto&&... a) { t.MassToRaw(a...); });
    doubles([&](auto&&... a) { t.RawToMass(a...); });
    doubles([&](auto&&... a) { t.MassToDIndex(a...); });
    doubles([&](auto&&... a) { t.DIndexToMass(a...); });
    doubles([&](auto&&... a) { t.DIndexToRaw(a...); });
    doubles([&](auto&&... a) { t.RawToDIndex(a...); });
    // Takes integers instead of an input vector, so there is only one form of it. The first
    // argument is negative, which brings indices below zero into the comparison.
    outcomes.push_back(Capture<double>([&](std::vector<double>& out) { t.IndexToMass(-600, 3000, out); }));
    return outcomes;
}

}  // namespace

TEST(VectorWidths, EveryOfferedWidthGivesTheSse2Bits) {
    const auto offered = Functors::detail::OfferedVectorWidth();
    if (offered == VectorWidth::kSse2) {
        GTEST_SKIP() << "the processor offers no wider vectors";
    }
    const auto values = Values();
    for (const auto& family : Families()) {
        SCOPED_TRACE(family.name);
        // Built before a limit is set and used again for each width, so the runs differ only in
        // the loops.
        const auto t = family.make();
        std::vector<Outcome> narrow;
        {
            // The inner braces end this limit before a wider one is set.
            const ScopedVectorWidth sse2(VectorWidth::kSse2);
            narrow = EveryBatch(*t, values);
        }
        for (const auto width : {VectorWidth::kAvx2, VectorWidth::kAvx512}) {
            // Relies on the enumerators growing with the width. A width beyond the offered one is
            // skipped.
            if (static_cast<int>(width) > static_cast<int>(offered)) {
                continue;
            }
            const ScopedVectorWidth scoped(width);
            const auto wide = EveryBatch(*t, values);
            // Must hold before the loop below indexes both vectors with the same i.
            ASSERT_EQ(wide.size(), narrow.size());
            for (std::size_t i = 0; i < wide.size(); ++i) {
                // Both error texts are printed: if they are equal, the bits differ; if only one is
                // empty, one width threw and the other did not.
                EXPECT_TRUE(wide[i] == narrow[i]) << "batch " << i << " in width " << static_cast<int>(width)
                                                  << ": " << wide[i].error << " / " << narrow[i].error;
            }
        }
    }
}

TEST(VectorWidths, TheChosenWidthIsTheOfferedOneCappedByTheLimit) {
    const auto offered = Functors::detail::OfferedVectorWidth();
    // Holds only while no limit is in force, so it depends on the other tests having restored
    // theirs.
    EXPECT_EQ(Functors::detail::ChosenVectorWidth(), offered);
    const ScopedVectorWidth sse2(VectorWidth::kSse2);
    EXPECT_EQ(Functors::detail::ChosenVectorWidth(), VectorWidth::kSse2);
}
