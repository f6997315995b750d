// Where an image slot's pixels come from: a still texture, an animated
// texture (numbered frames), a video texture or a Flash movie instance,
// with the atlas rectangle drawn from the texture and the slot's hit area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "render/texture_slot.h"
#include "ui/still_frame_hit_area.h"

class StillFrameScriptDataItem;

class StillFrameImageSource {
 public:
  // Bits of `flags`.
  static constexpr uint32_t kWrapU = 1u << 0;
  static constexpr uint32_t kWrapV = 1u << 1;
  static constexpr uint32_t kVideo = 1u << 2;
  static constexpr uint32_t kAnimated = 1u << 3;
  static constexpr uint32_t kInvertRgb = 1u << 5;
  static constexpr uint32_t kInvertAlpha = 1u << 6;
  static constexpr uint32_t kAdditive = 1u << 10;
  static constexpr uint32_t kSecondPass = 1u << 12;
  // A release keeps the texture name the slot has at that time.
  static constexpr uint32_t kKeepName = 1u << 17;
  static constexpr uint32_t kFlash = 1u << 20;
  // Bits of `atlasFlags`.
  static constexpr uint32_t kAtlasOn = 1u << 0;
  // u and v exchanged.
  static constexpr uint32_t kAtlasRotated = 1u << 1;
  // The atlas text is part of the texture name.
  static constexpr uint32_t kAtlasWritten = 1u << 2;
  // The texture slot's loading modes.
  static constexpr uint32_t kLoadStill = 0x300;
  static constexpr uint32_t kLoadAnimated = 0x10300;
  static constexpr uint32_t kLoadVideo = 0x60300;
  // Texture-function texts keep at most this many characters.
  static constexpr size_t kFunctionTextMax = 255;

  StillFrameImageSource() = default;
  StillFrameImageSource(const StillFrameImageSource&) = delete;
  StillFrameImageSource& operator=(const StillFrameImageSource&) = delete;

  // Shows the texture `name` (or, for ":movie" with a "movie.flash" file,
  // that Flash movie) with `frameValue` and the texture functions of
  // `functionText` (null for none), and allocates it. False, with the
  // source left as it was, for an empty name; otherwise the allocation's
  // result. The same name and frame value with the texture present change
  // nothing.
  bool setSource(StillFrameScriptDataItem& item, const char* name, int32_t frameValue,
                 const char* functionText);
  // Makes the pixels ready: the Flash instance, or the texture handlers
  // (every frame handler loaded as well with `reload`). False before the
  // render device exists and when nothing could be had; true for a source
  // without a name and for a texture already present.
  bool allocate(StillFrameScriptDataItem& item, bool reload);
  // Lets go of the Flash instance, or of the texture handlers (the slot
  // takes its first name back unless kKeepName) and the hit image.
  bool release();
  // Sets the texture name's function prefix to the atlas text (while the
  // atlas is on) followed by `functionText`.
  void setAtlas(const char* functionText);
  // "atlas=uMin,vMin,uMax,vMax,rotated;" while the atlas is on, else empty.
  std::string atlasText() const;

  // No texture name, and no Flash movie.
  bool empty() const { return texture.name[0] == '\0' && !isFlash(); }
  bool isFlash() const { return (flags & kFlash) != 0; }
  // "video", "animated texture" or "texture", for messages.
  const char* kindName() const;
  // The loading mode of `kindName`'s kind.
  uint32_t loadingMode() const;
  // The frame handlers the texture holds (frames 1..n after the main one).
  int32_t frameCount() const;

  uint32_t flags = 0;
  uint32_t atlasFlags = 0;
  // uMin, vMin, uMax, vMax.
  float atlas[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  StillFrameHitArea hitArea;
  TextureSlot texture;
  // Passed to the texture slot when it is allocated.
  int32_t frameValue = 0;
  // The Flash movie instance of a Flash source (the movie host's).
  void* flash = nullptr;
};
