// The item's local placement: the matrix of the unit square, the sway of the
// wave terms, the multipliers that follow the parent chain, the pivot
// letters, the view test and the stored block.
#include "ui/still_frame_transform.h"

#include <cmath>

#include "core/field_io.h"
#include "core/log.h"
#include "render/render_settings.h"
#include "ui/still_frame_script_data_item.h"

namespace {

// Computes where an item sits and how it sways. updateWave turns the wave terms into waveX, waveY
// and waveAngle, scaled by a multiplier that can follow the parent chain; matrix then combines
// these stored offsets with the position, size, multipliers and additions, so updateWave has to
// run first for the sway to be current. isOnScreen tests the corners of the item's world matrix
// against the virtual screen. write and read store the same fields in the same order and must be
// changed together.
constexpr float kTransformDegreesToRadians = 0.017453292f;
constexpr double kTransformTwoPi = 2.0 * 3.1415926535897;
// Size of one stored term: a, kind, b and amplitude at four bytes each. It must follow any change
// to the term's fields in write and read.
constexpr int32_t kTransformWaveTermBytes = 16;

// The multiplier `field` of the item's transform times its parents' while
// each level has "parent_wave_mult" and a parent.
float transformChainMult(const StillFrameTransform& own, const StillFrameScriptDataItem* item,
                         float StillFrameTransform::*field) {
  // Starts from the own value, so a null item or one without the flag returns just that. With the
  // flag on the item and its parent, 0.5, 0.8 and 2 multiply to 0.8. The depth limit ends the walk
  // even if the parent links form a loop.
  float result = own.*field;
  const StillFrameScriptDataItem* at = item;
  for (int depth = 0; at && depth < StillFrameScriptDataItem::kParentChainLimit; ++depth) {
    if (!(at->flags & StillFrameScriptDataItem::kParentWaveMult)) break;
    const StillFrameScriptDataItem* parent = at->link.parent();
    if (!parent) break;
    result *= parent->transform.*field;
    at = parent;
  }
  return result;
}

// Where a corner lies against the screen, tested in this order.
enum TransformCornerSide { kTransformLeft, kTransformRight, kTransformAbove, kTransformBelow,
                           kTransformInside };

}  // namespace

// Sets the neutral state: additions 0, multipliers 1, no waves and a size of 64 by 64.
void StillFrameTransform::reset() {
  x = y = 0.0f;
  rx = ry = 0.0f;
  width = height = 64.0f;
  angle = angular = 0.0f;
  addWidth = addHeight = addInvWidth = addInvHeight = addCWidth = addCHeight = 0.0f;
  addX = addY = addCX = addCY = addAngle = 0.0f;
  waveOffset = reserved = partWaveOffset = 0.0f;
  mulWidth = mulHeight = mulInvWidth = mulInvHeight = mulCWidth = mulCHeight = 1.0f;
  waveMult = clothWaveMult = symbolWaveMult = 1.0f;
  cutX = cutY = 0.0f;
  waveX = waveY = waveAngle = 0.0f;
  waves.clear();
  // clear keeps the capacity; this asks for the memory to be given back as well.
  waves.shrink_to_fit();
}

// Builds the matrix that takes a unit square centred on the origin to the item's rectangle. dx and
// dy shift the result; dw and dh add to the size with the left and top edges held.
void StillFrameTransform::matrix(uint32_t mode, Matrix34& out, float dx, float dy, float dw,
                                 float dh) const {
  float w = width;
  float h = height;
  float px = x;
  float py = y;
  if (!(mode & kModeNoMultipliers)) {
    // mulWidth keeps the left edge, mulInvWidth the right one, mulCWidth
    // the centre; the same for the heights.
    const float w1 = w * mulWidth;
    const float w2 = w1 * mulInvWidth;
    const float w3 = w2 * mulCWidth;
    // For x 10 and width 100, a mulInvWidth of 0.5 gives 10 + 100 - 25 - 25 = 60 and width 50, so
    // the right edge stays at 110. A mulCWidth of 0.5 instead gives 35, and the centre stays at
    // 60.
    px = px + w1 - w2 * 0.5f - w3 * 0.5f;
    w = w3;
    const float h1 = h * mulHeight;
    const float h2 = h1 * mulInvHeight;
    const float h3 = h2 * mulCHeight;
    py = py + h1 - h2 * 0.5f - h3 * 0.5f;
    h = h3;
  }
  // The additions come after the multipliers and are not scaled by them.
  const float sizedW = w + addWidth + addInvWidth + addCWidth + dw;
  const float sizedH = h + addHeight + addInvHeight + addCHeight + dh;
  // An addInvWidth of 20 widens the item by 20 and moves it 20 to the left, so the right edge
  // holds. addCWidth moves it by half and so holds the centre.
  px = px - (addCWidth * 0.5f + addInvWidth) + addCX + addX;
  py = py - (addCHeight * 0.5f + addInvHeight) + addCY + addY;
  float a = angle + addAngle;
  if (!(mode & kModeNoWaves)) {
    px += waveX;
    py += waveY;
    a += waveAngle;
  }

  // Scale, turn about the pivot, then place the centre.
  out = Matrix34(1.0f);
  if (!(mode & kModeUnsized)) {
    out.axes.row[0].x = sizedW;
    out.axes.row[1].y = sizedH;
  }
  // The pivot is measured from the item's centre. It is moved to the origin before the turn and
  // added back afterwards, so at angle 0 it cancels out.
  out.t = Vector3(-rx, -ry, 0.0f);
  Matrix34 turn(1.0f);
  turn.axes = Matrix33::fromAxisAngle(a * kTransformDegreesToRadians, 0.0f, 0.0f, 1.0f);
  turn.transform(out);
  // px and py are the top left corner, so half the size is added to reach the centre. This happens
  // in the unsized mode too.
  out.t.addVector3(Vector3(rx + px + sizedW * 0.5f + dx, ry + py + sizedH * 0.5f + dy, 0.0f));
}

void StillFrameTransform::updateWave(const StillFrameScriptDataItem* item, double time) {
  waveX = waveY = waveAngle = 0.0f;
  // The item's place and size enter the phase through the term's a, so neighbouring items sway out
  // of step. The stored x and y are used without the sway, so it does not feed back into itself.
  const double base = double(width + height) * 0.5 + double(y) + double(x);
  double sumX = 0.0, sumY = 0.0, sumAngle = 0.0;
  for (const StillFrameWaveTerm& term : waves) {
    if (term.amplitude == 0.0f) continue;
    const double v =
        (double(waveOffset) + time * double(term.b) + base * double(term.a)) * kTransformTwoPi;
    switch (term.kind) {
      case kWaveX: sumX += double(term.amplitude) * std::sin(v); break;
      case kWaveY: sumY += double(term.amplitude) * std::cos(v); break;
      case kWaveAngle: sumAngle += double(term.amplitude) * std::cos(v); break;
      default: break;
    }
  }
  // The multiplier applies to the sums, so the parent chain is walked once per update and not once
  // per term.
  const double mult = double(effectiveWaveMult(item));
  waveX = float(sumX * mult);
  waveY = float(sumY * mult);
  waveAngle = float(sumAngle * mult);
}

float StillFrameTransform::effectiveWaveMult(const StillFrameScriptDataItem* item) const {
  return transformChainMult(*this, item, &StillFrameTransform::waveMult);
}

float StillFrameTransform::effectiveClothWaveMult(const StillFrameScriptDataItem* item) const {
  return transformChainMult(*this, item, &StillFrameTransform::clothWaveMult);
}

float StillFrameTransform::effectiveSymbolWaveMult(const StillFrameScriptDataItem* item) const {
  return transformChainMult(*this, item, &StillFrameTransform::symbolWaveMult);
}

// "lt" on a 64 by 64 item gives a pivot of (-32, -32); null or an empty string gives the centre.
// Of two letters for the same axis the later wins. The pivot is computed from the current width
// and height and does not follow later size changes.
void StillFrameTransform::setPivotLetters(const char* letters) {
  rx = ry = 0.0f;
  if (!letters) return;
  for (const char* c = letters; *c; ++c) {
    switch (*c) {
      case 'l': rx = -width * 0.5f; break;
      case 'r': rx = width * 0.5f; break;
      case 't': ry = -height * 0.5f; break;
      case 'b': ry = height * 0.5f; break;
      default: break;
    }
  }
}

// One corner inside settles the test at once. Otherwise each corner is counted against a single
// side, and the counts are cleared for an axis on which the corners straddle an edge.
bool StillFrameTransform::isOnScreen(const StillFrameScriptDataItem& item) const {
  Matrix34 world;
  item.link.worldMatrix(0, world);
  const float screenW = float(renderSettings().sfVirtualWidth);
  const float screenH = float(renderSettings().sfVirtualHeight);
  static const float kCorners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}};
  int counts[4] = {0, 0, 0, 0};
  Vector3 points[4];
  for (int i = 0; i < 4; ++i) {
    points[i] = Vector3(kCorners[i][0], kCorners[i][1], 0.0f);
    world.transformPoint(points[i]);
    const Vector3& p = points[i];
    TransformCornerSide side = kTransformInside;
    if (p.x < 0.0f) {
      side = kTransformLeft;
    } else if (p.x >= screenW) {
      side = kTransformRight;
    } else if (p.y < 0.0f) {
      side = kTransformAbove;
    } else if (p.y >= screenH) {
      side = kTransformBelow;
    }
    if (side == kTransformInside) return true;
    ++counts[side];
  }
  // Corners on both sides of the screen (or past one edge with another
  // corner back over it) straddle it.
  bool dropX = false, dropY = false;
  // On a screen 800 wide, corners at x -100 and 900 clear both the left and right counts, so an
  // item that covers the screen passes. With all four corners left of 0, the left count stays 4
  // and the test fails.
  for (const Vector3& p : points) {
    if ((counts[kTransformLeft] && p.x >= 0.0f) || (counts[kTransformRight] && p.x <= screenW)) {
      dropX = true;
    }
    if ((counts[kTransformAbove] && p.y >= 0.0f) || (counts[kTransformBelow] && p.y <= screenH)) {
      dropY = true;
    }
  }
  if (dropX) counts[kTransformLeft] = counts[kTransformRight] = 0;
  if (dropY) counts[kTransformAbove] = counts[kTransformBelow] = 0;
  return counts[0] == 0 && counts[1] == 0 && counts[2] == 0 && counts[3] == 0;
}

int32_t StillFrameTransform::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.f32(x).f32(y).f32(rx).f32(ry).f32(width).f32(height).f32(angle).f32(angular);
  w.f32(addWidth).f32(addHeight).f32(addInvWidth).f32(addInvHeight).f32(addCWidth).f32(addCHeight);
  w.f32(addX).f32(addY).f32(addCX).f32(addCY).f32(addAngle);
  w.f32(waveOffset).f32(reserved).f32(partWaveOffset);
  w.f32(cutX).f32(cutY).f32(waveX).f32(waveY).f32(waveAngle);
  w.f32(mulWidth).f32(mulHeight).f32(mulInvWidth).f32(mulInvHeight).f32(mulCWidth).f32(mulCHeight);
  w.f32(waveMult).f32(clothWaveMult).f32(symbolWaveMult);
  // The term count goes before the terms, because read needs it to size its list.
  w.u32(uint32_t(waves.size()));
  for (const StillFrameWaveTerm& term : waves) {
    if (!w) break;
    w.f32(term.a).i32(term.kind).f32(term.b).f32(term.amplitude);
  }
  return w.result();
}

int32_t StillFrameTransform::read(DataStream& stream) {
  FieldReader r(stream);
  r.f32(x).f32(y).f32(rx).f32(ry).f32(width).f32(height).f32(angle).f32(angular);
  r.f32(addWidth).f32(addHeight).f32(addInvWidth).f32(addInvHeight).f32(addCWidth).f32(addCHeight);
  r.f32(addX).f32(addY).f32(addCX).f32(addCY).f32(addAngle);
  r.f32(waveOffset).f32(reserved).f32(partWaveOffset);
  r.f32(cutX).f32(cutY).f32(waveX).f32(waveY).f32(waveAngle);
  r.f32(mulWidth).f32(mulHeight).f32(mulInvWidth).f32(mulInvHeight).f32(mulCWidth).f32(mulCHeight);
  r.f32(waveMult).f32(clothWaveMult).f32(symbolWaveMult);
  uint32_t count = 0;
  r.count(count, kTransformWaveTermBytes);
  // Checked before the count is used, so a failed read does not decide the size of the allocation
  // below.
  if (!r) {
    logError("StillFrame transform block is truncated or holds an invalid wave term count");
    return r.result();
  }
  // The terms are read into a separate list and swapped in once all have arrived, so a block cut
  // short among them leaves the old waves in place.
  std::vector<StillFrameWaveTerm> terms(count);
  for (StillFrameWaveTerm& term : terms) {
    r.f32(term.a).i32(term.kind).f32(term.b).f32(term.amplitude);
  }
  if (!r) {
    logError("StillFrame transform block is truncated in its wave terms");
    return r.result();
  }
  waves.swap(terms);
  return r.result();
}
