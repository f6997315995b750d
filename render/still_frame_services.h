// What the render core and the subsystems before the 2D interface ask of it.
// The interface (ui/) implements these; the render core owns the interface
// system once the application hands it one, and without one it draws no
// interface and shows no splash.
#pragma once

#include <cstdint>

struct lua_State;
struct StillFrameDrawRecord;
struct TimeFrame;

// An interface item as earlier subsystems see it: its placement in virtual
// interface pixels, its colour, its order and the texture its image shows.
class StillFrameItemView {
 public:
  // Image-source flags: additive blending, and the second (lower) pass.
  static constexpr uint32_t kSourceAdditive = 1u << 10;
  static constexpr uint32_t kSourceSecondPass = 1u << 12;

  virtual const char* itemName() const = 0;
  // Left, top, width and height of the item's own rectangle.
  virtual void itemRect(float& x, float& y, float& width, float& height) const = 0;
  virtual void setItemRect(float x, float y, float width, float height) = 0;
  // Degrees.
  virtual float itemAngle() const = 0;
  // Half strength: 0.5 per channel leaves the texture unchanged.
  virtual void setItemColour(float r, float g, float b, float a) = 0;
  virtual void setItemOrder(int32_t order) = 0;
  // Shows the texture of that name; false (image left empty) when the
  // texture manager has none.
  virtual bool setItemImage(const char* textureName) = 0;
  virtual uint32_t itemSourceFlags() const = 0;
  virtual void setItemSourceFlags(uint32_t flags) = 0;

 protected:
  ~StillFrameItemView() = default;
};

// Where draw records go: the interface's draw queue.
class StillFrameDrawQueue {
 public:
  // Drops a record whose alpha is 0.001 or less, else queues a copy; false
  // when the record was dropped.
  virtual bool queueDrawOrFlush(const StillFrameDrawRecord& record) = 0;
  // Draws and empties the queue.
  virtual void flushDrawQueue() = 0;

 protected:
  ~StillFrameDrawQueue() = default;
};

// The interface system as the render core drives it.
class StillFrameService {
 public:
  virtual ~StillFrameService() = default;

  // Device objects (the quad's buffer, the movie renderer's); a second call
  // without a release is refused.
  virtual bool allocate() = 0;
  virtual bool allocated() const = 0;
  // Every item's own resources.
  virtual bool allocateItems() = 0;
  virtual void releaseDeviceResources() = 0;
  // Forgets the mouse state ("init stillframe core").
  virtual bool clearSelection() = 0;
  // Deletes every item.
  virtual void clearAll() = 0;
  // Draws one pass: 1 below, 0 above the rest of the interface.
  virtual bool render(int32_t pass) = 0;
  // Whether any item is there to draw.
  virtual bool hasItems() const = 0;
  virtual bool update(const TimeFrame& frame) = 0;
  // Draws the unit quad with the current programs and constants (the
  // full-screen post passes); false when nothing was drawn.
  virtual bool drawScreenQuad() = 0;

  virtual StillFrameDrawQueue& drawQueue() = 0;
  // A new item of that name in the render stack; null when the name is
  // empty or taken.
  virtual StillFrameItemView* createItem(const char* name) = 0;
  // Case-insensitive; null when there is none.
  virtual StillFrameItemView* findItem(const char* name) = 0;
  virtual bool deleteItem(StillFrameItemView* item) = 0;
  virtual void deleteItemByName(const char* name) = 0;
  // The item a script passed at that stack index; null for nil or for a
  // value that is not an interface item.
  virtual StillFrameItemView* itemFromScript(lua_State* state, int index) = 0;
};

// The draw queue of the render core's interface, or the one connected in
// its place; null when there is none.
StillFrameDrawQueue* stillFrameDrawQueue();
// Connects a queue in place of the render core's (null: the render core's
// again).
void connectStillFrameDrawQueue(StillFrameDrawQueue* queue);
// The item a script passed, through the render core's interface; null
// without one.
StillFrameItemView* stillFrameItemFromScript(lua_State* state, int index);
