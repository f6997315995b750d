// The filters of the image buffer that the render side's texture functions
// use: a Gaussian blur along one axis, outline marking, an alpha ramp from a
// shape's edge and an alpha dilation by a kernel image.
#include "files/image_buffer.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/log.h"

// Returns an odd number of weights that add up to 1, or an empty vector when taps is below 1 or
// memory runs out; blurAlong treats empty as failure. Taps of 4 gives half 2 and thus 5 weights.
std::vector<double> GaussianKernel::build(int taps) {
  std::vector<double> kernel;
  if (taps < 1) return kernel;
  // An even count is widened by one: the kernel is symmetric about its centre.
  const int half = taps / 2;
  try {
    kernel.assign(size_t(half) * 2 + 1, 0.0);
  } catch (const std::bad_alloc&) {
    return {};
  }
  kernel[size_t(half)] = 1.0;
  for (int j = 1; j <= half; ++j) {
    // The outermost weight sits three standard deviations from the centre. With half 2, x is 1.5
    // and 3, giving about 0.325 and 0.011 beside the centre's 1; after the division by the sum,
    // 1.67, the centre is about 0.6. With half 0 the loop does not run, so nothing is divided by
    // zero.
    double x = 3.0 * j / half;
    double v = std::exp(-x * x / 2.0);
    kernel[size_t(half - j)] = v;
    kernel[size_t(half + j)] = v;
  }
  double sum = 0.0;
  for (double v : kernel) sum += v;
  for (double& v : kernel) v /= sum;
  return kernel;
}

// The caller must supply out already allocated with the same size and pixel format. It cannot be
// this image, since each result reads neighbours that would already be overwritten.
bool ImageBuffer::blurAlong(ImageBuffer& out, int taps, bool vertical) const {
  if (isRle() || out.isRle() || out.m_width != m_width || out.m_height != m_height ||
      out.m_bytesPerPixel != m_bytesPerPixel || &out == this) {
    return false;
  }
  std::vector<double> kernel = GaussianKernel::build(taps);
  if (kernel.empty()) return false;
  const int half = int(kernel.size() / 2);
  const int bpp = m_bytesPerPixel;
  const int last = (vertical ? m_height : m_width) - 1;
  for (int y = 0; y < m_height; ++y) {
    for (int x = 0; x < m_width; ++x) {
      uint8_t* target = out.pixelAt(x, y);
      for (int ch = 0; ch < bpp; ++ch) {
        double sum = 0.0;
        for (int k = -half; k <= half; ++k) {
          int at = (vertical ? y : x) + k;
          // Positions beyond the border repeat the border pixel, so the weights used still add up
          // to 1 and edges do not darken.
          if (at < 0) at = 0;
          if (at > last) at = last;
          const uint8_t* source = vertical ? pixelAt(x, at) : pixelAt(at, y);
          sum += kernel[size_t(half + k)] * source[ch];
        }
        target[ch] = sum >= 255.0 ? 255 : uint8_t(sum);
      }
    }
  }
  return true;
}

bool ImageBuffer::blurX(ImageBuffer& out, int taps) const { return blurAlong(out, taps, false); }

bool ImageBuffer::blurY(ImageBuffer& out, int taps) const { return blurAlong(out, taps, true); }

// Works on a one-byte mask: wherever the shape's alpha is 1 (inside) and a direct neighbour is an
// edge, the mask gets value. The other mask pixels stay as they were. Since the shape itself is
// not written, marks made in one pass cannot spread further within that pass.
bool ImageBuffer::markOutline(const ImageBuffer& shape, uint8_t value, uint8_t background,
                              int64_t* marked) {
  if (marked) *marked = 0;
  const int sa = shape.alphaOffset();
  if (isRle() || shape.isRle() || m_bytesPerPixel != 1 || sa < 0 ||
      shape.m_width != m_width || shape.m_height != m_height) {
    return false;
  }
  const int w = m_width;
  const int h = m_height;
  auto alpha = [&](int x, int y) { return shape.pixelAt(x, y)[sa]; };
  auto edge = [&](uint8_t a) { return a > 1 || a == background; };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (alpha(x, y) != 1) continue;
      // The image border counts as an edge, and testing it first also keeps the neighbour reads
      // within the image.
      bool across = x == 0 || x == w - 1 || edge(alpha(x - 1, y)) || edge(alpha(x + 1, y));
      bool down = y == 0 || y == h - 1 || edge(alpha(x, y - 1)) || edge(alpha(x, y + 1));
      if (!across && !down) continue;
      *pixelAt(x, y) = value;
      if (marked) ++*marked;
    }
  }
  return true;
}

namespace {

// The level of ramp step s, or a negative value once the ramp is over.
double rampLevel(int s, double a, double b, double c, double d) {
  if (s < a) return 0.0;
  // With a 0, b 3, c 2 and d 1, steps 0 to 2 give 0.25, 0.5 and 0.75, steps 3 and 4 give 1, step 5
  // gives 0.5, and step 6 ends the ramp with -1.
  double t = std::trunc(s - a);
  if (t < b) return (t + 1.0) / (b + 1.0);
  double t2 = std::trunc(t - b);
  if (t2 < c) return 1.0;
  double t3 = std::trunc(t2 - c);
  if (t3 < d) return 1.0 - (t3 + 1.0) / (d + 1.0);
  return -1.0;
}

bool hasInside(const ImageBuffer& image) {
  const int bpp = image.bytesPerPixel();
  const int a = bpp == 4 ? 3 : 0;
  const int64_t count = int64_t(image.width()) * image.height();
  const uint8_t* p = image.pixels();
  for (int64_t i = 0; i < count; ++i) {
    if (p[i * bpp + a] == 1) return true;
  }
  return false;
}

}  // namespace

// Peels the shape from its edge inwards, one ring of pixels a step, giving each ring the alpha of
// its ramp level. The marks go into a separate mask and are copied back to out after the step,
// which makes this ring the edge that the next step starts from.
bool ImageBuffer::alphaRamp(float offset, float rise, float hold, float fall,
                            ImageBuffer& out) const {
  if (alphaOffset() < 0 || isRle() || &out == this) return false;
  if (!out.copyFrom(*this)) return false;
  out.thresholdAlpha();
  ImageBuffer mask;
  if (!out.extractAlpha(mask)) return false;
  uint8_t background = 0;
  // A step changes only inside pixels (value 1), and which ones it finds
  // depends on the shape and the background alone: once none is left, or a
  // step found none and the background stays, the remaining steps change
  // nothing.
  for (int s = 0; hasInside(out); ++s) {
    double level = rampLevel(s, offset, rise, hold, fall);
    if (!(level >= 0.0)) break;
    // The level is squared before scaling, so half level gives 63 rather than 127.
    double value = level * level * 255.0;
    uint8_t v = value >= 255.0 ? 255 : uint8_t(value);
    int64_t marked = 0;
    mask.markOutline(out, v, background, &marked);
    out.copyAlphaFrom(mask);
    const uint8_t used = background;
    // While the level is 0, marked pixels turn into background 0 and the shape simply shrinks.
    // From the first step after a non-zero level, 0 no longer counts as an edge; the rings already
    // marked with values above 1 do.
    if (level * level != 0.0) background = 5;
    if (marked == 0 && background == used) break;
  }
  out.replaceAlphaValue(hold + fall == 0.0f ? 255 : 0);
  return true;
}

bool ImageBuffer::dilateAlpha(const ImageBuffer& kernel, ImageBuffer& out) const {
  const int a = alphaOffset();
  if (a < 0 || isRle() || kernel.isRle() || kernel.m_bytesPerPixel == 0 || &out == this ||
      &out == &kernel) {
    return false;
  }
  const int kw = kernel.m_width;
  const int kh = kernel.m_height;
  // Leaves room for growth on all sides: a 10 x 10 image with a 5 x 5 kernel gives 15 x 15, with
  // the source pasted at 2, 2.
  if (!out.allocate(m_width + kw, m_height + kh, m_bytesPerPixel, 0)) return false;
  out.m_flags |= kFlagAlpha;
  if (!pasteInto(out, kw / 2, kh / 2, false)) return false;
  out.binarizeAlpha();
  // An empty source has no pixel to clamp to; the lookups below would use index -1.
  if (m_width == 0 || m_height == 0) return true;
  for (int i = 0; i < out.m_height; ++i) {
    for (int j = 0; j < out.m_width; ++j) {
      uint8_t& target = out.pixelAt(j, i)[a];
      // Pixels of the shape itself keep their alpha; only empty ones are grown into.
      if (target != 0) continue;
      uint8_t d = 0;
      for (int k = 0; k < kh; ++k) {
        // One kh / 2 undoes the paste offset, the other centres the kernel. With kh 5, output row
        // 2 and kernel row 2 read source row 0. Rows outside the source are clamped to its nearest
        // row.
        int sy = std::min(std::max(i + k - 2 * (kh / 2), 0), m_height - 1);
        for (int n = 0; n < kw; ++n) {
          int sx = std::min(std::max(j + n - 2 * (kw / 2), 0), m_width - 1);
          uint8_t weight = kernel.pixelAt(n, k)[0];
          if (pixelAt(sx, sy)[a] > d && weight != 0) d = weight;
        }
      }
      target = d;
    }
  }
  return true;
}
