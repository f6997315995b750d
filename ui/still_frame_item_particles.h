// An interface item's particle system: one particle effect placed at the
// item on the screen, drawn inside the interface's order, optionally
// emitting from the opaque texels of a mask made from the item's image.
#pragma once

#include <cstdint>

class StillFrameScriptDataItem;

class StillFrameItemParticles {
 public:
  explicit StillFrameItemParticles(StillFrameScriptDataItem& owner) : m_owner(owner) {}
  StillFrameItemParticles(const StillFrameItemParticles&) = delete;
  StillFrameItemParticles& operator=(const StillFrameItemParticles&) = delete;

 private:
  StillFrameScriptDataItem& m_owner;
};
