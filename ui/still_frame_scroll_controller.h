// An interface item that scrolls its children: up to three handle items
// (horizontal, vertical, both ways) and four background items follow the
// scroll, the content range follows the children's bounds, and dragging a
// handle scrolls.
#pragma once

#include <cstdint>

class DataStream;
class StillFrameScriptDataItem;

class StillFrameScrollController {
 public:
  static constexpr int kBackgrounds = 4;

  explicit StillFrameScrollController(StillFrameScriptDataItem& owner) : m_owner(owner) { reset(); }
  StillFrameScrollController(const StillFrameScrollController&) = delete;
  StillFrameScrollController& operator=(const StillFrameScrollController&) = delete;

  // No handles, no backgrounds, scrolled to the start, ranges not measured
  // yet; a drag in progress frees the cursor.
  void reset();
  // Sets all three handles (nulls included) unless one of them already
  // handles another controller (logged); false then, and nothing changes.
  bool assign(StillFrameScriptDataItem* x, StillFrameScriptDataItem* y,
              StillFrameScriptDataItem* xy);
  // The handles by name through the registry; an empty name is none. A name
  // that no item has is logged and nothing is assigned.
  bool setup(const char* x, const char* y, const char* xy);
  void setBackgrounds(StillFrameScriptDataItem* b1, StillFrameScriptDataItem* b2,
                      StillFrameScriptDataItem* b3, StillFrameScriptDataItem* b4);
  // With at least one handle the controller scrolls.
  bool active() const { return m_handleX || m_handleY || m_handleXY; }
  bool isHandle(const StillFrameScriptDataItem* item) const;

  // The per-frame step: the ranges from the owner's visible children, the
  // show, hide and limit events, the dragged handles, the backgrounds' cut
  // values and the handles that follow the scroll.
  void update();
  // A handle's drag, after its link has let it go: on limits the cursor to
  // the handle's track and lets the handle follow it; off frees the cursor.
  bool startDrag(StillFrameScriptDataItem* handle, bool on);

  // The offset of the owner's linked children (left and up as the content
  // scrolls); (0, 0) while there is no handle.
  void childOffset(float& ox, float& oy) const;

  // Script values: the scroll as 0 (start) to 1 (end); writes are clamped.
  void setScrollX(float value);
  void setScrollY(float value);
  float scrollX() const { return -m_scrollX; }
  float scrollY() const { return -m_scrollY; }
  // A length in pixels as a share of the range; 0 while the content fits.
  float wrapScrollX(float value) const;
  float wrapScrollY(float value) const;
  StillFrameScriptDataItem* handleX() const { return m_handleX; }
  StillFrameScriptDataItem* handleY() const { return m_handleY; }
  StillFrameScriptDataItem* handleXY() const { return m_handleXY; }
  StillFrameScriptDataItem* background(int index) const {
    return index >= 0 && index < kBackgrounds ? m_background[index] : nullptr;
  }
  // Content size beyond the owner's, pixels; -1 before the first step.
  float rangeX() const { return m_rangeX; }
  float rangeY() const { return m_rangeY; }

  // The stored block: seven item references through the owner's module
  // (none without one), then the scroll state. Bytes moved or a negative
  // error.
  int32_t write(DataStream& stream) const;
  int32_t read(DataStream& stream);

  // An item that goes away stops being a handle or background of every
  // controller in the registry; a handle being dragged frees the cursor.
  static void forgetItem(const StillFrameScriptDataItem* item);

 private:
  // Drops the item from this controller's handles and backgrounds.
  void drop(const StillFrameScriptDataItem* item);
  // Frees the cursor that a drag limited.
  void endDrag();
  void fireScrollEvents(float previousRangeX, float previousRangeY);
  void followDraggedHandles();
  void placeBackgrounds();
  void placeFreeHandles();

  StillFrameScriptDataItem& m_owner;
  StillFrameScriptDataItem* m_handleX = nullptr;
  StillFrameScriptDataItem* m_handleY = nullptr;
  StillFrameScriptDataItem* m_handleXY = nullptr;
  StillFrameScriptDataItem* m_background[kBackgrounds] = {};
  // Stored negated: 0 at the start, -1 at the end.
  float m_scrollX = 0.0f;
  float m_scrollY = 0.0f;
  float m_rangeX = -1.0f;
  float m_rangeY = -1.0f;
  float m_grabCursorX = 0.0f;
  float m_grabCursorY = 0.0f;
  float m_grabScrollX = 0.0f;
  float m_grabScrollY = 0.0f;
  // The scroll of the previous step; 1 before the first.
  float m_prevScrollX = 1.0f;
  float m_prevScrollY = 1.0f;
  // The handle whose drag limits the cursor now; null for none.
  const StillFrameScriptDataItem* m_dragged = nullptr;
};
