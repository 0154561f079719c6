#pragma once
// A polynomial in time fitted by least squares to points at given times, as weights: the
// fitted polynomial's value or derivative at time 0 is the sum of weight j times the
// position of point j, and its standard deviation is noise_gain times that of the
// positions (each point weighs the same). The local velocities differentiate the
// positions about a point so; the paths followed beyond a trajectory's ends predict the
// next position so.
#include <span>
#include <vector>

namespace trajid {

// The highest degree fitted.
inline constexpr int kMostPolynomialDegree = 4;

struct PolynomialWeights {
  bool valid = false;
  double noise_gain = 0.0;
  std::vector<double> weights;  // one per time
};

// The weights that give the derivative of order `derivative` (0 to 2) at time 0 of the
// polynomial of the given degree (0 to kMostPolynomialDegree) fitted to points at the
// times taus. Times are taken in units of `scale` (about the largest |tau|), which keeps the
// sums of their powers of one size. Not valid with fewer points than coefficients, a
// derivative above the degree, a singular fit or a gain that is not finite.
void polynomial_weights(std::span<const double> taus, double scale, int degree, int derivative, PolynomialWeights& out);

}  // namespace trajid
