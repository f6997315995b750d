// What the 2D renderer reads of an interface draw record that carries
// particles: the record's fields a particle layer fills, the 44-byte quad
// it points at, and the queue the record goes into.
#pragma once

#include <cstdint>

#include "core/matrix34.h"

class StillFrameData;
class TextureSlot;

// One particle as the 2D renderer draws it, in virtual pixels.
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

struct StillFrameDrawRecord {
  // Flag word bits.
  static constexpr uint32_t kFlagNeedsSetup = 1u << 1;    // first use: set the inverse
  static constexpr uint32_t kFlagHasParticles = 1u << 2;  // quads below are to be drawn

  const TextureSlot* texture = nullptr;
  float alpha = 1.0f;  // records at 0.001 or below are not queued
  uint32_t flags = kFlagNeedsSetup;
  Matrix34 transform = Matrix34(1.0f);
  Matrix34 inverseTransform = Matrix34(1.0f);
  uint16_t reserved = 0;
  uint16_t quadCount = 0;
  // The layer's quad array; valid until the layer draws or is released.
  const ParticleQuad* quads = nullptr;
  uint32_t drawWordA = 0;
  uint32_t drawWordB = 0;
};

// The 2D renderer's draw queue: the interface registry of the render core,
// or the one connected in its place; null when there is none.
StillFrameData* stillFrameDrawQueue();
// Connects a queue in place of the render core's (null: the render core's
// again).
void connectStillFrameDrawQueue(StillFrameData* queue);
