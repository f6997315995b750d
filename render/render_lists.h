// The render lists: the registered render-object links, the draw buckets
// their contexts fill once per view, and the walks that draw them. A lock
// bit keeps the set of links unchanged while a frame or a procedural view is
// drawn; preparing and drawing run inside the sound system's section.
#pragma once

#include <cstdint>

#include "core/grow_array.h"
#include "core/matrix34.h"
#include "render/object_context.h"
#include "render/render_draw_bucket.h"
#include "render/render_object_link.h"

class RenderLists {
 public:
  static constexpr uint32_t kLocked = 0x1;

  RenderLists() = default;
  // Frees the buckets, leaves every still registered link unregistered and
  // stops being the current lists.
  ~RenderLists();
  RenderLists(const RenderLists&) = delete;
  RenderLists& operator=(const RenderLists&) = delete;

  bool locked() const { return (flags & kLocked) != 0; }
  void lock() { flags |= kLocked; }
  void unlock() { flags &= ~kLocked; }

  // Takes the view of the scene camera (when there is one), empties every
  // bucket (their blocks stay) and lets each link prepare, in list order.
  void prepare();
  // Draws a row: row 1 from each bucket's first entry upwards, row 0 from
  // its last downwards. `direct` draws the visible links themselves instead
  // (row 1 only; the depth pass).
  void draw(int32_t row, bool direct);
  void drawScene();
  void drawDepthPass();
  void resetFixedFunctionShaders();
  // Every link's shadow pass, in list order, without the section: the
  // top-down area pass with the area's origin x, z and a further value.
  void drawShadows(float x, float z, float a);
  // The whole top-down area pass of a procedural target: the lock bit set,
  // a prepare, every link's shadow pass, the lock bit cleared.
  void renderTopDownArea(float x, float z, float a);
  void freeBuckets();

  // Files an entry into `row` (0 or 1) by `fileDrawEntry`. False when the
  // row is not 0 or 1 or memory runs out.
  bool fileEntry(int32_t row, int32_t key, const RenderDrawEntry& entry);

  RenderObjectLink* firstLink() const { return m_first; }
  RenderObjectLink* lastLink() const { return m_last; }
  static RenderObjectLink* nextLink(const RenderObjectLink* link) { return link->m_next; }

  // The view record every context prepares with; shared by all lists, and
  // kept from the last scene camera when there is none.
  static Matrix34& renderCamera();

  uint32_t flags = 0;
  RenderDrawRow rows[2];

 private:
  friend class RenderObjectLink;

  // Visits the links in list order; a link may leave the chain during its
  // own visit without ending the walk.
  template <typename Visit>
  void forEachLink(Visit visit);
  // Puts the link directly after the first one (or as the only one).
  void insertLink(RenderObjectLink* link);
  void removeLink(RenderObjectLink* link);
  // Entries whose link is going away are stepped over from now on.
  void forgetEntriesOf(const RenderObjectLink* link);

  RenderObjectLink* m_first = nullptr;
  RenderObjectLink* m_last = nullptr;
};

// The lists that new links register in; set by their owner, the render core.
extern RenderLists* g_renderLists;
