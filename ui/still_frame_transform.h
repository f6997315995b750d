// An interface item's own placement in its parent's space: position, size,
// rotation about a pivot, the additive and multiplicative corrections that
// tweens animate, the cut values that crop the drawn image, and the wave
// terms that make the item sway. One matrix is built from it per use; the
// item's link chains these into the world transform.
#pragma once

#include <cstdint>
#include <vector>

#include "core/matrix34.h"
#include "render/still_frame_draw_record.h"

class DataStream;
class StillFrameScriptDataItem;

class StillFrameTransform {
 public:
  // Mode bits of `matrix` and of the world transforms built on it.
  static constexpr uint32_t kModeNoWaves = 1;
  static constexpr uint32_t kModeNoMultipliers = 2;
  static constexpr uint32_t kModeUnsized = 4;
  // The placement queries use; the unsized placement.
  static constexpr uint32_t kModePlacement = 3;
  static constexpr uint32_t kModeUnsizedPlacement = 7;
  // Wave kinds: sine into waveX, cosine into waveY, cosine into waveAngle.
  static constexpr int32_t kWaveX = 0;
  static constexpr int32_t kWaveY = 1;
  static constexpr int32_t kWaveAngle = 2;
  // Bytes of the stored block of a transform without wave terms.
  static constexpr int32_t kBlockBytes = 148;

  StillFrameTransform() { reset(); }

  // Every field back to its default; the wave terms are dropped.
  void reset();
  // The local matrix of the unit square centred on the origin. dx, dy move
  // the item, dw, dh enlarge it for this one computation.
  void matrix(uint32_t mode, Matrix34& out, float dx = 0.0f, float dy = 0.0f, float dw = 0.0f,
              float dh = 0.0f) const;
  // Recomputes waveX, waveY and waveAngle at `time` (the frame's running
  // time, seconds) for the item that holds this transform.
  void updateWave(const StillFrameScriptDataItem& item, double time) { updateWave(&item, time); }
  // The same for a transform of no item (an interface module's own): the
  // plain multiplier for null.
  void updateWave(const StillFrameScriptDataItem* item, double time);
  // The multiplier times the parent's, recursively, while the item has
  // "parent_wave_mult" and a parent; the plain multiplier for null.
  float effectiveWaveMult(const StillFrameScriptDataItem* item) const;
  float effectiveClothWaveMult(const StillFrameScriptDataItem* item) const;
  float effectiveSymbolWaveMult(const StillFrameScriptDataItem* item) const;
  // rx, ry from the letters l, r, t and b; others are ignored.
  void setPivotLetters(const char* letters);
  // Whether the item (the one holding this transform) can be seen on the
  // virtual screen.
  bool isOnScreen(const StillFrameScriptDataItem& item) const;

  // The stored block: fields 1-8, 9-22, 32-36, 23-31 as floats, then the
  // wave-term count and the terms. Bytes moved or a negative error.
  int32_t write(DataStream& stream) const;
  int32_t read(DataStream& stream);

  float x, y;    // left, top edge
  float rx, ry;  // pivot offset from the centre
  float width, height;
  float angle;    // degrees
  float angular;  // degrees per second
  float addWidth, addHeight, addInvWidth, addInvHeight, addCWidth, addCHeight;
  float addX, addY, addCX, addCY, addAngle;
  float waveOffset;
  float reserved;  // stored only
  float partWaveOffset;
  float mulWidth, mulHeight, mulInvWidth, mulInvHeight, mulCWidth, mulCHeight;
  float waveMult, clothWaveMult, symbolWaveMult;
  float cutX, cutY;
  // Computed by updateWave.
  float waveX, waveY, waveAngle;
  std::vector<StillFrameWaveTerm> waves;
};
