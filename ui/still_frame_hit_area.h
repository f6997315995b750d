// The alpha hit test of one image slot: the name of the image it tests
// against, the margins of its dilated copy, the hit point of the image, and
// the cached image the test reads while its mask is built. The mask is the
// image cache's decoded image itself, built lazily by the first test after
// the area was marked for rebuilding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class DataStream;
class TargaImageCacheItem;
class TargaImageCacheManager;

// The render core's image cache, which items take their decoded images
// from; null without a render core or texture manager.
TargaImageCacheManager* stillFrameImageCache();

// The kernel image of the dilated masks ("extend_hit"): section game,
// "hit_dilation_image". Read by the render settings pass just before the
// module settings.
const std::string& hitDilationImage();
void readHitDilationSetting();

class StillFrameHitArea {
 public:
  // Bits of `flags`.
  static constexpr uint32_t kHasName = 1u << 0;
  static constexpr uint32_t kBuilt = 1u << 1;
  static constexpr uint32_t kSolid = 1u << 2;
  static constexpr uint32_t kBuiltDilated = 1u << 4;
  static constexpr uint32_t kBuiltPlain = 1u << 5;
  // What a built mask leaves in `flags`; cleared whenever the mask goes.
  static constexpr uint32_t kBuildState = kBuilt | kSolid | kBuiltDilated | kBuiltPlain;
  // The image names keep at most this many characters.
  static constexpr size_t kNameMax = 255;
  // The source's atlas bits as the test reads them (the image source's
  // atlas flags): on, u and v exchanged, the atlas text part of the name.
  static constexpr uint32_t kAtlasOn = 1u << 0;
  static constexpr uint32_t kAtlasRotated = 1u << 1;
  static constexpr uint32_t kAtlasWritten = 1u << 2;
  // Points farther off the image than this (in image fractions) are
  // refused before anything is built.
  static constexpr float kTestReach = 0.1f;

  StillFrameHitArea() = default;
  StillFrameHitArea(const StillFrameHitArea&) = delete;
  StillFrameHitArea& operator=(const StillFrameHitArea&) = delete;

  // The image let go, the hit point back to the middle, no margins.
  void reset();
  // Gives the cached image's use back; the mask must be built again.
  void releaseImage();
  // Every field empty, as in a new slot; a held image is dropped without
  // giving its use back (for slots whose source was never allocated).
  void clear();
  // The slot's image name (at most 255 characters); marks the area as one
  // with a name.
  void setName(const char* text);
  // The next test builds the mask anew.
  void markForRebuild() { releaseImage(); }
  bool needsRebuild() const { return (flags & kBuilt) == 0; }

  // Takes the mask from the image cache: the image of `name` itself, or
  // with `extend` its dilated form (the name's texture functions with the
  // mono and dilation steps and the source's atlas), whose margins are then
  // measured against the plain image. `atlas` is uMin, vMin, uMax, vMax
  // (read only while kAtlasOn is set). False when the cache has no image.
  bool build(bool extend, uint32_t atlasFlags, const float* atlas);
  // The alpha 0..255 at (u, v) of the plain image (0..1 across it), built
  // first when the mask is missing or was built with the other `extend`.
  // Solid areas answer 255 on the image, every failure 0.
  uint8_t alphaAt(float u, float v, uint32_t atlasFlags, const float* atlas, bool extend);
  bool solid() const { return (flags & kSolid) != 0; }

  // The stored record: u32 flags, u16 length and the name, the four
  // margins, cx and cy. Bytes, or the first negative result. A stored name
  // longer than the field is cut and the rest skipped.
  int32_t write(DataStream& stream) const;
  int32_t read(DataStream& stream);
  int32_t save(DataStream& stream) const { return write(stream); }
  int32_t load(DataStream& stream) { return read(stream); }

  // Not stored: the mask image while built (a use of the image cache's
  // entry `resolvedName`).
  TargaImageCacheItem* image = nullptr;
  uint32_t flags = 0;
  std::string name;
  float marginLeft = 0.0f, marginRight = 0.0f;
  float marginTop = 0.0f, marginBottom = 0.0f;
  // The image's hit point, relative to its size.
  float cx = 0.5f, cy = 0.5f;
  // The name under which `image` was taken from the cache.
  std::string resolvedName;

 private:
  // The last build found no image; kept (with the extend bit it was built
  // for) until the mask is released, so that a missing image is not looked
  // for again at every test.
  bool m_buildFailed = false;
};
