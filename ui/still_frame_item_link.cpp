// The item's place beyond its own transform: the world chain through the
// parents (or the cursor), the attach and detach operations, the per-frame
// gate and step, the world queries and the stored block.
#include "ui/still_frame_item_link.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "core/field_io.h"
#include "core/log.h"
#include "core/matrix_fields.h"
#include "core/record_refusal.h"
#include "input/input_system.h"
#include "objects/model.h"
#include "objects/object_handle.h"
#include "script/script_errors.h"
#include "script/script_variable.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_item_module.h"
#include "ui/still_frame_script_data_item.h"
#include "ui/still_frame_ui_services.h"

namespace {

// The length of a transform axis in the screen plane.
float linkAxisLength(const Vector3& axis) { return std::sqrt(axis.x * axis.x + axis.y * axis.y); }

// A null pointer gives an empty string. The cast to unsigned char is needed because std::tolower
// is undefined for negative char values.
std::string linkLowered(const char* text) {
  std::string out = text ? text : "";
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The index of `name` in the model's action points (sorted by name), found
// by bisection; -1 when it has none of that name.
int32_t linkActionIndex(const Model& model, const std::string& name) {
  const auto& entries = model.actionPoints.entries;
  int32_t low = 0;
  // An empty list makes high -1, so the loop is skipped and the answer is -1.
  int32_t high = int32_t(entries.size()) - 1;
  while (low <= high) {
    const int32_t middle = low + (high - low) / 2;
    // The bisection relies on the entries being in strcmp order. With five entries it tests index
    // 2 first, then 3 if the wanted name sorts after it.
    const int order = std::strcmp(entries[size_t(middle)].name, name.c_str());
    if (order == 0) return middle;
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return -1;
}

// Applies the module's transform to `m` (or removes it) for an item that
// belongs to a module and takes its transform.
void linkApplyModule(const StillFrameScriptDataItem& item, Matrix34& m, bool inverse) {
  // An item without a module, or with kDisableModule set, leaves the matrix untouched in both
  // directions.
  if (!item.module || (item.flags & StillFrameScriptDataItem::kDisableModule)) return;
  Matrix34 module;
  item.module->worldMatrix(module);
  if (inverse) {
    Matrix34 undo;
    undo.setInverse(module);
    undo.transform(m);
  } else {
    module.transform(m);
  }
}

}  // namespace

StillFrameItemLink::StillFrameItemLink(StillFrameScriptDataItem& owner) : m_owner(owner) { init(); }

// Defined here because the header only forward-declares ScriptVariable, and the unique_ptr needs
// the complete type to delete it.
StillFrameItemLink::~StillFrameItemLink() = default;

void StillFrameItemLink::init() {
  order = localOrder = tweenOrder = relativeOrder = 0;
  model = 0;
  m_parent = nullptr;
  // This also clears kCallback, so a callback that is still held is not called until followCursor
  // sets the bit again.
  flags = 0;
  linkMatrix = Matrix34(1.0f);
  linkMatrixUnsized = Matrix34(1.0f);
}

int32_t StillFrameItemLink::effectiveOrder(bool withTween) const {
  if (withTween && m_owner.effect.hasTweens()) return order + tweenOrder;
  return order;
}

void StillFrameItemLink::setOrder(int32_t value) {
  order = value;
  // update() rebuilds order from the parent on each step, so the offset has to be derived again
  // here or the new value would be overwritten. Under a parent of order 10, setting 13 stores 3;
  // when the parent goes to 20, update() gives 23.
  if ((m_owner.flags & StillFrameScriptDataItem::kParentOrder) && linked() && m_parent) {
    relativeOrder = value - m_parent->link.effectiveOrder(false);
  }
}

void StillFrameItemLink::parentScrollOffset(float& ox, float& oy) const {
  ox = 0.0f;
  oy = 0.0f;
  if (m_parent) m_parent->scroll.childOffset(ox, oy);
}

void StillFrameItemLink::worldMatrix(uint32_t mode, Matrix34& out, float dx, float dy, float dw,
                                     float dh) const {
  worldMatrixAt(mode, out, dx, dy, dw, dh, 0);
}

void StillFrameItemLink::worldMatrixAt(uint32_t mode, Matrix34& out, float dx, float dy, float dw,
                                       float dh, int depth) const {
  // The test is for kLinked and not just for a parent: a mask parent is stored in m_parent too,
  // but must not move the item itself.
  if (linked()) {
    float ox, oy;
    parentScrollOffset(ox, oy);
    dx += ox;
    dy += oy;
  }
  // The scroll offset is already in dx and dy here, so it shifts the item in its own coordinates
  // before the link and parent matrices scale or turn it.
  m_owner.transform.matrix(mode, out, dx, dy, dw, dh);
  applyWorldAt(mode, out, depth);
}

void StillFrameItemLink::applyWorld(uint32_t mode, Matrix34& m) const { applyWorldAt(mode, m, 0); }

void StillFrameItemLink::applyWorldAt(uint32_t mode, Matrix34& m, int depth) const {
  if (!linked()) return;
  ((mode & StillFrameTransform::kModeUnsized) ? linkMatrixUnsized : linkMatrix).transform(m);
  if (m_parent) {
    // Past the limit the matrix keeps the levels applied so far, so a parent loop ends the
    // recursion instead of overflowing the stack.
    if (depth >= StillFrameScriptDataItem::kParentChainLimit) return;
    Matrix34 parentWorld;
    // The shifts are zero because they belong to the item that was asked about. The mode is handed
    // on so that each level picks the same one of its two link matrices.
    m_parent->link.worldMatrixAt(mode, parentWorld, 0.0f, 0.0f, 0.0f, 0.0f, depth + 1);
    parentWorld.transform(m);
  } else if (followsCursor()) {
    Matrix34 cursor;
    cursorTransform(cursor);
    cursor.transform(m);
  }
}

void StillFrameItemLink::cursorPosition(float& cx, float& cy) {
  cx = 0.0f;
  cy = 0.0f;
  if (g_input) {
    cx = g_input->pointer().x;
    cy = g_input->pointer().y;
  }
}

void StillFrameItemLink::cursorTransform(Matrix34& out) const {
  float cx, cy;
  cursorPosition(cx, cy);
  if ((flags & kCallback) && m_callback) {
    // The callback works on copies, so a failed call leaves the plain cursor position in use.
    float x = cx, y = cy;
    if (callCursorCallback(*m_callback, m_owner, x, y)) {
      cx = x;
      cy = y;
    }
  }
  out = Matrix34(1.0f);
  out.t = Vector3(cx, cy, 0.0f);
}

bool StillFrameItemLink::attach(StillFrameScriptDataItem* parent) {
  if (!parent) {
    return reportScriptError("Can't attach sf[%s] to NULL parent image", m_owner.name.c_str());
  }
  // Runs before the new parent is stored: it turns the placement under the old link into the
  // item's own transform, which the new link then starts from.
  detach(true);
  m_parent = parent;
  flags |= kLinked;
  // The link matrices undo the parent's world placement as it is now, so
  // the item stays where it is and follows the parent from here on.
  Matrix34 placement;
  parent->link.worldMatrix(StillFrameTransform::kModePlacement, placement);
  // For example, with a parent centred at x 100 and 40 wide, an item centre at 130 becomes (130 -
  // 100) / 40 = 0.75. The parent's matrix turns that back into 130, into 140 once the parent moves
  // to 110, or into 160 if it instead grows to 80 wide.
  linkMatrix.setInverse(placement);
  parent->link.worldMatrix(StillFrameTransform::kModeUnsizedPlacement, placement);
  linkMatrixUnsized.setInverse(placement);
  relativeOrder = order - parent->link.effectiveOrder(false);
  return true;
}

bool StillFrameItemLink::attachMask(StillFrameScriptDataItem* parent) {
  if (!parent) {
    return reportScriptError("Can't attach sf[%s] to NULL parent mask image",
                             m_owner.name.c_str());
  }
  detach(true);
  m_parent = parent;
  // kLinked stays clear, so the item keeps its own placement and only its mask follows the parent,
  // through update().
  flags |= kMaskParent;
  m_owner.flags &= ~StillFrameScriptDataItem::kMaskIsImageCopy;
  const StillFrameItemImage& source = parent->image();
  StillFrameItemImage& mask = m_owner.mask();
  source.copyTo(m_owner, mask, nullptr);
  // An empty image copies as an empty slot: the rectangle is taken anyway.
  mask.x = source.x;
  mask.y = source.y;
  mask.dx = source.dx;
  mask.dy = source.dy;
  return true;
}

bool StillFrameItemLink::attachByName(const char* name) {
  // Detaching comes before the lookup, so a name that isn't found leaves the item free at its
  // current place. The second detach inside attach() then finds no link and moves nothing.
  detach(true);
  StillFrameData* data = StillFrameData::current();
  StillFrameScriptDataItem* parent = nullptr;
  if (name && *name && data) parent = data->findByName(name);
  if (!parent) {
    return logError("Can't attach SF [%s] to [%s]", m_owner.name.c_str(), name ? name : "");
  }
  return attach(parent);
}

bool StillFrameItemLink::attachToModel(const char* modelName, const char* actionName) {
  detach(true);
  StillFrameUiServices* services = stillFrameUiServices();
  const uint32_t handle = services && modelName ? services->findObject(modelName) : 0;
  if (handle) {
    uint32_t actionIndex = 0;
    if (actionName && *actionName) {
      const ObjectHandle object(handle);
      // An object that is not a Model casts to null and takes the same error path as an unknown
      // action name. That path returns with the item already detached.
      const Model* found = dynamic_cast<const Model*>(object.get());
      const int32_t index = found ? linkActionIndex(*found, linkLowered(actionName)) : -1;
      if (index < 0) {
        return logScriptError("Attach2Model[%s]: model [%s] action name invalid: >>[%s]<< ",
                              m_owner.name.c_str(), modelName, actionName);
      }
      actionIndex = uint32_t(index);
    }
    // Handle 0x000123 with action index 2 is stored as 0x02000123. Without an action name the
    // index is 0.
    model = (handle & kModelHandleMask) | (actionIndex << kActionShift);
  }
  flags |= kLinked;
  return true;
}

bool StillFrameItemLink::followCursor(bool on, std::unique_ptr<ScriptVariable> callback) {
  // With `on` false and no scroll owner, this detach is all that happens.
  detach(true);
  // A scroll handle is dragged by its controller instead.
  const StillFrameData* data = StillFrameData::current();
  if (StillFrameScriptDataItem* scrolled = data ? data->findScrollOwner(&m_owner) : nullptr) {
    return scrolled->scroll.startDrag(&m_owner, on);
  }
  if (on) {
    // Must come before the callback is set, because it detaches again and that clears all the
    // flags.
    attachToCursor();
    if (callback) {
      m_callback = std::move(callback);
      flags |= kCallback;
    }
  }
  return true;
}

bool StillFrameItemLink::attachAsChild(StillFrameScriptDataItem* parent) {
  m_owner.flags |= StillFrameScriptDataItem::kParentOrder | StillFrameScriptDataItem::kShadowItem;
  return attach(parent);
}

void StillFrameItemLink::attachToCursor() {
  detach(true);
  flags |= kLinked | kCursor;
  float cx, cy;
  cursorPosition(cx, cy);
  Matrix34 cursor(1.0f);
  cursor.t = Vector3(cx, cy, 0.0f);
  // The inverse of the cursor's position at this moment keeps the item's distance from it.
  // Attached with the cursor at x 200, an item at 210 stands at 260 when the cursor reaches 250.
  // The raw position is used here, without the callback.
  linkMatrix.setInverse(cursor);
  linkMatrixUnsized = linkMatrix;
}

void StillFrameItemLink::reparent(StillFrameItemLink& other) {
  // Only the pointer changes: the other link keeps its matrices and relative order, and a link
  // without a parent stays without one.
  if (other.m_parent) other.m_parent = &m_owner;
}

void StillFrameItemLink::detach(bool keepPlace) {
  // The world placement has to be read before the fields below are cleared, since worldMatrix
  // depends on them.
  if (keepPlace && linked()) {
    Matrix34 world;
    worldMatrix(StillFrameTransform::kModePlacement, world);
    StillFrameTransform& own = m_owner.transform;
    own.width = world.axes.row[0].x;
    own.height = world.axes.row[1].y;
    // The matrix translation is the item's centre while x is its left edge: a centre of 130 and a
    // width of 40 give x 110.
    own.x = world.t.x - own.width * 0.5f;
    own.y = world.t.y - own.height * 0.5f;
  }
  model = 0;
  m_parent = nullptr;
  flags = 0;
  linkMatrix = Matrix34(1.0f);
  relativeOrder = 0;
}

void StillFrameItemLink::release() {
  m_callback.reset();
  detach(false);
}

bool StillFrameItemLink::checkParent() {
  // Catches only an item that is its own parent. Longer loops are bounded by the depth limit in
  // applyWorldAt.
  if (m_parent == &m_owner) {
    logScriptError("Stillframe reference loop: [%s] parent to self [SELF LINK REMOVED]",
                   m_owner.name.c_str());
    m_parent = nullptr;
    return false;
  }
  // An item that takes its order, alpha or mask rectangle from the parent needs the parent's
  // values of this pass, so it has to wait until the parent is marked as updated.
  return !m_parent || (m_parent->flags2 & StillFrameScriptDataItem::kUpdated) != 0;
}

void StillFrameItemLink::update() {
  StillFrameScriptDataItem& item = m_owner;
  if (item.flags2 & StillFrameScriptDataItem::kParentDelete) {
    // The parent is gone, so the item follows it: the flag is dropped first, then the alpha is
    // zeroed and the item forgotten.
    if (!linked() || !m_parent) {
      item.flags2 &= ~StillFrameScriptDataItem::kParentDelete;
      item.colour[3] = 0.0f;
      item.forget();
    } else if (item.flags & StillFrameScriptDataItem::kParentAlpha) {
      item.renderAlphaMult = m_parent->renderAlphaMult;
      if (item.name.compare(0, 5, "$auto") != 0) item.setName(nullptr);
    }
  }
  if ((item.flags & StillFrameScriptDataItem::kParentOrder) && linked() && m_parent) {
    // The parent's tween order is included here, unlike in setOrder() and attach(), so a tween
    // running on the parent carries its children along without changing their stored offset.
    order = m_parent->link.effectiveOrder(true) + relativeOrder;
  }
  if ((flags & kMaskParent) && m_parent) {
    Matrix34 world;
    m_parent->link.worldMatrix(0, world);
    // The parent's own module is applied, since the world matrix stops at module space.
    linkApplyModule(*m_parent, world, false);
    const float ax = linkAxisLength(world.axes.row[0]);
    const float ay = linkAxisLength(world.axes.row[1]);
    StillFrameItemImage& mask = item.mask();
    // The rectangle is rebuilt from the centre and the axis lengths: a centre of 300 and a length
    // of 80 give x 260 and dx 80. A turned parent therefore gives its unturned size around the
    // same centre.
    mask.x = world.t.x - ax * 0.5f;
    mask.y = world.t.y - ay * 0.5f;
    mask.dx = ax;
    mask.dy = ay;
  }
}

void StillFrameItemLink::queryMatrix(bool withModule, Matrix34& out) const {
  worldMatrix(StillFrameTransform::kModePlacement, out);
  // A cursor follower is placed on the screen, every other item in its
  // module's space.
  if (followsCursor()) {
    // A follower's matrix is already in screen space, so here the module is removed when the
    // caller asks for the value without it.
    if (!withModule) linkApplyModule(m_owner, out, true);
  } else if (withModule) {
    linkApplyModule(m_owner, out, false);
  }
}

float StillFrameItemLink::worldLeft(bool withModule) const {
  Matrix34 m;
  queryMatrix(withModule, m);
  // Half the axis length is taken from the centre, so for a turned item this is the edge it would
  // have unturned, not that of its bounding box.
  return m.t.x - linkAxisLength(m.axes.row[0]) * 0.5f;
}

float StillFrameItemLink::worldTop(bool withModule) const {
  Matrix34 m;
  queryMatrix(withModule, m);
  return m.t.y - linkAxisLength(m.axes.row[1]) * 0.5f;
}

float StillFrameItemLink::worldCenterX(bool withModule) const {
  Matrix34 m;
  queryMatrix(withModule, m);
  return m.t.x;
}

float StillFrameItemLink::worldCenterY(bool withModule) const {
  Matrix34 m;
  queryMatrix(withModule, m);
  return m.t.y;
}

float StillFrameItemLink::worldWidth(bool withModule) const {
  Matrix34 m;
  queryMatrix(withModule, m);
  return linkAxisLength(m.axes.row[0]);
}

float StillFrameItemLink::worldHeight(bool withModule) const {
  Matrix34 m;
  queryMatrix(withModule, m);
  return linkAxisLength(m.axes.row[1]);
}

float StillFrameItemLink::worldHitX(bool withModule, float hx) const {
  Matrix34 m;
  queryMatrix(withModule, m);
  // The item's unit square is centred on the origin: hx 0 is the left edge, 0.5 the centre and 1
  // the right edge. The point is taken at mid-height, which matters once the item is turned.
  Vector3 point(hx - 0.5f, 0.0f, 0.0f);
  m.transformPoint(point);
  return point.x;
}

float StillFrameItemLink::worldHitY(bool withModule, float hy) const {
  Matrix34 m;
  queryMatrix(withModule, m);
  // The counterpart of worldHitX: the point lies on the vertical middle line, with hy 0 at the top
  // edge.
  Vector3 point(0.0f, hy - 0.5f, 0.0f);
  m.transformPoint(point);
  return point.y;
}

int32_t StillFrameItemLink::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.u32(flags).u32(model);
  // The parent reference takes space in the block only when the item has a module, so read() needs
  // the item to be in the same situation. The `&& w` stops nested writers from running after an
  // earlier failure.
  if (m_owner.module && w) w.add(m_owner.module->writeItemLink(stream, m_parent));
  // Goes by the callback held and not by the kCallback bit, so one that is kept but inactive is
  // stored too.
  w.flag8(m_callback != nullptr);
  if (m_callback && w) w.add(m_callback->write(stream));
  w.i32(relativeOrder).i32(order).i32(localOrder).i32(tweenOrder);
  writeMatrix34(w, linkMatrix);
  writeMatrix34(w, linkMatrixUnsized);
  return w.result();
}

int32_t StillFrameItemLink::read(DataStream& stream) {
  // The callback's own reader says why its cells are refused.
  RecordRefusal refusal;
  FieldReader r(stream);
  r.u32(flags).u32(model);
  // The module queues the address of m_parent and fills it when the references are resolved, so
  // this link has to stay in place until then.
  if (m_owner.module && r) r.add(m_owner.module->readItemLink(stream, &m_parent));
  bool hasCallback = false;
  r.flag8(hasCallback);
  if (r && hasCallback) {
    // The tree is read into a fresh variable, so a failed read leaves the callback already held as
    // it was.
    auto callback = std::make_unique<ScriptVariable>();
    r.add(readVariableTree(*callback, stream));
    if (r) m_callback = std::move(callback);
  } else if (r) {
    m_callback.reset();
  }
  // The order of the fields has to match write() exactly, as nothing in the block names them.
  r.i32(relativeOrder).i32(order).i32(localOrder).i32(tweenOrder);
  readMatrix34(r, linkMatrix);
  readMatrix34(r, linkMatrixUnsized);
  if (!r) {
    return refusal.refuse(r.result(), "StillFrame [%s] link block is truncated or invalid",
                          m_owner.name.c_str());
  }
  return r.result();
}
