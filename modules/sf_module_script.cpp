// The module's state: showing, hiding, the owner/child hierarchy, order,
// box, matrices, the per-frame step, the teardown and the item references
// of the item stream.
#include "modules/sf_module_script.h"

#include <algorithm>
#include <cmath>

#include "core/field_io.h"
#include "core/log.h"
#include "input/input_system.h"
#include "modules/sf_module.h"
#include "modules/sf_module_data.h"
#include "modules/sf_module_script_manager.h"
#include "render/render_settings.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_script_data_item.h"

namespace {

// References read from item records, resolved once every item is in.
struct SfmPendingLink {
  // Address of the pointer to fill in; it has to stay valid until restoreItemLinks or
  // dropItemLinks runs.
  StillFrameScriptDataItem** target;
  std::string name;
};
// One list serves all modules, so a load must resolve or drop its links before another module's
// load begins, or they would be looked up among the wrong items.
std::vector<SfmPendingLink>& sfmPendingLinks() {
  static std::vector<SfmPendingLink> links;
  return links;
}

// Gives null for a null handle, a missing repository or an object that is not an SFModule, so
// callers test the result instead of the handle.
SFModuleScript* sfmResolve(ObjectHandle handle) {
  if (handle.isNull() || !g_objects) return nullptr;
  auto* module = dynamic_cast<SFModule*>(g_objects->liveObject(handle.index()));
  return module ? &module->script() : nullptr;
}

}  // namespace

SFModuleScript::SFModuleScript(SFModule& module, SFModuleData* data)
    : m_module(module), m_data(data) {
  const RenderSettings& s = renderSettings();
  const float w = float(s.sfVirtualWidth), h = float(s.sfVirtualHeight);
  clip[2] = w;
  clip[3] = h;
  transform.x = 0;
  transform.y = 0;
  transform.width = w;
  transform.height = h;
  baseMatrix = Matrix34(1.0f);
  // Together with the shift below this maps virtual pixels to a centred unit range: at a width of
  // 800, x 0 becomes -0.5 and x 800 becomes 0.5. A zero size keeps the scale at 1 instead of
  // dividing by zero.
  baseMatrix.axes.row[0].x = w != 0 ? 1.0f / w : 1.0f;
  baseMatrix.axes.row[1].y = h != 0 ? 1.0f / h : 1.0f;
  baseMatrix.t = Vector3(-0.5f, -0.5f, 0.0f);
}

SFModuleScript::~SFModuleScript() { release(); }

const std::string& SFModuleScript::codeName() const { return m_module.codeName(); }
const std::string& SFModuleScript::className() const { return m_module.className(); }
const char* SFModuleScript::moduleName() const { return m_module.resourceName(); }

void SFModuleScript::show(bool asChild, bool alone) {
  flags &= ~kHidden;
  // A module that hid itself stays asleep when its owner is shown.
  if (asChild && (flags & kSleeping)) return;
  if (StillFrameData* registry = StillFrameData::current()) {
    const bool instance = isInstance();
    // Walking a copy keeps the loop valid if m_items changes during the calls.
    for (StillFrameScriptDataItem* item : std::vector<StillFrameScriptDataItem*>(m_items)) {
      registry->pushRenderStack(item, instance, alone);
    }
    for (StillFrameScriptDataItem* item : std::vector<StillFrameScriptDataItem*>(m_forgotten)) {
      registry->pushRenderStack(item, instance, alone);
    }
  }
  flags &= ~kSleeping;
  // With alone set the children stay as they are; otherwise each is shown as a child, which leaves
  // those that hid themselves asleep.
  if (alone) return;
  for (SFModuleScript* child : resolvedChildren()) {
    if (child) child->show(true, false);
  }
}

void SFModuleScript::hide(bool asChild) {
  if (!asleep()) {
    if (StillFrameData* registry = StillFrameData::current()) {
      registry->updateMouseOver(true);
      for (StillFrameScriptDataItem* item : std::vector<StillFrameScriptDataItem*>(m_items)) {
        // An item of the copied list may have left the registry since the copy was made, hence the
        // lookup before the pop.
        if (registry->indexOf(item) >= 0) registry->popRenderStack(item);
      }
      for (StillFrameScriptDataItem* item : std::vector<StillFrameScriptDataItem*>(m_forgotten)) {
        if (registry->indexOf(item) >= 0) registry->popRenderStack(item);
      }
    }
  }
  flags |= kHidden;
  // Only a direct hide sets kSleeping. Children hidden along with their owner get kHidden alone,
  // so the owner's next show brings them back.
  if (!asChild) flags |= kSleeping;
  for (SFModuleScript* child : resolvedChildren()) {
    if (child) child->hide(true);
  }
}

// Ownership is kept twice: as the owner's name in the child and as a handle in this module's
// children. A module without an owner is adopted, one already owned by this module is returned
// without a second entry, and one owned by another module gives null.
SFModuleScript* SFModuleScript::openChild(const char* name) {
  if (!g_sfModules) return nullptr;
  SFModule* opened = g_sfModules->open(name, true);
  if (!opened) return nullptr;
  SFModuleScript& child = opened->script();
  if (child.owner.empty()) {
    child.owner = moduleName();
    children.push_back(opened->handle());
    return &child;
  }
  if (child.owner == moduleName()) return &child;
  logError("Can't open child module [%s] from module [%s]: Already opened by module [%s]",
           name ? name : "", moduleName(), child.owner.c_str());
  return nullptr;
}

SFModuleScript* SFModuleScript::parent() const {
  if (owner.empty() || !g_sfModules) return nullptr;
  SFModule* module = g_sfModules->find(owner.c_str());
  // A module that names itself as owner counts as having no parent, so a walk up the owners does
  // not circle on it.
  return module && &module->script() != this ? &module->script() : nullptr;
}

// Places this module one order below the one it follows; update repeats that on each step. Null
// ends the following but leaves orderValue as it is.
void SFModuleScript::setTopModule(SFModuleScript* module) {
  top = module ? module->module().handle() : ObjectHandle();
  if (module) orderValue = module->orderValue - 1;
}

SFModuleScript* SFModuleScript::topModule() const { return sfmResolve(top); }

// Keeps a null for each child that does not resolve, so positions match those in children;
// resolvedChildren drops the nulls.
std::vector<SFModuleScript*> SFModuleScript::mapChildren() const {
  std::vector<SFModuleScript*> list;
  for (ObjectHandle handle : children) list.push_back(sfmResolve(handle));
  return list;
}

std::vector<SFModuleScript*> SFModuleScript::resolvedChildren() const {
  std::vector<SFModuleScript*> list = mapChildren();
  list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
  return list;
}

void SFModuleScript::updateOrder() {
  // A stable exchange sort by the children's order; unresolved handles
  // sort as order 0.
  auto orderOf = [](ObjectHandle h) {
    SFModuleScript* s = sfmResolve(h);
    return s ? s->orderValue : 0;
  };
  for (size_t i = 1; i < children.size(); ++i) {
    for (size_t j = i; j > 0 && orderOf(children[j - 1]) > orderOf(children[j]); --j) {
      std::swap(children[j - 1], children[j]);
    }
  }
  // The awake children stack 1000 above this module, 100 apart.
  int32_t next = orderValue + 1000;
  // With an orderValue of 2000 the awake children get 3000, 3100, 3200 and so on. Sleeping ones
  // keep their order and use up no step.
  for (ObjectHandle handle : children) {
    SFModuleScript* child = sfmResolve(handle);
    if (!child || (child->flags & kSleeping)) continue;
    child->orderValue = next;
    next += 100;
  }
}

// Measures the visible items that have an image, limited to one tag unless kAnyTag is given.
// Without all, fully transparent items and items with tweens are left out too.
void SFModuleScript::computeBox(bool all, int32_t wantedTag) {
  if (StillFrameData* registry = StillFrameData::current()) {
    TimeFrame still;
    registry->update(still, false);
  }
  // From 1000 for the minima and -1000 for the maxima (the box's own start
  // values, not the first item's corners).
  StillFrameCornerBox corners;
  int32_t minOrder = 1000000, maxOrder = 0;
  for (StillFrameScriptDataItem* item : std::vector<StillFrameScriptDataItem*>(m_items)) {
    if (!item || (wantedTag != kAnyTag && item->tag != wantedTag) || !item->visible()) continue;
    if (item->flags2 & (StillFrameScriptDataItem::kShared | kItemForgotten | kItemDeleteMark)) {
      continue;
    }
    if (!item->image().hasName()) continue;
    if (!all && (item->colour[3] == 0.0f || item->effect.hasTweens())) continue;
    Matrix34 world(1.0f);
    item->link.worldMatrix(0, world);
    corners.add(world);
    const int32_t itemOrder = item->link.effectiveOrder(false) + orderValue;
    minOrder = std::min(minOrder, itemOrder);
    maxOrder = std::max(maxOrder, itemOrder);
  }
  // With no item counted the box shrinks to a point at the pointer, or at 0, 0 without an input
  // system, so the start values never reach the result.
  if (!corners.any) {
    corners.minX = corners.maxX = g_input ? int32_t(g_input->pointer().x) : 0;
    corners.minY = corners.maxY = g_input ? int32_t(g_input->pointer().y) : 0;
    minOrder = maxOrder = 0;
  }
  const int32_t minX = corners.minX, minY = corners.minY;
  const int32_t maxX = corners.maxX, maxY = corners.maxY;
  int32_t topOrder = orderValue;
  // Looks at direct children only, and the module's own order is the least topOrder can be.
  for (SFModuleScript* child : resolvedChildren()) {
    if (!child->asleep()) topOrder = std::max(topOrder, child->orderValue);
  }
  if (maxOrder < minOrder) minOrder = maxOrder = 0;
  const int32_t w = maxX - minX, h = maxY - minY;
  box.x = float(minX);
  box.y = float(minY);
  box.w = float(w);
  box.h = float(h);
  // The radius is half the diagonal, so a 30 by 40 box gives 25. The centre below uses integer
  // division: edges at 0 and 5 give 2.
  box.r = std::sqrt(float(w) * float(w) + float(h) * float(h)) * 0.5f;
  box.cx = float((minX + maxX) / 2);
  box.cy = float((minY + maxY) / 2);
  box.minOrder = float(minOrder);
  box.maxOrder = float(maxOrder);
  box.topOrder = float(topOrder);
}

// Applies the module's own transform to the base matrix and then the parent's matrix to the
// result. It reads parentMatrix as stored, so recomputeParent has to run first when an owner has
// moved.
void SFModuleScript::worldMatrix(Matrix34& out) const {
  out = baseMatrix;
  Matrix34 own(1.0f);
  transform.matrix(0, own);
  own.transform(out);
  parentMatrix.transform(out);
}

void SFModuleScript::setCamera(const StillFrameTransform& camera, float cameraAlpha) {
  // Taken before the assignment, so the waves come through even if camera refers to this module's
  // own transform.
  const std::vector<StillFrameWaveTerm> waves = camera.waves;
  transform = camera;
  transform.waves = waves;
  alphaValue = cameraAlpha;
}

void SFModuleScript::setClip(float x, float y, float width, float height) {
  clip[0] = x, clip[1] = y, clip[2] = width, clip[3] = height;
}

void SFModuleScript::screenRect(float& x0, float& y0, float& x1, float& y1) const {
  Matrix34 world;
  worldMatrix(world);
  // Only two opposite corners of the clip are transformed, so the second point need not have the
  // larger coordinates when the matrix rotates or mirrors.
  Vector3 a(clip[0], clip[1], 0.0f), b(clip[0] + clip[2], clip[1] + clip[3], 0.0f);
  world.transformPoint(a);
  world.transformPoint(b);
  x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y;
}

// Width and height are plain differences of the two corners and turn negative where the matrix
// mirrors an axis.
void SFModuleScript::screenRectXYWH(float& x, float& y, float& w, float& h) const {
  float x1 = 0, y1 = 0;
  screenRect(x, y, x1, y1);
  w = x1 - x;
  h = y1 - y;
}

// Refreshes the chain of owners from the top down, because the parent's worldMatrix reads the
// parent's own parentMatrix. The depth limit of 64 ends the recursion when owners name each other
// in a circle; a module without a parent gets the identity and an alpha of 1.
void SFModuleScript::recomputeParent(int depth) {
  SFModuleScript* up = depth < 64 ? parent() : nullptr;
  if (!up) {
    parentMatrix = Matrix34(1.0f);
    inheritedAlpha = 1.0f;
    return;
  }
  up->recomputeParent(depth + 1);
  up->worldMatrix(parentMatrix);
  // A top module with alpha 0.5 and its child with 0.8 give the grandchild an inherited alpha of
  // 0.4. A module's own alpha is not part of its inheritedAlpha.
  inheritedAlpha = up->inheritedAlpha * up->alphaValue;
}

void SFModuleScript::update(double dt, double time) {
  if (asleep()) return;
  // Done before anything else, so the rest of the step works with the followed module's current
  // order.
  if (SFModuleScript* followed = topModule()) orderValue = followed->orderValue - 1;
  transform.angle += float(double(transform.angular) * dt);
  if (!transform.waves.empty()) transform.updateWave(nullptr, time);
  recomputeParent(0);
  for (SFModuleDelayedCall& c : delayedCalls) c.time -= dt;
  // A false result ends the step at once, before the item lists are touched.
  if (!stepAnimations(dt)) return;
  // Items whose fade-out is over leave for the forgotten list.
  for (size_t i = 0; i < m_items.size();) {
    StillFrameScriptDataItem* item = m_items[i];
    if ((item->flags2 & kItemForgotten) && item->testForget()) {
      // The last item fills the gap, so m_items does not keep its order. The index stays put
      // because the moved item has not been tested yet.
      m_items[i] = m_items.back();
      m_items.pop_back();
      m_forgotten.push_back(item);
      continue;
    }
    ++i;
  }
  sweepForgotten();
}

// Drops the references this module holds to another one. A follower falls back to order 0, and the
// last child takes the removed one's place, so the children are unsorted until updateOrder runs
// again.
void SFModuleScript::forgetModule(ObjectHandle handle) {
  if (handle.isNull()) return;
  if (top == handle) {
    top.reset();
    orderValue = 0;
  }
  for (size_t i = 0; i < children.size(); ++i) {
    if (children[i] != handle) continue;
    children[i] = children.back();
    children.pop_back();
    break;
  }
}

void SFModuleScript::detachItem(StillFrameScriptDataItem* item) {
  // An item running its own handler cannot go now. It leaves this module
  // and the render stack (so that nothing draws it and no clear of the
  // stack frees it behind the manager's back), and the manager deletes it
  // once its handler has returned.
  item->module = nullptr;
  if (!item->forgotten()) item->forget();
  StillFrameData* registry = StillFrameData::current();
  if (registry && registry->indexOf(item) >= 0) registry->popRenderStack(item);
  // The module's own manager is asked first; the global one steps in only when there is none.
  if (SFModuleScriptManager* manager = m_module.manager()) {
    manager->adoptItem(item);
  } else if (g_sfModules) {
    g_sfModules->adoptItem(item);
  }
}

// False means the item still exists, because there is no registry or the item cannot be deleted
// now; release then passes it to detachItem.
bool SFModuleScript::deleteFromRegistry(StillFrameScriptDataItem* item) {
  StillFrameData* registry = StillFrameData::current();
  if (!registry || !item->isDeletable()) return false;
  return registry->deleteItem(item, true);
}

// Empties the lists as it goes, so a second call, such as the destructor's after an earlier
// release, finds no items or skins left to handle.
void SFModuleScript::release() {
  // Each item leaves the list before its deletion runs any handler.
  while (!m_items.empty()) {
    StillFrameScriptDataItem* item = m_items.back();
    m_items.pop_back();
    item->flags2 &= ~StillFrameScriptDataItem::kMouseOver;
    if (!deleteFromRegistry(item)) detachItem(item);
  }
  while (!m_forgotten.empty()) {
    StillFrameScriptDataItem* item = m_forgotten.back();
    m_forgotten.pop_back();
    if (!deleteFromRegistry(item)) detachItem(item);
  }
  clearDelayedCalls();
  clearAnimations();
  variables.clear();
  // Each skin has to drop this module as a referrer before the list of skins is cleared, as
  // nothing here could reach them afterwards.
  for (SFModuleData* skin : m_skins) skin->removeReferrer(&m_module);
  m_skins.clear();
}

// A null item is written as an empty name, which readItemLink takes as no reference.
int32_t SFModuleScript::writeItemLink(DataStream& stream, const StillFrameScriptDataItem* item) {
  FieldWriter w(stream);
  w.text16(item ? std::string_view(item->name) : std::string_view());
  return w.result();
}

// The named item may come later in the stream, so the target is set to null here and filled by
// restoreItemLinks. With a null target the name is still read, which keeps the stream in step.
int32_t SFModuleScript::readItemLink(DataStream& stream, StillFrameScriptDataItem** target) {
  FieldReader r(stream);
  std::string name;
  r.text16(name);
  if (!r) return r.result();
  if (target) {
    *target = nullptr;
    // A length of 0 is no reference at all.
    if (!name.empty()) sfmPendingLinks().push_back({target, name});
  }
  return r.result();
}

// Live items are searched before forgotten ones, and the first match wins where names repeat. A
// name found in neither list is logged and leaves its target null.
void SFModuleScript::restoreItemLinks() {
  for (const SfmPendingLink& link : sfmPendingLinks()) {
    StillFrameScriptDataItem* found = nullptr;
    for (StillFrameScriptDataItem* item : m_items) {
      if (item->name == link.name) {
        found = item;
        break;
      }
    }
    for (size_t i = 0; !found && i < m_forgotten.size(); ++i) {
      if (m_forgotten[i]->name == link.name) found = m_forgotten[i];
    }
    if (!found) logError("Can't restore link to SFrame %s", link.name.c_str());
    *link.target = found;
  }
  // The addresses belong to this load only; left in the list, they would be written again by the
  // next one.
  sfmPendingLinks().clear();
}

// Meant for a load that failed: the targets keep the null that readItemLink gave them.
void SFModuleScript::dropItemLinks() { sfmPendingLinks().clear(); }
