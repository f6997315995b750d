// The filter constants of the full-screen passes: the Gaussian kernel of the
// separable blur and the Poisson disc of the depth-of-field pass.
#include <cmath>

#include "render/proc_hdr.h"

namespace {

constexpr int kMaxTaps = 63;

// The 12-point Poisson disc; the passes use its first seven points.
const float kPoissonDisc[12][2] = {
    {-0.326212f, -0.40581f},  {-0.840144f, -0.07358f}, {-0.695914f, 0.457137f},
    {-0.203345f, 0.6207137f}, {0.96234f, -0.194983f},  {0.473434f, -0.480026f},
    {0.519456f, 0.767022f},   {0.185461f, -0.893124f}, {0.507431f, 0.064425f},
    {0.89642f, 0.412458f},    {-0.32194f, -0.932615f}, {-0.791559f, -0.59771f},
};

}  // namespace

bool gaussianKernel(int taps, float width, float height, float offsetX, float offsetY,
                    float deviation, FilterTap* out) {
  // A deviation of 0 would divide by zero and one below it has no meaning.
  if (!(deviation > 0.0f) || taps <= 0 || taps % 2 == 0 || taps > kMaxTaps || !out) return false;
  if (!(width > 0.0f) || !(height > 0.0f)) return false;
  const double variance = double(deviation) * double(deviation);
  const double norm = 1.0 / std::sqrt(2.0 * M_PI * variance);
  const auto g = [&](double x, double y) {
    return std::exp(-(x * x + y * y) / (2.0 * variance)) * norm;
  };
  const float hx = offsetX / width;
  const float hy = offsetY / height;
  const double dx = hx > 0.0f ? 1.0 : 0.0;
  const double dy = hy > 0.0f ? 1.0 : 0.0;

  double weights[kMaxTaps];
  out[0] = FilterTap{0.0f, 0.0f, 0.0f};
  weights[0] = 2.0 * g(0.0, 0.0);
  int i = 1;
  for (int k = 1; k < taps; k += 2) {
    out[i] = FilterTap{float(k) * hx, float(k) * hy, 0.0f};
    weights[i++] = 2.0 * g(k * dx, k * dy);
    out[i] = FilterTap{-float(k) * hx, -float(k) * hy, 0.0f};
    weights[i++] = 2.0 * g(-k * dx, -k * dy);
  }
  double sum = 0.0;
  for (int t = 0; t < taps; ++t) sum += weights[t];
  for (int t = 0; t < taps; ++t) out[t].z = float(weights[t] / sum);
  return true;
}

bool poissonDofTaps(float width, float height, float texelX, float texelY,
                    FilterTap out[kPoissonDofTaps]) {
  if (!(width > 0.0f) || !(height > 0.0f)) return false;
  for (int i = 0; i < kPoissonDofTaps; ++i) {
    out[i] = FilterTap{kPoissonDisc[i][0] * (texelX / width), kPoissonDisc[i][1] * (texelY / height),
                       0.0f};
  }
  return true;
}
