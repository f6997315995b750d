// What the render core asks of the 2D interface system built after it: the
// interface's device objects and passes, and its registry of named items (the
// splash and the two post-effect layers are such items). The render core owns
// the system once the application hands it one; without one it draws no
// interface and shows no splash.
#pragma once

#include <cstdint>
#include <string>

struct StillFrameDrawRecord;
struct TimeFrame;

// An interface item as the engine's own code sets it up. A plain record so
// that later users can grow it; the registry owns every item.
struct StillFrameScriptDataItem {
  // Item flags the render core sets on its effect layers.
  static constexpr uint32_t kFlagLayer = 0x1000;
  static constexpr uint32_t kFlagBlendAdd = 0x400;
  // Marks an item used as a rotation limit of the pointer.
  static constexpr uint32_t kFlagRotationLimit = 1u << 27;
  // Image-source flags the render core clears on its effect layers.
  static constexpr uint32_t kSourceFlagsCleared = 0x4 | 0x8;

  virtual ~StillFrameScriptDataItem() = default;

  void setOrder(int32_t value) { order = value; }
  void setRect(float left, float top, float w, float h) { x = left, y = top, width = w, height = h; }
  void setColour(float r, float g, float b, float a) {
    colour[0] = r, colour[1] = g, colour[2] = b, colour[3] = a;
  }

  std::string name;
  int32_t order = 0;
  // Interface units of the virtual screen.
  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
  float rotation = 0.0f;  // degrees
  float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  uint32_t flags = 0;
  // The image source: a texture name and its flags.
  std::string source;
  uint32_t sourceFlags = 0;
};

// The registry of interface items.
class StillFrameData {
 public:
  virtual ~StillFrameData() = default;
  // A new item of that name and order (an existing one of the same name is
  // replaced); null when it cannot be made.
  virtual StillFrameScriptDataItem* create(const std::string& name, int32_t order) = 0;
  // Case-insensitive lookup; null when there is none.
  virtual StillFrameScriptDataItem* findByName(const std::string& name) = 0;
  virtual void deleteByName(const std::string& name) = 0;
  virtual void deleteItem(StillFrameScriptDataItem* item) = 0;
  // Points the item's image at the texture `textureName`; false (item left
  // as it was) when no such image can be shown.
  virtual bool setSource(StillFrameScriptDataItem& item, const std::string& textureName) = 0;
  // Queues a draw record whose alpha is above 0.001, flushing the queue
  // first when it is full; false when the record is not queued.
  virtual bool queueDrawOrFlush(StillFrameDrawRecord& record) = 0;
  // Draws the full-screen quad (two triangles) of the interface's vertex
  // stream with the current programs and constants; false when nothing was
  // drawn.
  virtual bool drawScreenQuad() = 0;
};

// The interface system the render core drives.
class StillFrameSystem {
 public:
  virtual ~StillFrameSystem() = default;
  virtual StillFrameData& data() = 0;
  // The core's own start ("init stillframe core").
  virtual bool initCore() = 0;
  // The quad buffer and the movie renderer's device objects; allocating
  // twice is refused.
  virtual bool allocate() = 0;
  virtual bool allocated() const = 0;
  // The items' own resources ("load stillframe data").
  virtual bool allocateItems() = 0;
  virtual void releaseDeviceResources() = 0;
  // Deletes every item.
  virtual void clearAll() = 0;
  // Draws one pass of the items: 1 below, 0 above the rest of the interface.
  virtual void render(int32_t pass) = 0;
  virtual bool update(const TimeFrame& frame) = 0;
};
