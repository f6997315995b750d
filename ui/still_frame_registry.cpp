// The interface registry stand-in: items by name, their device bookkeeping
// and the passes that list what they would draw.
#include "ui/still_frame_registry.h"

#include <algorithm>

#include "core/log.h"
#include "platform/text.h"
#include "render/video_system.h"
#include "world/sky_renderer.h"

namespace {

// Every lookup by name goes through this comparison, so names that differ only in case count as
// the same item.
bool sameName(const std::string& a, const std::string& b) {
  return platform::compareNoCase(a, b) == 0;
}

}  // namespace

// Walks the list from the front and gives the first match, or end() when there is none. Adding or
// erasing items invalidates the iterator, so callers use it at once.
std::vector<std::unique_ptr<StillFrameRegistryItem>>::iterator StillFrameRegistry::findItem(
    const std::string& name) {
  return std::find_if(m_items.begin(), m_items.end(),
                      [&](const std::unique_ptr<StillFrameRegistryItem>& item) {
                        return sameName(item->name, name);
                      });
}

StillFrameScriptDataItem* StillFrameRegistry::create(const std::string& name, int32_t order) {
  auto found = findItem(name);
  // An item of that name is destroyed first, so creating "Menu" deletes "menu" and pointers to the
  // old item dangle.
  if (found != m_items.end()) m_items.erase(found);
  auto item = std::make_unique<StillFrameRegistryItem>();
  item->name = name;
  item->order = order;
  m_items.push_back(std::move(item));
  // The list holds owning pointers, so the item's address stays the same when the list grows.
  return m_items.back().get();
}

StillFrameScriptDataItem* StillFrameRegistry::findByName(const std::string& name) {
  auto found = findItem(name);
  return found == m_items.end() ? nullptr : found->get();
}

void StillFrameRegistry::deleteByName(const std::string& name) {
  auto found = findItem(name);
  if (found != m_items.end()) m_items.erase(found);
}

void StillFrameRegistry::deleteItem(StillFrameScriptDataItem* item) {
  // Matches by address, not by name; null or an item of another registry matches nothing and is
  // ignored.
  auto found = std::find_if(m_items.begin(), m_items.end(),
                            [&](const std::unique_ptr<StillFrameRegistryItem>& own) {
                              return own.get() == item;
                            });
  if (found != m_items.end()) m_items.erase(found);
}

bool StillFrameRegistry::setSource(StillFrameScriptDataItem& item, const std::string& textureName) {
  if (textureName.empty()) return false;
  // A refused name returns before the assignment, so the item keeps the source it had.
  if (m_sourceCheck && !m_sourceCheck(textureName)) return false;
  item.source = textureName;
  return true;
}

bool StillFrameRegistry::queueDrawOrFlush(StillFrameDrawRecord& record) {
  // Written as a negated test so that a NaN alpha is turned away along with nearly transparent
  // records.
  if (!(record.alpha > 0.001f)) return false;
  // The 65th record first flushes the 64 before it, then starts an empty queue at batch 0.
  if (m_queued.size() >= kDrawQueueSize) flushDrawQueue();
  QueuedDraw draw{record, {}, {}, 0};
  // The arrays belong to the caller and may change before the flush, so their contents are copied
  // now.
  if (record.quads) draw.quads.assign(record.quads, record.quads + record.quadCount);
  if (record.effects && record.effectCount > 0) {
    draw.effects.assign(record.effects, record.effects + record.effectCount);
  }
  // A record joins the batch before it when both can be drawn in one state.
  if (!m_queued.empty()) {
    const QueuedDraw& last = m_queued.back();
    // Only the record just before is compared, which keeps the drawing order: states A, A, B, A
    // get batches 0, 0, 1, 2.
    draw.batch = last.batch + (SkyRenderer::compareLayers(last.record, record) ? 0 : 1);
  }
  m_queued.push_back(std::move(draw));
  return true;
}

bool StillFrameRegistry::flushDrawQueue() {
  bool ok = true;
  if (m_batcher && !m_queued.empty()) {
    std::vector<std::vector<const StillFrameDrawRecord*>> batches;
    for (QueuedDraw& draw : m_queued) {
      // The copies stand in for the arrays the record pointed at.
      draw.record.quads = draw.quads.empty() ? nullptr : draw.quads.data();
      // The count follows the copy, so a record queued with null quads goes out with zero of them.
      draw.record.quadCount = uint16_t(draw.quads.size());
      draw.record.effects = draw.effects.empty() ? nullptr : draw.effects.data();
      draw.record.effectCount = int32_t(draw.effects.size());
      // Batch numbers start at 0 and rise by at most one, so a number equal to the size opens the
      // next batch: 0, 0, 1 makes two.
      if (batches.empty() || size_t(draw.batch) >= batches.size()) batches.emplace_back();
      batches.back().push_back(&draw.record);
    }
    if (!m_batcher->applyLayers(batches)) ok = false;
    // Runs even after applyLayers failed; either failure makes the result false.
    if (!m_batcher->applySettings()) ok = false;
  }
  if (!m_queued.empty()) ++m_flushes;
  // Cleared only now because the batches point into the queue. Records of a failed flush are
  // dropped too, not kept for another try.
  m_queued.clear();
  return ok;
}

bool StillFrameRegistry::drawScreenQuad() {
  return g_video && m_screenQuad.draw(g_video->device.d3dDevice);
}

bool StillFrameRegistry::initCore() {
  m_coreReady = true;
  return true;
}

bool StillFrameRegistry::allocate() {
  // A second call fails until releaseDeviceResources has cleared the mark.
  if (m_allocated) return logError("Can't allocate stillframe twice");
  m_allocated = true;
  return true;
}

bool StillFrameRegistry::allocateItems() {
  // Reaches only the items present now; one created later starts unmarked.
  for (auto& item : m_items) item->resourcesAllocated = true;
  return true;
}

void StillFrameRegistry::releaseDeviceResources() {
  // The items stay registered and only lose their mark, so allocateItems can set it again.
  for (auto& item : m_items) item->resourcesAllocated = false;
  m_screenQuad.release();
  m_allocated = false;
}

void StillFrameRegistry::clearAll() { m_items.clear(); }

void StillFrameRegistry::render(int32_t pass) {
  std::vector<const StillFrameRegistryItem*> chosen;
  for (const auto& item : m_items) {
    // Both sides must agree: order -5 is taken in pass 1, order 3 in pass 0.
    if ((item->order < 0) == (pass == 1)) chosen.push_back(item.get());
  }
  // Stable, so items of equal order keep the sequence in which they were created.
  std::stable_sort(chosen.begin(), chosen.end(),
                   [](const StillFrameRegistryItem* a, const StillFrameRegistryItem* b) {
                     return a->order < b->order;
                   });
  std::vector<std::string>& drawn = m_drawn[pass ? 1 : 0];
  drawn.clear();
  for (const StillFrameRegistryItem* item : chosen) drawn.push_back(item->name);
  // The pass draws what was queued before it, on top of the scene.
  if (m_batcher) m_batcher->setFlag(SkyRenderer::kFlagNoDepthTest, true);
  flushDrawQueue();
  // The batcher is not owned here, so the flag is switched off again once this flush is done.
  if (m_batcher) m_batcher->setFlag(SkyRenderer::kFlagNoDepthTest, false);
  ++m_passes;
}

bool StillFrameRegistry::update(const TimeFrame&) {
  ++m_updates;
  return true;
}
