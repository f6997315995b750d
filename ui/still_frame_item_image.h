// An image slot of an interface item (its image, or its mask): the rectangle
// of the texture drawn (x, y, dx, dy in texture units), its scrolling and
// strip-frame values, the animated-texture clock, and the source of its
// pixels. Scripts reach a slot as the class "Texture".
#pragma once

#include <cstdint>

#include "ui/still_frame_image_source.h"

class DataStream;
class StillFrameScriptDataItem;

// What a slot reads of an interface layer that animates it: the animated
// texture and its speed.
class StillFrameAnimLayer {
 public:
  virtual const char* animTextureName() const = 0;
  virtual float animFps() const = 0;
  // When the animation it waited for ends its cycle, the layer is applied
  // to the item.
  virtual void applyQueued(StillFrameScriptDataItem& item) { (void)item; }

 protected:
  ~StillFrameAnimLayer() = default;
};

class StillFrameItemImage {
 public:
  // The animated-texture clock.
  struct Animation {
    bool loop = false;
    // Frames per second; 0 runs no clock.
    float fps = 0.0f;
    // 0..1 over the main texture and its frames.
    float pos = 0.0f;
    // The layer to apply when the running animation reaches its end (not
    // owned; not stored).
    StillFrameAnimLayer* pendingLayer = nullptr;
  };

  StillFrameItemImage() = default;
  StillFrameItemImage(const StillFrameItemImage&) = delete;
  StillFrameItemImage& operator=(const StillFrameItemImage&) = delete;

  // The defaults; the wrap bits of the source cleared; the texture slot,
  // the hit area and the Flash instance forgotten without being released.
  void reset();
  // Releases the source, then resets the hit area.
  void releaseAll();
  // Copies this slot into `target` through the stored record, applies
  // `functionText` to the copy (unless it is a Flash source or the text is
  // null) and allocates it.
  bool copyTo(StillFrameScriptDataItem& item, StillFrameItemImage& target,
              const char* functionText) const;
  // The layer's animated texture becomes the source, its clock at the
  // start. With `wait` while a clock runs, the layer is kept for the end of
  // the running animation instead and the answer is false.
  bool setAnimatedSource(StillFrameScriptDataItem& item, StillFrameAnimLayer* layer, bool loop,
                         bool wait);
  // Milliseconds of one pass over the main texture and its frames; 0
  // without a clock.
  float animDuration() const;
  // The frame the clock shows: 0 the main texture, k frame handler k.
  int32_t animFrame() const;

  // Before a draw: the source allocated with its frames when it has no
  // texture yet, else the texture of the current frame loaded when it has
  // none; false when that fails.
  bool allocateForDraw(StillFrameScriptDataItem& item);

  // Per frame, from the item's update. The clock's step (while it runs);
  // true when the position passed an end in this step, where a pending
  // layer is due.
  bool stepAnimation(double frameTime);
  // A video that has ended without looping fires the item's onAction and
  // lets go of its texture.
  void checkVideoEnd(StillFrameScriptDataItem& item);

  // The slot block of the item record: bytes, or the first negative result.
  // An empty slot is one zero byte; reading one empties the slot.
  int32_t write(DataStream& stream) const;
  int32_t read(DataStream& stream);

  // The alpha test at (u, v) of the image (0..1 across it): true when the
  // hit area's alpha there is above "alpharef". A slot without a texture
  // name is solid. The mask is a cache of the source: building it on the
  // first test changes nothing else a caller sees.
  bool hitAlpha(float u, float v, bool extend) const;

  bool hasName() const { return source.texture.enabled && source.texture.name[0] != '\0'; }
  // A texture is ready to draw.
  bool hasTexture() const { return source.texture.currentHandler() != nullptr; }
  bool inSecondPass() const { return (source.flags & StillFrameImageSource::kSecondPass) != 0; }

  float x = 0.0f, y = 0.0f, dx = 1.0f, dy = 1.0f;
  StillFrameImageSource source;
  // Seconds since the slot was last drawn.
  double time = 0.0;
  // Multiplies the four scroll speeds.
  float scrollMult = 1.0f;
  // Added per second to x, y, dx and dy while drawing.
  float sx = 0.0f, sy = 0.0f, sdx = 0.0f, sdy = 0.0f;
  // A horizontal frame strip: its current frame, frames per second and
  // frame count (0: no strip).
  int32_t stripFrame = 0, stripFps = 0, stripCount = 0;
  Animation anim;
};
