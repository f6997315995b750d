// Where an item is hit: the mouse's test of a screen point, and the walk
// along one screen axis to the edge of the item's opaque area by which the
// input layer keeps a virtual pointer inside an item.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/matrix34.h"
#include "render/dx_texture_handler.h"
#include "ui/still_frame_item_module.h"
#include "ui/still_frame_script_data_item.h"

bool StillFrameScriptDataItem::hitTest(int32_t x, int32_t y) const {
  if (module && (module->stateFlags() & StillFrameItemModule::kStateNoHit)) return false;
  Matrix34 world;
  link.worldMatrix(0, world);
  if (module && !(flags & kDisableModule)) {
    Matrix34 moduleWorld;
    module->worldMatrix(moduleWorld);
    moduleWorld.transform(world);
  }
  // An item without extent covers no point.
  Matrix34 inverse;
  if (!inverse.setInverse(world)) return false;
  Vector3 p(float(x), float(y), 0.0f);
  inverse.transformPoint(p);
  if (flags & kAlphaTest) {
    return imageSlot.hitAlpha(p.x + 0.5f, p.y + 0.5f, (flags & kExtendHit) != 0);
  }
  return std::fabs(p.x) < 0.5f && std::fabs(p.y) < 0.5f;
}

bool StillFrameScriptDataItem::edgeSearch(int axis, int step, float start,
                                          float& coordinate) const {
  const DXTextureHandler* texture = imageSlot.source.texture.currentHandler();
  if (!texture || texture->width <= 0 || texture->height <= 0) return false;
  if ((axis != 0 && axis != 1) || (step != 1 && step != -1)) return false;
  if (!std::isfinite(start) || !std::isfinite(coordinate)) return false;
  Matrix34 world;
  link.worldMatrix(0, world);
  Matrix34 inverse;
  if (!inverse.setInverse(world)) return false;

  // The walk follows the screen axis also on a turned item: the image
  // position of one unit along the axis gives the direction, scaled so that
  // a step crosses at most one texel on either axis of the image.
  Vector3 from = axis == 0 ? Vector3(start, coordinate, 0.0f) : Vector3(coordinate, start, 0.0f);
  Vector3 ahead = from;
  (axis == 0 ? ahead.x : ahead.y) += 1.0f;
  inverse.transformPoint(from);
  inverse.transformPoint(ahead);
  const double width = double(texture->width);
  const double height = double(texture->height);
  double du = double(ahead.x) - double(from.x);
  double dv = double(ahead.y) - double(from.y);
  const double texels = std::fmax(std::fabs(du) * width, std::fabs(dv) * height);
  if (!(texels > 0.0) || !std::isfinite(texels)) return false;
  du = du / texels * double(step);
  dv = dv / texels * double(step);

  auto clampUnit = [](double value) { return value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value); };
  double u0 = clampUnit(double(from.x) + 0.5);
  double v0 = clampUnit(double(from.y) + 0.5);
  // The walk samples texel centres: a start on a texel's border would put
  // every step on a border too, where rounding can step over a clear texel.
  // The start moves along the walk, within its texel, to the centre.
  const bool alongU = std::fabs(du) * width >= std::fabs(dv) * height;
  const double size = alongU ? width : height;
  const double at = alongU ? u0 * width : v0 * height;
  const double centre = std::fmin(std::floor(at), size - 1.0) + 0.5;
  const double shift = (centre - at) / (alongU ? du * width : dv * height);
  u0 = clampUnit(u0 + shift * du);
  v0 = clampUnit(v0 + shift * dv);
  const bool extend = (flags & kExtendHit) != 0;
  // Every step moves a whole texel along one axis of the image, so the walk
  // is off the image after this many; no device texture is wider or higher
  // than 16384 texels, whatever a handler claims.
  const int64_t limit =
      std::min<int64_t>(int64_t(texture->width) + int64_t(texture->height), 32768) + 2;
  for (int64_t n = 0; n <= limit; ++n) {
    const double u = u0 + double(n) * du;
    const double v = v0 + double(n) * dv;
    if (!(u >= 0.0 && u <= 1.0 && v >= 0.0 && v <= 1.0)) return false;
    if (imageSlot.hitAlpha(float(u), float(v), extend)) continue;
    Vector3 edge(float(u - 0.5), float(v - 0.5), 0.0f);
    world.transformPoint(edge);
    coordinate = axis == 0 ? edge.x : edge.y;
    return true;
  }
  return false;
}
