// What the 2D renderer reads of an interface draw record: its colour,
// transforms, texture blocks and draw state, the 44-byte elements it points
// at (a particle layer's quads), its wave terms and its order key.
#pragma once

#include <cstdint>

#include "core/matrix34.h"

class TextureSlot;

// One element of a draw record (a particle as the 2D renderer draws it), in
// virtual pixels. The frame flags and rectangle are the element's
// texture-coordinates block; the rectangle holds its four floats' bits.
struct ParticleQuad {
  static constexpr int32_t kBytes = 44;
  // ORed into the frame's flags word for a flipped particle.
  static constexpr uint32_t kFlipHorizontal = 8;
  static constexpr uint32_t kFlipVertical = 16;

  float left;
  float firstY;
  float right;
  float secondY;
  float angle;  // radians
  uint32_t frameFlags;
  uint32_t frameRect[4];
  uint32_t colour;  // 0xAARRGGBB
};
static_assert(sizeof(ParticleQuad) == ParticleQuad::kBytes, "a quad is 44 bytes");

// A texture-coordinates block: which corners of the texture a rectangle
// shows.
struct StillFrameTexCoords {
  static constexpr uint32_t kUsed = 1;
  static constexpr uint32_t kTransposed = 2;  // u runs along the height
  static constexpr uint32_t kIgnored = 4;     // wins over kUsed
  static constexpr uint32_t kSwapU = 8;
  static constexpr uint32_t kSwapV = 16;

  uint32_t flags = 0;
  float u0 = 0.0f, v0 = 0.0f;
  float u1 = 1.0f, v1 = 1.0f;
};

// A wave term of an item (its transform's sway) as a record carries it:
// kinds 3 to 5 move elements, 6 to 8 the deformation grid.
struct StillFrameWaveTerm {
  float a = 0.0f;  // spatial frequency
  int32_t kind = 0;
  float b = 0.0f;  // temporal frequency
  float amplitude = 0.0f;
};
static_assert(sizeof(StillFrameWaveTerm) == 16, "a wave term is 16 bytes");

// What the quad batcher keeps of the current record and compares between
// records.
struct StillFrameDrawState {
  // Texture slot flag bits.
  static constexpr uint32_t kRepeatU = 1;
  static constexpr uint32_t kRepeatV = 2;
  static constexpr uint32_t kComplementColour = 32;
  static constexpr uint32_t kComplementAlpha = 64;

  StillFrameTexCoords firstCoords;
  uint32_t firstSlotFlags = 0;
  StillFrameTexCoords secondCoords;
  const TextureSlot* secondTexture = nullptr;
  uint32_t secondSlotFlags = 0;
  int32_t shaderMode = 0;  // 0 fixed function, 1 and 2 the interface programs
  float shaderParameter = 0.0f;
  int32_t blendMode = 2;  // "alpha"
  int32_t alphaTestMode = 0;
};

struct StillFrameDrawRecord {
  // Flag word bits.
  static constexpr uint32_t kFlagNoSecondCoords = 1u << 0;  // keep the second set as made
  static constexpr uint32_t kFlagKeepRotation = 1u << 1;    // elements rotate by their angle
  // The owner's first-use bit shares bit 1: it is cleared before a record
  // is queued.
  static constexpr uint32_t kFlagNeedsSetup = 1u << 1;    // first use: set the inverse
  static constexpr uint32_t kFlagHasParticles = 1u << 2;  // quads below are to be drawn
  // Fade flag bits of a deformation grid.
  static constexpr uint32_t kFadeLeft = 1, kFadeRight = 2, kFadeTop = 4, kFadeBottom = 8;

  // The first texture slot.
  const TextureSlot* texture = nullptr;
  float alpha = 1.0f;  // records at 0.001 or below are not queued
  uint32_t flags = kFlagNeedsSetup;
  // The final transform, applied to every vertex last.
  Matrix34 transform = Matrix34(1.0f);
  // The local transform of the vertices of elements that do not keep their
  // own rotation.
  Matrix34 inverseTransform = Matrix34(1.0f);
  // The first element drawn and the element list's length.
  uint16_t reserved = 0;
  uint16_t quadCount = 0;
  // The element list; valid until the layer draws or is released.
  const ParticleQuad* quads = nullptr;
  uint32_t drawWordA = 0;
  uint32_t drawWordB = 0;

  // The end of the elements drawn (not included), cut at the list's length.
  uint16_t endElement = 0xFFFF;
  const StillFrameWaveTerm* effects = nullptr;
  int32_t effectCount = 0;
  float gridPhase = 0.0f;
  float gridAmount = 0.0f;
  float elementPhase = 0.0f;
  float elementStrength = 0.0f;
  uint32_t fadeFlags = 0;
  int32_t gridColumns = 0;
  int32_t gridRows = 0;
  float cropX = 0.0f;  // rectangle units; positive from the left or top
  float cropY = 0.0f;
  // Red, green and blue; `alpha` is the fourth channel.
  float colour[3] = {1.0f, 1.0f, 1.0f};
  // Texture matrices: the first's scale entries (axes.x.x, axes.y.y) are
  // its repeat counts when the texture repeats.
  Matrix34 firstTextureMatrix = Matrix34(1.0f);
  Matrix34 secondTextureMatrix = Matrix34(1.0f);
  // Virtual screen units: x, y, width, height.
  float viewport[4] = {0.0f, 0.0f, 1024.0f, 768.0f};
  StillFrameDrawState state;
  // The order key of the item that made the record; records of one key may
  // be drawn out of their queue order when they share a state.
  int64_t key = 0;
};
