// The render lists' walks: prepare, the bucket rows, the depth, shadow and
// top-down area passes, and the chain of registered links.
#include "render/render_lists.h"

#include "render/render_list_services.h"
#include "render/video_system.h"

RenderLists* g_renderLists = nullptr;

namespace {

// Without a connected core and without a video system the answer is false, so the lists then
// behave as at higher detail.
bool detailsMinimum() {
  if (RenderListCoreService* core = renderListServices().core) return core->detailsMinimum();
  return g_video && g_video->profile().details == 0;
}

void resetCurrentShaders() {
  if (RenderListCoreService* core = renderListServices().core) core->resetCurrentShaders();
}

}  // namespace

Matrix34& RenderLists::renderCamera() {
  static Matrix34 camera(1.0f);
  return camera;
}

template <typename Visit>
void RenderLists::forEachLink(Visit visit) {
  for (RenderObjectLink* link = m_first; link;) {
    RenderObjectLink* next = link->m_next;
    visit(*link);
    // A link that left the chain meanwhile no longer knows its successor;
    // one that stayed may have gained a new one.
    if (link->m_lists == this) next = link->m_next;
    link = next;
  }
}

RenderLists::~RenderLists() {
  // The links are unhooked by hand, without clearing their bucket entries one by one, because all
  // buckets are freed below. With `m_lists` null, a link destroyed later does not reach back into
  // these lists.
  while (m_first) {
    RenderObjectLink* link = m_first;
    m_first = link->m_next;
    link->m_next = link->m_previous = nullptr;
    link->m_lists = nullptr;
  }
  m_last = nullptr;
  if (g_renderLists == this) g_renderLists = nullptr;
  freeBuckets();
}

void RenderLists::prepare() {
  SoundSectionLock hold;
  Matrix34 view;
  if (RenderListCoreService* core = renderListServices().core) {
    if (core->sceneCameraView(view)) renderCamera() = view;
  }
  // The buckets must be empty before the links prepare, since the contexts file this view's
  // entries during that walk and old ones would be drawn again.
  for (RenderDrawRow& row : rows) emptyDrawBuckets(row);
  forEachLink([](RenderObjectLink& link) { link.prepareFrame(renderCamera()); });
}

void RenderLists::draw(int32_t row, bool direct) {
  SoundSectionLock hold;
  if (direct) {
    if (row != 1) return;
    forEachLink([](RenderObjectLink& link) { link.renderDepthPass(); });
    return;
  }
  if (row < 0 || row > 1) return;
  const int32_t step = row == 1 ? 1 : -1;
  // The row is indexed afresh at every step: a context may file entries
  // while it draws, which can move the buckets.
  for (int32_t b = 0; b < rows[row].count(); ++b) {
    // With 3 entries, row 1 visits 0, 1, 2 and row 0 visits 2, 1, 0. An empty bucket starts at 0
    // or -1, and the loop condition rejects both.
    int32_t index = step > 0 ? 0 : rows[row][b].count - 1;
    while (index >= 0 && index < rows[row][b].count) {
      RenderDrawBucket& bucket = rows[row][b];
      RenderObjectLink* link = bucket.entries[index].link;
      // A context may draw several entries at once and return the index to go on from: 5 returned
      // for index 2 skips 3 and 4. An entry whose link was forgotten is null and is stepped over.
      int32_t next = link ? link->renderRange(bucket, index, step) : index + step;
      // A context that does not move on would hold the frame forever.
      if (step > 0 ? next <= index : next >= index) next = index + step;
      index = next;
    }
  }
}

void RenderLists::drawScene() {
  if (detailsMinimum()) resetCurrentShaders();
  draw(1, false);
  draw(0, false);
}

void RenderLists::drawDepthPass() {
  // `draw` enters the same section again, which works because it is re-entrant.
  SoundSectionLock hold;
  if (!detailsMinimum()) draw(1, true);
}

void RenderLists::resetFixedFunctionShaders() {
  SoundSectionLock hold;
  if (detailsMinimum()) resetCurrentShaders();
}

void RenderLists::drawShadows(float x, float z, float a) {
  forEachLink([&](RenderObjectLink& link) { link.renderShadowPass(x, z, a); });
}

// While the lock bit is set, links refuse to attach or detach, so the chain that was prepared is
// the one whose shadows are drawn.
void RenderLists::renderTopDownArea(float x, float z, float a) {
  lock();
  prepare();
  drawShadows(x, z, a);
  unlock();
}

void RenderLists::freeBuckets() {
  for (RenderDrawRow& row : rows) freeDrawBuckets(row);
}

bool RenderLists::fileEntry(int32_t row, int32_t key, const RenderDrawEntry& entry) {
  if (row < 0 || row > 1) return false;
  return fileDrawEntry(rows[row], key, entry);
}

// The first link keeps its place: inserting C into A, B gives A, C, B. `m_last` therefore changes
// only when the chain held no link or just one.
void RenderLists::insertLink(RenderObjectLink* link) {
  link->m_lists = this;
  if (!m_first) {
    link->m_previous = link->m_next = nullptr;
    m_first = m_last = link;
    return;
  }
  link->m_previous = m_first;
  link->m_next = m_first->m_next;
  if (m_first->m_next) {
    m_first->m_next->m_previous = link;
  } else {
    m_last = link;
  }
  m_first->m_next = link;
}

void RenderLists::removeLink(RenderObjectLink* link) {
  if (link->m_previous) {
    link->m_previous->m_next = link->m_next;
  } else {
    m_first = link->m_next;
  }
  if (link->m_next) {
    link->m_next->m_previous = link->m_previous;
  } else {
    m_last = link->m_previous;
  }
  link->m_next = link->m_previous = nullptr;
  link->m_lists = nullptr;
  // Entries filed earlier in this view may still point at the link, so they are cleared before its
  // owner can free it.
  forgetEntriesOf(link);
}

void RenderLists::forgetEntriesOf(const RenderObjectLink* link) {
  for (RenderDrawRow& row : rows) forgetDrawEntriesOf(row, link);
}
