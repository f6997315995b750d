// The item registry and render stack: lookup, creation and deletion of
// items, the per-frame update passes, the walk over the order keys, the
// draw queue and its batches, and the unit quad on the device.
//
// Item event handlers run inside the update passes, the walk and deletions,
// and they may create or delete items. Every loop over the render stack
// therefore runs over a copy of it, and an item deleted while a loop runs
// leaves the registry at once but is freed only when the outermost loop has
// ended; the loops skip it meanwhile.
#include "ui/still_frame_data.h"

#include <algorithm>
#include <cmath>

#include "core/game_time.h"
#include "core/log.h"
#include "core/memory_stream.h"
#include "input/input_system.h"
#include "platform/text.h"
#include "render/render_core.h"
#include "render/render_settings.h"
#include "render/render_state_cache.h"
#include "render/video_system.h"
#include "script/script_errors.h"
#include "ui/still_frame_item_module.h"
#include "ui/still_frame_script_data_item.h"
#include "world/sky_renderer.h"

namespace {

// The live registries, the newest last: the newest is the current one.
std::vector<StillFrameData*>& registryLiveList() {
  static std::vector<StillFrameData*> list;
  return list;
}

// The unit quad as a triangle list: position (x, y, z), then (u, v).
constexpr float kRegistryQuad[6][5] = {
    {-0.5f, -0.5f, 0.0f, 0.0f, 0.0f}, {-0.5f, 0.5f, 0.0f, 0.0f, 1.0f},
    {0.5f, -0.5f, 0.0f, 1.0f, 0.0f},  {-0.5f, 0.5f, 0.0f, 0.0f, 1.0f},
    {0.5f, -0.5f, 0.0f, 1.0f, 0.0f},  {0.5f, 0.5f, 0.0f, 1.0f, 1.0f},
};

// Records of one batch may differ this much in each clip value.
constexpr float kRegistryClipSlack = 1.0f;

// Records at or below this alpha are not drawn.
constexpr float kRegistryMinAlpha = 0.001f;

// Whether a name is one the registry cannot look up; logs why.
bool registryBadName(const char* name) {
  if (name && name[0]) return false;
  logScriptError("stillframe: SF name is %s", name ? "EMPTY STRING" : "NULL PTR");
  return true;
}

// At most `limit` characters of the name, lowered.
std::string registryLowered(const char* name, size_t limit) {
  std::string text(name);
  if (text.size() > limit) text.resize(limit);
  return platform::lowerAnsi(std::move(text));
}

bool registryClipsClose(const StillFrameDrawRecord& a, const StillFrameDrawRecord& b) {
  for (int i = 0; i < 4; ++i) {
    if (!(std::fabs(a.viewport[i] - b.viewport[i]) <= kRegistryClipSlack)) return false;
  }
  return true;
}

platform::IDirect3DDevice9* registryDevice() { return g_video ? g_video->device.d3dDevice : nullptr; }

// Removes the entry at `index`: the last entry takes its slot.
void registryRemoveAt(std::vector<StillFrameScriptDataItem*>& list, size_t index) {
  list[index] = list.back();
  list.pop_back();
}

}  // namespace

StillFrameData* StillFrameData::current() {
  const std::vector<StillFrameData*>& list = registryLiveList();
  return list.empty() ? nullptr : list.back();
}

StillFrameData::StillFrameData() {
  for (const auto& vertex : kRegistryQuad) {
    const int32_t i = m_quad.appendVertex();
    if (i < 0) break;
    m_quad.setPosition(i, Vector3(vertex[0], vertex[1], vertex[2]));
    VertexUv uv;
    uv.u = vertex[3];
    uv.v = vertex[4];
    m_quad.setUv(i, uv);
  }

  m_window = new StillFrameScriptDataItem("camera");
  const RenderSettings& settings = renderSettings();
  m_window->transform.x = 0.0f;
  m_window->transform.y = 0.0f;
  if (settings.sfVirtualWidth >= 0) m_window->transform.width = float(settings.sfVirtualWidth);
  if (settings.sfVirtualHeight >= 0) m_window->transform.height = float(settings.sfVirtualHeight);
  pressTime[0] = pressTime[1] = -1.0;
  registryLiveList().push_back(this);
}

StillFrameData::~StillFrameData() {
  // The render core clears the registry at its shutdown; a registry that
  // goes without that clear still frees the items of its render stack.
  if (!m_items.empty()) clear();
  std::vector<StillFrameData*>& list = registryLiveList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  // Parked items go too, should a loop have been left unfinished.
  for (StillFrameScriptDataItem* item : m_deletedInLoop) delete item;
  m_deletedInLoop.clear();
  delete m_window;
  m_window = nullptr;
}

// Lookup and naming.

StillFrameScriptDataItem* StillFrameData::lookup(const std::string& lowered,
                                                 int32_t* index) const {
  for (size_t i = 0; i < m_items.size(); ++i) {
    StillFrameScriptDataItem* item = m_items[i];
    if (item && item->name == lowered) {
      if (index) *index = int32_t(i);
      return item;
    }
  }
  return nullptr;
}

StillFrameScriptDataItem* StillFrameData::findByName(const char* name, int32_t* index) const {
  if (registryBadName(name)) return nullptr;
  return lookup(registryLowered(name, kLookupNameMax), index);
}

StillFrameScriptDataItem* StillFrameData::get(const char* name) const {
  if (registryBadName(name)) return nullptr;
  const std::string lowered = registryLowered(name, kNameMax);
  StillFrameScriptDataItem* item = lookup(lowered, nullptr);
  if (!item) logScriptError(" stillframe:get(%s) -> Can't find stillframe", lowered.c_str());
  return item;
}

int32_t StillFrameData::indexOf(const StillFrameScriptDataItem* item) const {
  if (!item) return -1;
  const StillFrameScriptDataItem* whole = item->owner ? item->owner : item;
  for (size_t i = 0; i < m_items.size(); ++i) {
    if (m_items[i] == whole) return int32_t(i);
  }
  return -1;
}

int32_t StillFrameData::childCount(const StillFrameScriptDataItem* parent) const {
  if (!parent) return 0;
  int32_t count = 0;
  for (const StillFrameScriptDataItem* item : m_items) {
    if (item && item->link.parent() == parent) ++count;
  }
  return count;
}

StillFrameScriptDataItem* StillFrameData::getChildObject(const StillFrameScriptDataItem* parent,
                                                         int32_t n) const {
  if (!parent) {
    reportScriptError("getChildObject(): Requested NULL ptr");
    return nullptr;
  }
  if (n >= 1) {
    int32_t seen = 0;
    for (StillFrameScriptDataItem* item : m_items) {
      if (item && item->link.parent() == parent && ++seen == n) return item;
    }
  }
  reportScriptError("[%s]:getChildObject(): Invalid index", parent->name.c_str());
  return nullptr;
}

void StillFrameData::adoptChildren(StillFrameScriptDataItem* oldParent,
                                   StillFrameScriptDataItem* newParent) {
  if (!oldParent || oldParent == newParent) return;
  for (StillFrameScriptDataItem* item : snapshot()) {
    if (!item || item->link.parent() != oldParent) continue;
    if (newParent) {
      newParent->link.reparent(item->link);
    } else {
      item->link.detach(false);
    }
  }
}

bool StillFrameData::unlinkChildren(StillFrameScriptDataItem* parent) {
  if (!parent) return false;
  bool any = false;
  for (StillFrameScriptDataItem* item : snapshot()) {
    if (!item || item->link.parent() != parent) continue;
    // Without keeping the place: that would walk the parent chain, which
    // may be a loop.
    item->link.detach(false);
    any = true;
  }
  return any;
}

StillFrameScriptDataItem* StillFrameData::findScrollOwner(
    const StillFrameScriptDataItem* item) const {
  if (!item) return nullptr;
  for (StillFrameScriptDataItem* owner : m_items) {
    if (owner && owner->scroll.isHandle(item)) return owner;
  }
  return nullptr;
}

bool StillFrameData::childrenBounds(const StillFrameScriptDataItem* parent, float& x0, float& y0,
                                    float& x1, float& y1) const {
  if (!parent) return false;
  // The box starts as the screen's far corner to the origin (an empty box)
  // and each visible child widens it.
  const RenderSettings& settings = renderSettings();
  float bx0 = float(settings.sfVirtualWidth), by0 = float(settings.sfVirtualHeight);
  float bx1 = 0.0f, by1 = 0.0f;
  bool any = false;
  for (const StillFrameScriptDataItem* item : m_items) {
    if (!item || item->link.parent() != parent || !item->visible()) continue;
    const StillFrameTransform& t = item->transform;
    bx0 = std::min(bx0, t.x);
    by0 = std::min(by0, t.y);
    bx1 = std::max(bx1, t.x + t.width);
    by1 = std::max(by1, t.y + t.height);
    any = true;
  }
  x0 = bx0, y0 = by0, x1 = bx1, y1 = by1;
  return any;
}

namespace {

// Whole units of a corner, truncated toward zero. Placements from damaged
// saved data can lie anywhere: a corner is held within a billion units, so
// that no conversion and no width or centre of the box leaves the integer
// range, and one that is not a number counts as 0.
int32_t cornerUnits(float v) {
  constexpr float kLimit = 1.0e9f;
  if (!(v == v)) return 0;
  return int32_t(std::max(-kLimit, std::min(kLimit, v)));
}

}  // namespace

void StillFrameCornerBox::add(const Matrix34& world) {
  static const float kCorners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}};
  for (const auto& corner : kCorners) {
    Vector3 p(corner[0], corner[1], 0.0f);
    world.transformPoint(p);
    const int32_t x = cornerUnits(p.x), y = cornerUnits(p.y);
    minX = std::min(minX, x), maxX = std::max(maxX, x);
    minY = std::min(minY, y), maxY = std::max(maxY, y);
  }
  any = true;
}

StillFrameData::Bounds StillFrameData::cursorItemsBounds() const {
  LoopScope loop(*this);
  StillFrameCornerBox box;
  for (StillFrameScriptDataItem* item : snapshot()) {
    if (!live(item) || !item->link.followsCursor() || !item->visible()) continue;
    if ((item->flags2 & StillFrameScriptDataItem::kShared) || item->colour[3] == 0.0f) continue;
    if (!item->image().hasTexture() || (item->flags & StillFrameScriptDataItem::kUi)) continue;
    // The cursor callback is a script: it may delete the item.
    Matrix34 world(1.0f);
    item->link.worldMatrix(0, world);
    if (!live(item)) continue;
    box.add(world);
  }
  Bounds bounds;
  if (box.any) {
    bounds.x = box.minX, bounds.y = box.minY;
    bounds.w = box.maxX - box.minX, bounds.h = box.maxY - box.minY;
  } else if (g_input) {
    bounds.x = int32_t(g_input->pointer().x);
    bounds.y = int32_t(g_input->pointer().y);
  }
  return bounds;
}

// Creation, push, pop and deletion.

StillFrameScriptDataItem* StillFrameData::create(std::string& name) {
  name = platform::lowerAnsi(std::move(name));
  StillFrameScriptDataItem* item = nullptr;
  if (name.compare(0, 5, "$auto") == 0) {
    item = new StillFrameScriptDataItem(nullptr);
  } else {
    if (name.empty()) {
      logScriptError("stillframe: SF name is %s", "EMPTY STRING");
      return nullptr;
    }
    // Names are looked up by their first characters only: keep no more.
    if (name.size() > kLookupNameMax) name.resize(kLookupNameMax);
    if (lookup(name, nullptr)) {
      reportScriptError(" stillframe:create(%s)  -> This name already used", name.c_str());
      return nullptr;
    }
    item = new StillFrameScriptDataItem(name.c_str());
  }
  m_items.push_back(item);
  return item;
}

StillFrameScriptDataItem* StillFrameData::create(const char* name) {
  if (!name) {
    logScriptError("stillframe: SF name is %s", "NULL PTR");
    return nullptr;
  }
  std::string text(name);
  return create(text);
}

StillFrameScriptDataItem* StillFrameData::createForLoad(StillFrameItemModule* module) {
  auto* item = new StillFrameScriptDataItem("load...");
  item->module = module;
  return item;
}

StillFrameScriptDataItem* StillFrameData::clone(StillFrameScriptDataItem* source,
                                                const char* name) {
  if (!source) return nullptr;
  StillFrameScriptDataItem* copy =
      source->module ? source->module->createModuleItem(name) : create(name);
  if (!copy) return nullptr;
  const std::string copyName = copy->name;
  MemoryStream stream;
  if (source->save(stream) < 0) {
    reportScriptError("Error save sf(%s) data to stream", source->name.c_str());
    return nullptr;
  }
  stream.seekTo(0);
  if (copy->load(stream) < 0) {
    reportScriptError("Error Load sf(%s) data to stream", copyName.c_str());
    return nullptr;
  }
  if (copy->module) copy->module->restoreItemLinks();
  copy->allocate(false);
  copy->name = copyName;
  copy->events.clear();
  return copy->owner;
}

bool StillFrameData::pushRenderStack(StillFrameScriptDataItem* item, bool reload,
                                     bool skipAllocation) {
  if (!item || parked(item) || item == m_window || indexOf(item) >= 0) return false;
  m_items.push_back(item);
  if (!skipAllocation) item->allocate(reload);
  return true;
}

bool StillFrameData::popRenderStack(StillFrameScriptDataItem* item) {
  const int32_t index = indexOf(item);
  if (index < 0) {
    reportScriptError("Can't pop SF [%s] - SF not in render stack", item ? item->name.c_str() : "");
    return false;
  }
  item->releaseResources();
  // The release may have changed the stack: find the item again.
  const int32_t now = indexOf(item);
  if (now >= 0) registryRemoveAt(m_items, size_t(now));
  return true;
}

void StillFrameData::detachFromStack(StillFrameScriptDataItem* item, int32_t index) {
  if (index >= 0) {
    StillFrameScriptDataItem::leaveMouseOver(*item);
    // The handler may have changed the stack.
    if (size_t(index) >= m_items.size() || m_items[size_t(index)] != item) index = indexOf(item);
  }
  dropMouseItem(item);
  if (m_overItem == item) m_overItem = nullptr;
  auto marked = std::find(m_markedOver.begin(), m_markedOver.end(), item);
  if (marked != m_markedOver.end()) {
    *marked = m_markedOver.back();
    m_markedOver.pop_back();
  }
  if (index >= 0 && size_t(index) < m_items.size() && m_items[size_t(index)] == item) {
    registryRemoveAt(m_items, size_t(index));
  }
}

bool StillFrameData::parked(const StillFrameScriptDataItem* item) const {
  return std::find(m_deletedInLoop.begin(), m_deletedInLoop.end(), item) != m_deletedInLoop.end();
}

bool StillFrameData::live(const StillFrameScriptDataItem* item) const {
  return item && (m_deletedInLoop.empty() || !parked(item));
}

void StillFrameData::destroy(StillFrameScriptDataItem* item) {
  item->release();
  if (m_loopDepth > 0) {
    m_deletedInLoop.push_back(item);
  } else {
    delete item;
  }
}

void StillFrameData::endLoop() const {
  if (--m_loopDepth > 0) return;
  m_loopDepth = 0;
  // Freeing runs no handlers, but take the list first all the same.
  std::vector<StillFrameScriptDataItem*> parkedItems;
  parkedItems.swap(m_deletedInLoop);
  for (StillFrameScriptDataItem* item : parkedItems) delete item;
}

bool StillFrameData::deleteItem(StillFrameScriptDataItem* item, bool skipSearch,
                                bool keepChildren) {
  if (!item) return reportScriptError("stillframe:del(obj_image)  -> argument must be not NULL");
  item = sfItemOwner(item);
  // The root and items already deleted are never found.
  const bool known = item != m_window && !parked(item);
  int32_t index = known ? indexOf(item) : -1;
  if (!known || (!skipSearch && index < 0)) {
    return reportScriptError("[%s]:stillframe:del(obj_image)  -> Object not found",
                             item->name.c_str());
  }
  if (!item->isDeletable()) {
    return logScriptError(
        "**DELETING IGNORED** Image [%s] cannot delete self inside event handler. Delete method "
        "must be in 'release' method.",
        item->name.c_str());
  }
  detachFromStack(item, index);
  if (!keepChildren) unlinkChildren(item);
  destroy(item);
  return true;
}

bool StillFrameData::deleteByName(const char* name) {
  if (registryBadName(name)) return false;
  const std::string lowered = registryLowered(name, kLookupNameMax);
  int32_t index = -1;
  StillFrameScriptDataItem* item = lookup(lowered, &index);
  if (!item) {
    return reportScriptError("stillframe:del(%s)  -> Object with requested name not found",
                             lowered.c_str());
  }
  if (!item->isDeletable()) {
    return logScriptError(
        "**DELETING IGNORED** Image cannot delete self [%s] inside event handler. Delete method "
        "must be in 'release' method.",
        item->name.c_str());
  }
  detachFromStack(item, index);
  unlinkChildren(item);
  destroy(item);
  return true;
}

void StillFrameData::clear() {
  clearSelection();
  LoopScope loop(*this);
  for (StillFrameScriptDataItem* item : snapshot()) {
    if (live(item)) item->clear();
  }
  // The clears may have changed the stack: delete what is in it now.
  std::vector<StillFrameScriptDataItem*> items;
  items.swap(m_items);
  for (StillFrameScriptDataItem* item : items) {
    if (live(item)) destroy(item);
  }
  m_items.clear();
  m_items.shrink_to_fit();
  std::vector<Batch>().swap(m_drawQueue);
  m_flushBatches.clear();
  m_flushBatches.shrink_to_fit();
}

// Per frame and per pass.

bool StillFrameData::update(const TimeFrame& frame, bool mouseHandling) {
  updateDelayedOverDelay();
  if (mouseHandling) updateMouseOver(false);
  LoopScope loop(*this);
  const std::vector<StillFrameScriptDataItem*> items = snapshot();
  for (StillFrameScriptDataItem* item : items) {
    if (item) item->flags2 &= ~StillFrameScriptDataItem::kUpdated;
  }
  bool settled = false;
  for (int pass = 0; pass < kUpdatePasses && !settled; ++pass) {
    settled = true;
    for (StillFrameScriptDataItem* item : items) {
      if (!live(item)) continue;
      if (!item->update(frame)) settled = false;
      if (onItemUpdated && live(item)) onItemUpdated(*item);
    }
  }
  if (!settled) {
    logScriptError("Found SF loop: break all items parent links in loop:");
    for (StillFrameScriptDataItem* item : snapshot()) {
      if (!item || (item->flags2 & StillFrameScriptDataItem::kUpdated)) continue;
      item->link.cutParent();
      logScriptError("Found SF loop: break sf [%s]", item->name.c_str());
    }
  }
  return true;
}

bool StillFrameData::render(int32_t pass) {
  if (m_items.empty()) return true;
  if (m_batcher) m_batcher->setFlag(kWalkClearedFlags, false);
  TimeFrame frame = currentTimeFrame();
  frame.clocks[0] = frame.clocks[1];
  const bool secondPass = pass == 1;
  {
    // Queued records point into their items (the texture slots): an item
    // deleted during the walk is freed only after the flush.
    LoopScope loop(*this);
    const std::vector<StillFrameScriptDataItem*> items = snapshot();
    int64_t key = kFirstKey;
    while (key >= kFirstKey && key < kEndKey) {
      int64_t next = kEndKey;
      for (StillFrameScriptDataItem* item : items) {
        if (!live(item) || item->image().inSecondPass() != secondPass || !item->visible()) continue;
        int64_t reported = key;
        // Only a key above the current one moves the walk on.
        if (item->renderPass(reported, frame) && reported > key && reported < next) {
          next = reported;
        }
      }
      key = next;
    }
    flushDrawQueue();
  }
  if (g_renderCore && g_renderCore->stateCache) {
    g_renderCore->stateCache->setRenderState(platform::D3DRS_DESTBLEND, platform::D3DBLEND_INVSRCALPHA);
  }
  return true;
}

bool StillFrameData::queueDrawOrFlush(const StillFrameDrawRecord& record) {
  if (!(record.alpha > kRegistryMinAlpha)) return false;
  return queueDraw(record);
}

bool StillFrameData::queueDraw(const StillFrameDrawRecord& record) {
  Batch* target = nullptr;
  for (size_t i = 0; i < m_drawQueue.size(); ++i) {
    Batch& batch = m_drawQueue[i];
    const StillFrameDrawRecord& last = batch.records.back();
    if (!SkyRenderer::compareLayers(last, record) || !registryClipsClose(last, record)) continue;
    if (last.key == record.key || i + 1 == m_drawQueue.size()) {
      target = &batch;
      break;
    }
  }
  if (!target) {
    m_drawQueue.emplace_back();
    target = &m_drawQueue.back();
  }
  target->records.push_back(record);
  StillFrameDrawRecord& copy = target->records.back();
  target->waves.emplace_back();
  if (record.effects && record.effectCount > 0) {
    std::vector<StillFrameWaveTerm>& waves = target->waves.back();
    waves.assign(record.effects, record.effects + record.effectCount);
    copy.effects = waves.data();
  } else {
    copy.effects = nullptr;
    copy.effectCount = 0;
  }
  target->quads.emplace_back();
  if (record.quads && record.quadCount > 0) {
    std::vector<ParticleQuad>& quads = target->quads.back();
    quads.assign(record.quads, record.quads + record.quadCount);
    copy.quads = quads.data();
  } else {
    copy.quads = nullptr;
    copy.quadCount = 0;
  }
  return true;
}

void StillFrameData::flushDrawQueue() {
  if (m_drawQueue.empty()) return;
  if (m_batcher) {
    m_flushBatches.resize(m_drawQueue.size());
    for (size_t i = 0; i < m_drawQueue.size(); ++i) {
      std::vector<const StillFrameDrawRecord*>& batch = m_flushBatches[i];
      batch.clear();
      for (const StillFrameDrawRecord& record : m_drawQueue[i].records) batch.push_back(&record);
    }
    m_batcher->applyLayers(m_flushBatches);
    // Draws what is left and lets go of the records.
    m_batcher->applySettings();
    for (std::vector<const StillFrameDrawRecord*>& batch : m_flushBatches) batch.clear();
  }
  m_drawQueue.clear();
}

void StillFrameData::initRecord(StillFrameDrawRecord& record) {
  record = StillFrameDrawRecord();
  record.flags = 0;
  record.alpha = 0.0f;
  for (float& c : record.colour) c = 0.0f;
  const RenderSettings& settings = renderSettings();
  record.viewport[0] = 0.0f;
  record.viewport[1] = 0.0f;
  record.viewport[2] = float(settings.sfVirtualWidth);
  record.viewport[3] = float(settings.sfVirtualHeight);
  record.effects = nullptr;
  record.effectCount = 0;
}

bool StillFrameData::allocateAll() {
  LoopScope loop(*this);
  bool ok = true;
  for (StillFrameScriptDataItem* item : snapshot()) {
    if (live(item) && !item->allocate(false)) ok = false;
  }
  return ok;
}

bool StillFrameData::releaseAll() {
  {
    LoopScope loop(*this);
    for (StillFrameScriptDataItem* item : snapshot()) {
      if (live(item)) item->releaseResources();
    }
  }
  m_quad.uploaded = false;
  m_vertexBufferReady = false;
  return m_quad.deviceBuffer.release();
}

bool StillFrameData::createVertexBuffer() {
  if (m_vertexBufferReady) return true;
  platform::IDirect3DDevice9* device = registryDevice();
  if (!device) return false;
  if (!m_quad.uploadToDevice(device, 0)) return logError("Cannot create stillframe vertex buffer");
  m_vertexBufferReady = true;
  return true;
}

bool StillFrameData::drawScreenQuad() {
  platform::IDirect3DDevice9* device = registryDevice();
  if (!device || !m_quad.deviceBuffer.bindVertexStream()) return false;
  if (g_renderCore) g_renderCore->commitDrawState(false);
  return device->DrawPrimitive(platform::D3DPT_TRIANGLELIST, 0, 2) == platform::D3D_OK;
}

bool StillFrameData::clearSelection() {
  lastLeftPress = lastRightPress = 0.0;
  clickLockUntil = 0.0;
  pressTime[0] = pressTime[1] = -1.0;
  m_overItem = nullptr;
  m_markedOver.clear();
  m_mouseChain.clear();
  m_buttonTargets.clear();
  return true;
}
