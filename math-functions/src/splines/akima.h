#pragma once
// Piecewise cubic Hermite interpolation from knots, values and the slopes at the knots (the
// evaluation step of Akima interpolation, whose slopes are computed elsewhere).
//
// On [x[i], x[i+1]], with h = x[i+1] - x[i], t = X - x[i] and s = (v[i+1] - v[i]) / h:
//   y = v[i] + m[i] t + c2 t^2 + c3 t^3,  c2 = (3s - 2m[i] - m[i+1]) / h,  c3 = (m[i] + m[i+1] - 2s) / h^2.
// With three knots or more, inputs outside the knots take the nearer end value (slope 0). Two
// knots give the straight line through the first knot with the first slope; one knot its value.
//
// Mode 0 is the plain interpolation; mode > 0 keeps y from undershooting the smaller value of
// its interval and mode < 0 from overshooting the larger (a clamped y has slope 0).

#include <cstddef>
#include <vector>

namespace qorv {
namespace math {

class CAkima {
public:
    /// The value y and slope dy at x. Raises std::invalid_argument when the values, or (with
    /// two knots or more) the slopes, are not one per knot.
    void CalcInterpolation(double x, double& y, double& dy, const std::vector<double>& knots,
                           const std::vector<double>& values, const std::vector<double>& slopes,
                           int mode) const;

    /// The point form at every input; y and dy are resized to the input. The inputs are walked
    /// with a moving interval, so sorted inputs cost one or two knot tests each.
    void CalcInterpolation(const std::vector<double>& x, std::vector<double>& y, std::vector<double>& dy,
                           const std::vector<double>& knots, const std::vector<double>& values,
                           const std::vector<double>& slopes, int mode) const;

    /// The same values without the slopes (no slope vector to fill).
    void CalcInterpolation(const std::vector<double>& x, std::vector<double>& y,
                           const std::vector<double>& knots, const std::vector<double>& values,
                           const std::vector<double>& slopes, int mode) const;

private:
    static void CheckSizes(const std::vector<double>& knots, const std::vector<double>& values,
                           const std::vector<double>& slopes);
};

}  // namespace math
}  // namespace qorv
