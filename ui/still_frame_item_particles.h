// An interface item's particle system: one particle effect placed at the
// item on the screen, drawn inside the interface's order, optionally
// emitting from the opaque texels of a mask made from the item's image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/still_frame_draw_record.h"

class DataStream;
class ImageBuffer;
class Particle;
class StillFrameScriptDataItem;
struct TimeFrame;

// The mask the particles emit from: the item's image turned into a cached
// pixel image, and the points made from its opaque texels.
struct StillFrameParticleMask {
  // Bits of `flags`.
  static constexpr uint32_t kEmit = 1u << 0;
  static constexpr uint32_t kMaking = 1u << 1;
  static constexpr uint32_t kMade = 1u << 2;
  static constexpr uint32_t kPointsMade = 1u << 30;
  // The name keeps at most this many characters.
  static constexpr size_t kNameMax = 255;

  // The mask image's pixels while a use of the image cache is held; not
  // stored.
  const ImageBuffer* texture = nullptr;
  uint32_t flags = 0;
  // The image cache's name of the mask image.
  std::string name;
  // Pixels the mask is dilated by ("particle_mask_border").
  int32_t border = 0;
  // The emission density the points give ("particle_mask_power").
  float power = 1.0f;
};

class StillFrameItemParticles {
 public:
  // Particle resource names keep at most this many characters.
  static constexpr size_t kNameMax = 127;
  // The next key reported when there is nothing to draw.
  static constexpr int64_t kNoKey = -200;
  // Texels of a mask at or below this alpha emit nothing.
  static constexpr uint8_t kMaskAlphaMin = 10;
  // Emission cells are laid 4 pixels apart; an item is cut to this many
  // cells from its centre along each axis (items of up to 2048 pixels).
  static constexpr int32_t kMaskCellsMax = 256;

  explicit StillFrameItemParticles(StillFrameScriptDataItem& owner);
  ~StillFrameItemParticles();
  StillFrameItemParticles(const StillFrameItemParticles&) = delete;
  StillFrameItemParticles& operator=(const StillFrameItemParticles&) = delete;

  // No system and no mask; every value back to its default.
  void reset();
  // The system of that particle resource, named after the item, placed,
  // pushed and played. The current system's name (in any letter case)
  // changes nothing; an empty name removes the system. False (logged) when
  // the system cannot be made, placed or pushed; the item is then left
  // without one.
  bool setParticle(const char* name);
  // Pops, releases and deletes the system, and lets go of the mask.
  void release();
  // Every layer begins again at the current place; false without a system.
  bool restart();
  // Quietly; playing again resets the layers. False without a system.
  bool setPaused(bool pause);
  // True without a system or when it is pushed already.
  bool push();
  void pop();
  // 'l', 'r', 't', 'b' place the system on the item's edges; anything else
  // on its centre. False for a null text.
  bool setRelativeLetters(const char* text);
  // Offsets from the item's centre in pixels.
  void setRelX(float pixels);
  void setRelY(float pixels);

  // The draw-order test of a walk round: true when the particles draw at
  // `current`; `next` gets their key when it lies later, else kNoKey.
  bool orderKey(int64_t current, int64_t& next) const;
  // Per frame, from the item's update: the push the system asks for, the
  // emission points of the mask, the placement at the item.
  void update(const TimeFrame& frame);
  // Runs the system's frame and draws it into `record` at the item.
  bool draw(StillFrameDrawRecord& record, const TimeFrame& frame);
  // The particles' share of the item's forget test: false while drawn
  // particles are still on screen. The system stops emitting (quietly
  // paused), so that it empties.
  bool testForget() const;

  // The particle block of the item record: bytes, or the first negative
  // result. A block without a system leaves the part as it was; one with a
  // system replaces the current one, and fails when that cannot be made.
  int32_t write(DataStream& stream) const;
  int32_t read(DataStream& stream);

  // The mask image: the item image's texture (with its atlas rectangle and
  // the dilation) from the image cache. False when none came.
  bool makeMask();
  // Made first unless it is being made or made already; null without one.
  const ImageBuffer* maskImage();
  void releaseMask();

  bool hasParticle() const { return m_particle != nullptr; }
  Particle* particle() const { return m_particle.get(); }
  // The image cache name the mask of the item would have now.
  std::string maskImageName() const;

  // Seconds of the world clock; only stored (see update).
  double maskStamp = 0.0;
  StillFrameParticleMask mask;
  // Added to the item's order for the particles' key.
  int32_t order = 0;
  // The system's place relative to the item's centre, as fractions of its
  // width and height.
  float relX = 0.0f;
  float relY = 0.0f;
  // Stored and read back; nothing else uses them.
  uint32_t reserved[2] = {0, 0};

 private:
  // The item's world transform (mode 4, at relX and relY) as the system's
  // place in scene units: identity axes.
  Matrix34 scenePlacement() const;
  // Fills the system's emission points from the mask's opaque texels.
  void makeEmissionPoints();

  StillFrameScriptDataItem& m_owner;
  std::unique_ptr<Particle> m_particle;
  // Whether `mask.texture` holds a use of the image cache entry `mask.name`.
  bool m_maskHeld = false;
  // The wave terms a draw keeps (kinds 3 to 5); alive until the next draw,
  // since queued records point at them.
  std::vector<StillFrameWaveTerm> m_drawWaves;
};

// The section `particle`'s "sf_particle_mask_update_period" (seconds,
// default 0.3).
void readParticleMaskSetting();
float particleMaskUpdatePeriod();
