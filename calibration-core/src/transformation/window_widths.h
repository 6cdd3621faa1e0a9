#pragma once
// Conversion of a window width between the index and the mass axis, through a transformator's own
// conversions. Every transformator and decorator answers IndexWidthToMassWidth and
// MassWidthToIndexWidth this way (the index bounds checker adds its own limits on top).

#include <cmath>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"

namespace qorv {
namespace calibration {

/// The mass width of an index window of `indexWidth` centred on the index of `mass`; a window
/// that starts strictly below index 0 is moved to start there.
inline double IndexWindowToMassWidth(const ICalibrationTransformator& t, double mass, double indexWidth) {
    const double centre = t.MassToDIndex(mass);
    double low = centre - indexWidth / 2;
    double high = centre + indexWidth / 2;
    if (low < 0) {
        high = high - low;
        low = 0;
    }
    return std::abs(t.DIndexToMass(high) - t.DIndexToMass(low));
}

/// The index width of a mass window of `massWidth` centred on `mass`; a window whose start is not
/// above the mass of index 0 is moved to start there.
inline double MassWindowToIndexWidth(const ICalibrationTransformator& t, double mass, double massWidth) {
    double low = mass - massWidth / 2;
    double high = mass + massWidth / 2;
    const double first = t.IndexToMass(0);
    if (first >= low) {
        low = first;
        high = first + massWidth;
    }
    return std::abs(t.MassToDIndex(high) - t.MassToDIndex(low));
}

}  // namespace calibration
}  // namespace qorv
