// The registry of every live interface item and the order they are drawn
// in. Its item list is the render stack: only items in it are updated,
// hit-tested and drawn. It creates, finds and deletes items, walks the
// render stack once per pass in ascending order key, queues the items'
// quads as draw records and flushes them into the render core's batcher,
// and owns the unit quad that items and full-screen post passes draw with.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "geometry/zelk_mesh_stream_layouts.h"
#include "render/still_frame_draw_record.h"
#include "render/still_frame_services.h"

class SkyRenderer;
class StillFrameScriptDataItem;
class StillFrameItemModule;
struct TimeFrame;

// The whole-unit box of item corners on the screen: the unit square's four
// corners through each item's world matrix. It starts from fixed values, not
// from the first corner: an item wholly right of x = 1000 still gives a
// minimum x of 1000, one wholly left of -1000 a maximum x of -1000.
struct StillFrameCornerBox {
  static constexpr int32_t kStartMin = 1000, kStartMax = -1000;
  bool any = false;
  int32_t minX = kStartMin, minY = kStartMin, maxX = kStartMax, maxY = kStartMax;

  void add(const Matrix34& world);
};

class StillFrameData : public StillFrameDrawQueue {
 public:
  // The walk's key range: keys below the first or at or above the second are
  // never drawn.
  static constexpr int64_t kFirstKey = -51200;
  static constexpr int64_t kEndKey = 51200000000LL;
  // Update passes before the parent links of the items left are cut.
  static constexpr int kUpdatePasses = 51;
  // The batcher's state flags cleared before a walk.
  static constexpr uint32_t kWalkClearedFlags = 128 | 64 | 32 | 1024;
  // Names are looked up with at most this many characters.
  static constexpr size_t kLookupNameMax = 255;
  static constexpr size_t kNameMax = 127;

  StillFrameData();
  ~StillFrameData();
  StillFrameData(const StillFrameData&) = delete;
  StillFrameData& operator=(const StillFrameData&) = delete;

  // The live registry (there is one), or null.
  static StillFrameData* current();

  // The batcher that draws flushed records (the sky system's; not owned).
  // Without one a flush only empties the queue.
  void setBatcher(SkyRenderer* batcher) { m_batcher = batcher; }
  SkyRenderer* batcher() const { return m_batcher; }

  // Lookup and naming.
  StillFrameScriptDataItem* findByName(const char* name, int32_t* index = nullptr) const;
  StillFrameScriptDataItem* get(const char* name) const;
  int32_t indexOf(const StillFrameScriptDataItem* item) const;
  int32_t childCount(const StillFrameScriptDataItem* parent) const;
  StillFrameScriptDataItem* getChildObject(const StillFrameScriptDataItem* parent, int32_t n) const;
  void adoptChildren(StillFrameScriptDataItem* oldParent, StillFrameScriptDataItem* newParent);
  bool unlinkChildren(StillFrameScriptDataItem* parent);
  // The first item whose scroll controller has `item` as a handle (X, Y or
  // XY); null for none or a null item.
  StillFrameScriptDataItem* findScrollOwner(const StillFrameScriptDataItem* item) const;
  // From the first visible child; false without one or without a parent.
  bool childrenBounds(const StillFrameScriptDataItem* parent, float& x0, float& y0, float& x1,
                      float& y1) const;
  // The box of the visible cursor-attached items, from the first of them;
  // without any, the cursor position and no size.
  struct Bounds {
    int32_t x = 0, y = 0, w = 0, h = 0;
  };
  Bounds cursorItemsBounds() const;

  // Creation, push, pop and deletion. `create` lowers the name in place.
  StillFrameScriptDataItem* create(std::string& name);
  StillFrameScriptDataItem* create(const char* name);
  StillFrameScriptDataItem* createForLoad(StillFrameItemModule* module);
  // A copy of `source` under `name` through the item record: made by the
  // source's module when it has one, its references re-linked there, its
  // resources allocated, without event handlers. Null when it cannot be
  // made or the record does not go through (reported); a clone whose
  // record failed to load stays registered.
  StillFrameScriptDataItem* clone(StillFrameScriptDataItem* source, const char* name);
  bool pushRenderStack(StillFrameScriptDataItem* item, bool reload, bool skipAllocation);
  bool popRenderStack(StillFrameScriptDataItem* item);
  bool deleteItem(StillFrameScriptDataItem* item, bool skipSearch = false,
                  bool keepChildren = false);
  bool deleteByName(const char* name);
  void clear();

  // Per frame and per pass.
  bool update(const TimeFrame& frame, bool mouseHandling);
  bool render(int32_t pass);
  // StillFrameDrawQueue
  bool queueDrawOrFlush(const StillFrameDrawRecord& record) override;
  void flushDrawQueue() override;
  bool queueDraw(const StillFrameDrawRecord& record);
  bool allocateAll();
  bool releaseAll();
  bool createVertexBuffer();
  bool drawScreenQuad();
  // The record an item starts filling: the whole virtual screen as clip.
  static void initRecord(StillFrameDrawRecord& record);

  // Mouse state.
  bool clearSelection();
  // Mouse input (still_frame_mouse.cpp). The item under the cursor and the
  // cursor-transparent items above it get onMouseOver and onMouseOut; true.
  // `clear` skips the scan, so that every marked item gets onMouseOut.
  bool updateMouseOver(bool clear);
  // A device input event (6 left, 7 right button); true when an item took
  // it. Nothing is taken, or recorded, while mouse events are locked.
  bool onMouseButton(uint32_t id, bool pressed);
  // Held: pressed long enough and moved far enough since (0 left, 1 right).
  bool isMouseHeld(int32_t button) const;
  void recordButtonPress(uint32_t id, bool pressed);
  // Forgets the last presses and recognises no double click for `seconds`.
  void resetDblClick(float seconds);
  // Counts locks up (true) and down (false); above 0 no mouse event.
  void lockMouseEvents(bool lock);
  bool mouseEventsLocked() const { return mouseLock > 0; }
  // Null, or the item under the cursor: every marked item gets onMouseOut
  // and the items under the cursor get onMouseOver anew.
  void updateSelection(StillFrameScriptDataItem* item);
  // The held-back onMouseOver delay from the cursor's speed (per frame).
  void updateDelayedOverDelay();
  double delayedOverDelay() const { return m_delayedOverDelay; }

  size_t itemCount() const { return m_items.size(); }
  StillFrameScriptDataItem* itemAt(size_t index) const { return m_items[index]; }
  StillFrameScriptDataItem* window() const { return m_window; }
  StillFrameScriptDataItem* overItem() const { return m_overItem; }
  const std::vector<StillFrameScriptDataItem*>& markedOver() const { return m_markedOver; }
  bool vertexBufferReady() const { return m_vertexBufferReady; }
  const ZelkMeshStream_ZelkMS_D& quad() const { return m_quad; }

  // A batch of the draw queue: records of one state, in queue order.
  struct Batch {
    std::vector<StillFrameDrawRecord> records;
    // The wave terms each record owns (its record points into them).
    std::vector<std::vector<StillFrameWaveTerm>> waves;
    std::vector<std::vector<ParticleQuad>> quads;
  };
  const std::vector<Batch>& drawQueue() const { return m_drawQueue; }

  // Called with every item of an update pass right after its update, where
  // item event handlers run; tests drive deletions from it.
  std::function<void(StillFrameScriptDataItem&)> onItemUpdated;

  // Mouse state (the mouse input's own operations use these).
  double lastLeftPress = 0.0, lastRightPress = 0.0;
  double clickLockUntil = 0.0;
  bool eventDebug = false;
  std::string onTriggerEnter, onTriggerLeave;
  int32_t mouseLock = 0;
  double pressTime[2] = {-1.0, -1.0};
  float pressPos[2][3] = {};

 private:
  // Removes the item from the stack and the marked list (the last entry
  // takes its slot) and fires its mouse-out.
  void detachFromStack(StillFrameScriptDataItem* item, int32_t index);
  // Destroys the item now, or at the end of the walk or update running.
  void destroy(StillFrameScriptDataItem* item);
  // A copy of the render stack to loop over, and whether an item of it is
  // still live.
  std::vector<StillFrameScriptDataItem*> snapshot() const { return m_items; }
  bool live(const StillFrameScriptDataItem* item) const;
  void endLoop() const;
  // Counts one running loop for as long as it lives.
  class LoopScope {
   public:
    explicit LoopScope(const StillFrameData& data) : m_data(data) { ++m_data.m_loopDepth; }
    ~LoopScope() { m_data.endLoop(); }
    LoopScope(const LoopScope&) = delete;
    LoopScope& operator=(const LoopScope&) = delete;

   private:
    const StillFrameData& m_data;
  };

 public:
  // An item event fired outside the registry's loops holds one while its
  // handler runs: items deleted meanwhile are freed when it ends.
  using HandlerScope = LoopScope;

 private:
  // The mouse input (still_frame_mouse.cpp): a deleted item leaves its
  // lists; the scan finds the top item under the cursor, chaining the
  // cursor-transparent ones above it.
  void dropMouseItem(const StillFrameScriptDataItem* item);
  StillFrameScriptDataItem* scanMouse(float x, float y,
                                      const std::vector<StillFrameScriptDataItem*>& items);
  // The item of that lowered name and its index, without the name checks.
  StillFrameScriptDataItem* lookup(const std::string& lowered, int32_t* index) const;
  bool parked(const StillFrameScriptDataItem* item) const;

  bool m_vertexBufferReady = false;
  ZelkMeshStream_ZelkMS_D m_quad;
  std::vector<StillFrameScriptDataItem*> m_items;
  StillFrameScriptDataItem* m_overItem = nullptr;
  std::vector<StillFrameScriptDataItem*> m_markedOver;
  StillFrameScriptDataItem* m_window = nullptr;
  std::vector<Batch> m_drawQueue;
  SkyRenderer* m_batcher = nullptr;
  // Loops running over the render stack, and the items deleted meanwhile,
  // freed when the outermost ends.
  // (A loop may run inside a const query: the cursor callback of a link is
  // a script that may delete items.)
  mutable int32_t m_loopDepth = 0;
  mutable std::vector<StillFrameScriptDataItem*> m_deletedInLoop;
  // Kept between calls: the items found under the cursor by the last scan
  // (the cursor-transparent ones), and the targets of the last button.
  std::vector<StillFrameScriptDataItem*> m_mouseChain;
  std::vector<StillFrameScriptDataItem*> m_buttonTargets;
  double m_delayedOverDelay = 0.0;
  // The batches as the batcher takes them, kept between flushes.
  std::vector<std::vector<const StillFrameDrawRecord*>> m_flushBatches;
};
