// The image steps of a texture-function list: atlas crop, mono alpha, alpha
// dilation, clamp frame, border ramp and the two blur passes.
#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "files/image_buffer.h"
#include "render/texture_function_list.h"

namespace {

TextureFunctionImageSource* g_imageSource = nullptr;

// Filters whose cost passes this many pixel-tap steps are refused: content
// can name a huge mask or radius, and loading must not stall on it.
constexpr uint64_t kFilterWorkMax = uint64_t(1) << 32;

uint64_t pixelsOf(int64_t w, int64_t h) { return w > 0 && h > 0 ? uint64_t(w) * uint64_t(h) : 0; }

}  // namespace

void TextureFunctionList::setImageSource(TextureFunctionImageSource* source) {
  g_imageSource = source;
}

TextureFunctionImageSource* TextureFunctionList::imageSource() { return g_imageSource; }

bool TextureFunctionList::applyAtlas(const ImageBuffer& in, ImageBuffer& out) const {
  const int w = in.width();
  const int h = in.height();
  // The fractions are in [0, 1] and ordered, so the corners stay inside.
  const int x0 = int(std::trunc(double(w) * m_atlas[0]));
  const int y0 = int(std::trunc(double(h) * m_atlas[1]));
  const int x1 = int(std::trunc(double(w) * m_atlas[2]));
  const int y1 = int(std::trunc(double(h) * m_atlas[3]));
  if (x1 <= x0 || y1 <= y0) return false;
  const bool rotate = (m_atlasFlags & kAtlasRotate) != 0;
  const int outW = rotate ? y1 - y0 : x1 - x0;
  const int outH = rotate ? x1 - x0 : y1 - y0;
  if (!out.allocate(outW, outH, in.bytesPerPixel())) return false;
  return in.copyRect(out, x0, y0, rotate);
}

bool TextureFunctionList::applyDilation(const ImageBuffer& in, ImageBuffer& out) const {
  const ImageBuffer* mask = g_imageSource ? g_imageSource->dilationMask(m_maskName) : nullptr;
  if (!mask || mask->bytesPerPixel() == 0 || mask->isRle()) {
    logError("Required dilation mask image %s", m_maskName.c_str());
    return out.copyFrom(in);
  }
  if (in.bytesPerPixel() == 3) {
    // Without alpha there is nothing to grow: only the padding applies.
    const int mw = mask->width();
    const int mh = mask->height();
    if (!out.allocate(in.width() + mw, in.height() + mh, 3)) return false;
    std::fill(out.pixels(), out.pixels() + out.size(), uint8_t(0));
    return in.pasteInto(out, mw / 2, mh / 2, false);
  }
  const uint64_t window = pixelsOf(mask->width(), mask->height());
  const uint64_t area = pixelsOf(int64_t(in.width()) + mask->width(),
                                 int64_t(in.height()) + mask->height());
  if (window != 0 && area > kFilterWorkMax / window) return false;
  return in.dilateAlpha(*mask, out);
}

bool TextureFunctionList::applyBlur(const ImageBuffer& in, ImageBuffer& out,
                                    const Blur& blur) const {
  if (blur.radius < 2) return out.copyFrom(in);
  const uint64_t taps = uint64_t(blur.radius / 2) * 2 + 1;
  if (pixelsOf(in.width(), in.height()) * uint64_t(in.bytesPerPixel()) > kFilterWorkMax / taps) {
    return false;
  }
  if (in.isRle() || !out.allocate(in.width(), in.height(), in.bytesPerPixel())) return false;
  // A kernel of `radius` taps has 2 * (radius / 2) + 1 weights.
  return blur.isX ? in.blurX(out, blur.radius) : in.blurY(out, blur.radius);
}

const ImageBuffer* TextureFunctionList::apply(const ImageBuffer& source,
                                              ImageBuffer& destination) const {
  if (!(m_flags & kAny)) return &source;
  const ImageBuffer* input = &source;
  ImageBuffer scratch;
  // Runs one step from the current input into the destination; a step that
  // would read what it writes reads a copy.
  auto step = [&](uint32_t flag, const char* failure, auto&& run) {
    if (!(m_flags & flag)) return true;
    if (input == &destination) {
      if (!scratch.copyFrom(destination)) return logError("%s", failure);
      input = &scratch;
    }
    if (!run(*input, destination)) return logError("%s", failure);
    input = &destination;
    return true;
  };
  bool ok =
      step(kAtlas, "Can't apply map2atlas texture function: cast failed",
           [&](const ImageBuffer& in, ImageBuffer& out) { return applyAtlas(in, out); }) &&
      step(kMono, "Can't apply mono_alpha texture function: cast failed",
           [](const ImageBuffer& in, ImageBuffer& out) { return in.extractAlpha(out); }) &&
      step(kAlphaDilation, "Can't apply alphaDilation texture function: cast failed",
           [&](const ImageBuffer& in, ImageBuffer& out) { return applyDilation(in, out); }) &&
      step(kClamp, "Can't apply clamp_alpha texture function: cast failed",
           [](const ImageBuffer& in, ImageBuffer& out) { return in.addBorder(out); }) &&
      step(kBorder, "Can't apply border texture function: cast failed",
           [&](const ImageBuffer& in, ImageBuffer& out) {
             return in.alphaRamp(m_border[0], m_border[1], m_border[2], m_border[3], out);
           }) &&
      step(kBlurX, "Can't apply blurX texture function: cast failed",
           [&](const ImageBuffer& in, ImageBuffer& out) { return applyBlur(in, out, m_blurX); }) &&
      step(kBlurY, "Can't apply blurY texture function: cast failed",
           [&](const ImageBuffer& in, ImageBuffer& out) { return applyBlur(in, out, m_blurY); });
  return ok ? &destination : nullptr;
}
