// The scroll controller of an interface item: its handles and backgrounds,
// the per-frame step with the scroll events, the handle drags that limit
// the cursor, the script values and the stored block.
#include "ui/still_frame_scroll_controller.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/field_io.h"
#include "core/log.h"
#include "input/input_system.h"
#include "render/render_settings.h"
#include "script/script_events.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_item_module.h"
#include "ui/still_frame_script_data_item.h"

namespace {

using ScrollItem = StillFrameScriptDataItem;

// Values run from 0 at the start to -1 at the end. With this argument order a value that is not a
// number comes out as -1.
float scrollClampUnit(float value) { return std::min(0.0f, std::max(-1.0f, value)); }

// The script's 0..1 stored negated: below 0 (or not a number) is the start,
// above 1 the end.
float scrollStoredValue(float value) {
  if (!(value > 0.0f)) return 0.0f;
  if (value > 1.0f) return -1.0f;
  return -value;
}

// Exact comparison is enough, because the clamp and the stored script value give exactly 0 or -1
// at the ends.
bool scrollAtLimit(float value) { return value == 0.0f || value == -1.0f; }

// Asks the handle's link, not m_dragged, so the per-frame step goes by what really follows the
// cursor.
bool scrollDragged(const ScrollItem* handle) { return handle && handle->link.followsCursor(); }

void scrollCursor(float& x, float& y) {
  x = y = 0.0f;
  if (g_input) {
    x = g_input->pointer().x;
    y = g_input->pointer().y;
  }
}

// The cursor's limits. The pointer reads a negative limit as "stay here",
// so a track that starts off the screen's left or top edge starts at it.
void scrollLimitCursor(float minX, float minY, float maxX, float maxY) {
  if (!g_input) return;
  g_input->pointer().setLimits(std::max(0.0f, minX), std::max(0.0f, minY), maxX, maxY);
}

// The virtual screen size bounds the cursor on the axis that a single-axis handle leaves free.
float scrollScreenWidth() { return float(renderSettings().sfVirtualWidth); }
float scrollScreenHeight() { return float(renderSettings().sfVirtualHeight); }

}  // namespace

void StillFrameScrollController::reset() {
  // Ending a drag resets the pointer, so this is done only when this controller holds one.
  if (m_dragged) endDrag();
  m_handleX = m_handleY = m_handleXY = nullptr;
  for (ScrollItem*& background : m_background) background = nullptr;
  m_scrollX = m_scrollY = 0.0f;
  // A range of -1 means not measured yet, which differs from 0, where nothing can be scrolled.
  m_rangeX = m_rangeY = -1.0f;
  m_grabCursorX = m_grabCursorY = 0.0f;
  m_grabScrollX = m_grabScrollY = 0.0f;
  // 1 lies outside the valid 0 to -1 and marks that there is no earlier position, so the first
  // step reports where the scroll stands.
  m_prevScrollX = m_prevScrollY = 1.0f;
}

bool StillFrameScrollController::isHandle(const ScrollItem* item) const {
  return item && (item == m_handleX || item == m_handleY || item == m_handleXY);
}

// Checks all three handles before storing one, so a refusal leaves the old handles in place and
// logs each conflict. A handle this item already owns may be assigned again.
bool StillFrameScrollController::assign(ScrollItem* x, ScrollItem* y, ScrollItem* xy) {
  const StillFrameData* data = StillFrameData::current();
  bool ok = true;
  for (const ScrollItem* handle : {x, y, xy}) {
    const ScrollItem* other = data ? data->findScrollOwner(handle) : nullptr;
    if (!other || other == &m_owner) continue;
    logError("Can't assign scroll controller [%s] to [%s] : Already assigned to [%s]",
             handle->name.c_str(), m_owner.name.c_str(), other->name.c_str());
    ok = false;
  }
  if (!ok) return false;
  m_handleX = x;
  m_handleY = y;
  m_handleXY = xy;
  return true;
}

// Looks up all names before giving up, so each missing one is logged. A null or empty name is no
// error: that handle is assigned as null, which takes away a former one.
bool StillFrameScrollController::setup(const char* x, const char* y, const char* xy) {
  const StillFrameData* data = StillFrameData::current();
  struct Wanted {
    const char* name;
    const char* message;
    ScrollItem* found;
  } wanted[] = {
      {x, "Fail setup scroll [%s]: controller sf X [%s] not found", nullptr},
      {y, "Fail setup scroll [%s]: controller sf Y [%s] not found", nullptr},
      {xy, "Fail setup scroll [%s]: controller sf XY [%s] not found", nullptr},
  };
  bool ok = true;
  for (Wanted& w : wanted) {
    if (!w.name || !*w.name) continue;
    w.found = data ? data->findByName(w.name) : nullptr;
    if (!w.found) {
      logError(w.message, m_owner.name.c_str(), w.name);
      ok = false;
    }
  }
  return ok && assign(wanted[0].found, wanted[1].found, wanted[2].found);
}

void StillFrameScrollController::setBackgrounds(ScrollItem* b1, ScrollItem* b2, ScrollItem* b3,
                                                ScrollItem* b4) {
  // The first two are cut along x and the last two along y, so the order of the arguments matters.
  m_background[0] = b1;
  m_background[1] = b2;
  m_background[2] = b3;
  m_background[3] = b4;
}

// Measures the range, raises events, reads dragged handles, then places backgrounds and free
// handles from the new position. Events come before the drag is read, so movement by a drag is
// reported in the next step.
void StillFrameScrollController::update() {
  // Event handlers may delete items: those are freed once the step is over.
  StillFrameData* data = StillFrameData::current();
  std::optional<StillFrameData::HandlerScope> scope;
  if (data) scope.emplace(*data);
  const float previousRangeX = m_rangeX;
  const float previousRangeY = m_rangeY;
  float x0, y0, x1, y1;
  if (data && data->childrenBounds(&m_owner, x0, y0, x1, y1)) {
    // Children spanning 1000 in an owner 400 wide leave a range of 600; children that fit give 0,
    // not a negative range.
    m_rangeX = std::max(0.0f, (x1 - x0) - m_owner.transform.width);
    m_rangeY = std::max(0.0f, (y1 - y0) - m_owner.transform.height);
  } else {
    m_rangeX = m_rangeY = 0.0f;
  }
  fireScrollEvents(previousRangeX, previousRangeY);
  followDraggedHandles();
  placeBackgrounds();
  placeFreeHandles();
}

void StillFrameScrollController::fireScrollEvents(float previousRangeX, float previousRangeY) {
  const bool xEvents = m_handleX || m_handleXY;
  const bool yEvents = m_handleY || m_handleXY;
  // Position and range are copied, and all eight conditions are worked out below, before the first
  // handler runs: a script that changes the scroll can't alter which events this step raises.
  const float scrollX = m_scrollX, scrollY = m_scrollY;
  const float prevX = m_prevScrollX, prevY = m_prevScrollY;
  // Stored before the handlers run, so a position set by one of them counts as a change in the
  // next step.
  m_prevScrollX = scrollX;
  m_prevScrollY = scrollY;
  // Entering needs a changed position, or none before. From -0.4 to -1 enters; staying at -1 is
  // silent; a jump from 0 to -1 enters without a leave.
  const bool enterX = (prevX > 0.0f || scrollX != prevX) && scrollAtLimit(scrollX);
  const bool enterY = (prevY > 0.0f || scrollY != prevY) && scrollAtLimit(scrollY);
  // From -1 to -0.4 leaves. A first step that stands between the ends also raises the leave event,
  // as no earlier position exists.
  const bool leaveX = (scrollAtLimit(prevX) || prevX > 0.0f) && scrollX > -1.0f && scrollX < 0.0f;
  const bool leaveY = (scrollAtLimit(prevY) || prevY > 0.0f) && scrollY > -1.0f && scrollY < 0.0f;
  const float rangeX = m_rangeX, rangeY = m_rangeY;
  const struct {
    bool fire;
    int event;
  } events[] = {
      {xEvents && previousRangeX <= 0.0f && rangeX != 0.0f, ON_SCROLL_X_SHOW},
      {xEvents && previousRangeX != 0.0f && rangeX == 0.0f, ON_SCROLL_X_HIDE},
      {yEvents && previousRangeY <= 0.0f && rangeY != 0.0f, ON_SCROLL_Y_SHOW},
      {yEvents && previousRangeY != 0.0f && rangeY == 0.0f, ON_SCROLL_Y_HIDE},
      {xEvents && enterX, ON_SCROLL_X_LIMIT_ENTER},
      {yEvents && enterY, ON_SCROLL_Y_LIMIT_ENTER},
      {xEvents && leaveX, ON_SCROLL_X_LIMIT_LEAVE},
      {yEvents && leaveY, ON_SCROLL_Y_LIMIT_LEAVE},
  };
  for (const auto& e : events) {
    if (e.fire) ScrollItem::fireEvent(m_owner, e.event, nullptr, false);
  }
}

void StillFrameScrollController::followDraggedHandles() {
  const StillFrameItemLink& owner = m_owner.link;
  // An owner without width or height has no track to drag along.
  if (scrollDragged(m_handleX)) {
    const float width = owner.worldWidth(true);
    if (width > 0.0f) {
      // The handle's centre as a share of the owner's width, negated: left edge 100, width 200 and
      // centre 150 give -0.25.
      m_scrollX = (owner.worldLeft(true) - m_handleX->link.worldCenterX(true)) / width;
    }
  }
  if (scrollDragged(m_handleY)) {
    const float height = owner.worldHeight(true);
    if (height > 0.0f) {
      m_scrollY = (owner.worldTop(true) - m_handleY->link.worldCenterY(true)) / height;
    }
  }
  if (scrollDragged(m_handleXY)) {
    if (m_rangeX > 0.0f) {
      // Works from the grab point, not from the track, so the content moves with the cursor.
      // Grabbed at 300 with scroll -0.5 and range 600, a handle now at 240 gives -0.5 - 60 / 600 =
      // -0.6, which shifts the children by the same 60.
      m_scrollX = m_grabScrollX - (m_grabCursorX - m_handleXY->link.worldCenterX(true)) / m_rangeX;
    }
    if (m_rangeY > 0.0f) {
      m_scrollY = m_grabScrollY - (m_grabCursorY - m_handleXY->link.worldCenterY(true)) / m_rangeY;
    }
  }
  // Clamped whether or not a handle is dragged, so the placing steps that follow work within 0 to
  // -1.
  m_scrollX = scrollClampUnit(m_scrollX);
  m_scrollY = scrollClampUnit(m_scrollY);
}

// Each pair is cut at the scroll position from opposite sides: at -0.25 the first gets -0.75 and
// the second 0.25.
void StillFrameScrollController::placeBackgrounds() {
  if (m_background[0]) m_background[0]->transform.cutX = -m_scrollX - 1.0f;
  if (m_background[1]) m_background[1]->transform.cutX = -m_scrollX;
  if (m_background[2]) m_background[2]->transform.cutY = -m_scrollY - 1.0f;
  if (m_background[3]) m_background[3]->transform.cutY = -m_scrollY;
}

// The reverse of followDraggedHandles(): left edge 100, width 200 and scroll -0.25 put the centre
// at 150, so a handle 20 wide gets x 140. Dragged handles are left out, since the cursor moves
// them.
void StillFrameScrollController::placeFreeHandles() {
  const StillFrameItemLink& owner = m_owner.link;
  const bool moveX = m_handleX && !scrollDragged(m_handleX);
  const bool moveY = m_handleY && !scrollDragged(m_handleY);
  const bool moveXY = m_handleXY && !scrollDragged(m_handleXY);
  if (moveX || moveXY) {
    const float x = owner.worldLeft(false) - owner.worldWidth(false) * m_scrollX;
    if (moveX) m_handleX->transform.x = x - m_handleX->transform.width * 0.5f;
    if (moveXY) m_handleXY->transform.x = x - m_handleXY->transform.width * 0.5f;
  }
  if (moveY || moveXY) {
    const float y = owner.worldTop(false) - m_scrollY * owner.worldHeight(false);
    if (moveY) m_handleY->transform.y = y - m_handleY->transform.height * 0.5f;
    if (moveXY) m_handleXY->transform.y = y - m_handleXY->transform.height * 0.5f;
  }
}

bool StillFrameScrollController::startDrag(ScrollItem* handle, bool on) {
  if (!on) {
    endDrag();
    return true;
  }
  // An item that is no handle of this controller is refused before the pointer or the current drag
  // is touched.
  if (!isHandle(handle)) return false;
  m_dragged = handle;
  const StillFrameItemLink& owner = m_owner.link;
  const float left = owner.worldLeft(true);
  const float top = owner.worldTop(true);
  const float width = owner.worldWidth(true);
  const float height = owner.worldHeight(true);
  float cursorX, cursorY;
  scrollCursor(cursorX, cursorY);
  const StillFrameTransform& t = handle->transform;
  if (handle == m_handleX) {
    // The other handles are detached first: an X and an XY handle both following the cursor would
    // each write the x scroll.
    for (ScrollItem* other : {m_handleY, m_handleXY}) {
      if (other && other != handle) other->link.detach(true);
    }
    // The distance from the handle's centre to the cursor. Grabbed at 155 with centre 150 it is 5,
    // so a track from 100 to 300 limits the cursor to 105 to 305 and the centre stays on the
    // track.
    const float o = cursorX - (t.x + t.width * 0.5f);
    scrollLimitCursor(left + o, 0.0f, left + width + o, scrollScreenHeight());
  } else if (handle == m_handleY) {
    for (ScrollItem* other : {m_handleX, m_handleXY}) {
      if (other && other != handle) other->link.detach(true);
    }
    const float o = cursorY - (t.y + t.height * 0.5f);
    scrollLimitCursor(0.0f, top + o, scrollScreenWidth(), top + height + o);
  } else {
    for (ScrollItem* other : {m_handleX, m_handleY}) {
      if (other && other != handle) other->link.detach(true);
    }
    // Cursor and scroll at the grab are the reference from which followDraggedHandles() measures
    // the movement.
    m_grabCursorX = cursorX;
    m_grabCursorY = cursorY;
    m_grabScrollX = m_scrollX;
    m_grabScrollY = m_scrollY;
    // Without a handle for an axis its range counts as 0, so both limits fall on the grab position
    // and that axis is locked. With cursor 300, scroll -0.5 and range 600 the limits are 0 and
    // 600, then narrowed to the owner's rectangle.
    const float ux = m_handleX ? m_rangeX : 0.0f;
    const float uy = m_handleY ? m_rangeY : 0.0f;
    scrollLimitCursor(std::max(m_grabCursorX + ux * (-m_grabScrollX - 1.0f), left),
                      std::max(m_grabCursorY + uy * (-m_grabScrollY - 1.0f), top),
                      std::min(m_grabCursorX - m_grabScrollX * ux, left + width),
                      std::min(m_grabCursorY - m_grabScrollY * uy, top + height));
  }
  // Attached last, after the limits have been worked out from where the handle stood.
  handle->link.attachToCursor();
  return true;
}

// Scroll is negative, so children move left and up: range 600 at -0.25 gives -150.
void StillFrameScrollController::childOffset(float& ox, float& oy) const {
  ox = oy = 0.0f;
  if (!active()) return;
  // Not measured yet (-1): no offset.
  ox = std::max(0.0f, m_rangeX) * m_scrollX;
  oy = std::max(0.0f, m_rangeY) * m_scrollY;
}

// The previous position is left alone, so the next update() raises the limit events for a scripted
// change too.
void StillFrameScrollController::setScrollX(float value) { m_scrollX = scrollStoredValue(value); }
void StillFrameScrollController::setScrollY(float value) { m_scrollY = scrollStoredValue(value); }

// Turns a distance into a share of the range: 150 of 600 gives 0.25. An empty or unmeasured range
// gives 0 instead of a division by zero or a wrong sign.
float StillFrameScrollController::wrapScrollX(float value) const {
  return m_rangeX > 0.0f ? value / m_rangeX : 0.0f;
}

float StillFrameScrollController::wrapScrollY(float value) const {
  return m_rangeY > 0.0f ? value / m_rangeY : 0.0f;
}

int32_t StillFrameScrollController::write(DataStream& stream) const {
  FieldWriter w(stream);
  // References are written only for an item with a module, so the block has no fixed layout: it
  // must be read by an item that likewise has one or not. A drag in progress isn't stored.
  if (StillFrameItemModule* module = m_owner.module) {
    const ScrollItem* references[] = {m_handleX,       m_handleY,       m_handleXY,
                                      m_background[0], m_background[1], m_background[2],
                                      m_background[3]};
    for (const ScrollItem* item : references) {
      if (w) w.add(module->writeItemLink(stream, item));
    }
  }
  w.f32(m_scrollX).f32(m_scrollY).f32(m_rangeX).f32(m_rangeY);
  w.f32(m_grabCursorX).f32(m_grabCursorY).f32(m_grabScrollX).f32(m_grabScrollY);
  w.f32(m_prevScrollX).f32(m_prevScrollY);
  return w.result();
}

int32_t StillFrameScrollController::read(DataStream& stream) {
  FieldReader r(stream);
  if (StillFrameItemModule* module = m_owner.module) {
    ScrollItem** references[] = {&m_handleX,       &m_handleY,       &m_handleXY,
                                 &m_background[0], &m_background[1], &m_background[2],
                                 &m_background[3]};
    for (ScrollItem** target : references) {
      if (r) r.add(module->readItemLink(stream, target));
    }
  }
  // Read into a local array and checked first, so a truncated block or a non-finite number leaves
  // the scroll values untouched. The references above may have changed by then. The order must
  // match write().
  float v[10] = {};
  for (float& f : v) r.f32(f);
  for (float f : v) r.check(std::isfinite(f));
  if (!r) {
    logError("StillFrame [%s] scroll block is truncated or invalid", m_owner.name.c_str());
    return r.result();
  }
  m_scrollX = v[0];
  m_scrollY = v[1];
  m_rangeX = v[2];
  m_rangeY = v[3];
  m_grabCursorX = v[4];
  m_grabCursorY = v[5];
  m_grabScrollX = v[6];
  m_grabScrollY = v[7];
  m_prevScrollX = v[8];
  m_prevScrollY = v[9];
  return r.result();
}

void StillFrameScrollController::endDrag() {
  m_dragged = nullptr;
  if (g_input) g_input->pointer().reset();
}

// Doesn't stop at the first match, since one item may fill several slots. A null item would match
// an empty m_dragged and reset the pointer; forgetItem() rules that out.
void StillFrameScrollController::drop(const ScrollItem* item) {
  if (item == m_dragged) endDrag();
  for (ScrollItem** slot : {&m_handleX, &m_handleY, &m_handleXY}) {
    if (*slot == item) *slot = nullptr;
  }
  for (ScrollItem*& background : m_background) {
    if (background == item) background = nullptr;
  }
}

// Called from the item's destructor. Handles and backgrounds are bare pointers with no way back to
// their controllers, so the whole registry is searched, and the window item separately.
void StillFrameScrollController::forgetItem(const ScrollItem* item) {
  StillFrameData* data = StillFrameData::current();
  if (!item || !data) return;
  for (size_t i = 0; i < data->itemCount(); ++i) {
    if (ScrollItem* owner = data->itemAt(i)) owner->scroll.drop(item);
  }
  if (ScrollItem* window = data->window()) window->scroll.drop(item);
}
