#include "render/render_lists.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "render/render_list_services.h"
#include "render/video_system.h"

RenderLists* g_renderLists = nullptr;

namespace {

bool detailsMinimum() {
  if (RenderListCoreService* core = renderListServices().core) return core->detailsMinimum();
  return g_video && g_video->profile().details == 0;
}

void resetCurrentShaders() {
  if (RenderListCoreService* core = renderListServices().core) core->resetCurrentShaders();
}

// The difference of two sort distances in steps of 0.0001, truncated
// towards zero; what cannot be an int saturates (NaN counts as equal).
int64_t distanceSteps(float probed, float wanted) {
  const double steps = (double(probed) - double(wanted)) * 10000.0;
  if (std::isnan(steps)) return 0;
  if (steps >= 2147483647.0) return 2147483647;
  if (steps <= -2147483648.0) return -2147483647 - 1;
  return int64_t(int32_t(steps));
}

bool insertEntry(RenderDrawBucket& bucket, int32_t position, const RenderDrawEntry& entry) {
  if (bucket.count + 1 > bucket.capacity) {
    int64_t grown = bucket.capacity > 0 ? bucket.capacity : 1;
    while (grown < int64_t(bucket.count) + 1) grown *= 2;
    if (grown > INT32_MAX / int64_t(sizeof(RenderDrawEntry))) return false;
    void* block = std::realloc(bucket.entries, size_t(grown) * sizeof(RenderDrawEntry));
    if (!block) return false;
    bucket.entries = static_cast<RenderDrawEntry*>(block);
    std::memset(static_cast<void*>(bucket.entries + bucket.capacity), 0,
                size_t(grown - bucket.capacity) * sizeof(RenderDrawEntry));
    bucket.capacity = int32_t(grown);
  }
  std::memmove(static_cast<void*>(bucket.entries + position + 1), bucket.entries + position,
               size_t(bucket.count - position) * sizeof(RenderDrawEntry));
  bucket.entries[position] = entry;
  ++bucket.count;
  return true;
}

}  // namespace

Matrix34& RenderLists::renderCamera() {
  static Matrix34 camera(1.0f);
  return camera;
}

RenderLists::~RenderLists() {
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
  for (GrowArray<RenderDrawBucket>& row : rows) {
    for (RenderDrawBucket& bucket : row) bucket.count = 0;
  }
  for (RenderObjectLink* link = m_first; link;) {
    RenderObjectLink* next = link->m_next;
    link->prepareFrame(renderCamera());
    // A link that left the chain meanwhile no longer knows its successor.
    if (link->m_lists == this) next = link->m_next;
    link = next;
  }
}

void RenderLists::draw(int32_t row, bool direct) {
  SoundSectionLock hold;
  if (direct) {
    if (row != 1) return;
    for (RenderObjectLink* link = m_first; link; link = link->m_next) link->renderDepthPass();
    return;
  }
  if (row < 0 || row > 1) return;
  const int32_t step = row == 1 ? 1 : -1;
  // The row is indexed afresh at every step: a context may file entries
  // while it draws, which can move the buckets.
  for (int32_t b = 0; b < rows[row].count(); ++b) {
    int32_t index = step > 0 ? 0 : rows[row][b].count - 1;
    while (index >= 0 && index < rows[row][b].count) {
      RenderDrawBucket& bucket = rows[row][b];
      RenderObjectLink* link = bucket.entries[index].link;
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
  SoundSectionLock hold;
  if (!detailsMinimum()) draw(1, true);
}

void RenderLists::resetFixedFunctionShaders() {
  SoundSectionLock hold;
  if (detailsMinimum()) resetCurrentShaders();
}

void RenderLists::drawShadows(float a, float b, float c) {
  for (RenderObjectLink* link = m_first; link; link = link->m_next) {
    link->renderShadowPass(a, b, c);
  }
}

void RenderLists::freeBuckets() {
  for (GrowArray<RenderDrawBucket>& row : rows) {
    for (RenderDrawBucket& bucket : row) std::free(bucket.entries);
    row.release();
  }
}

bool RenderLists::fileEntry(int32_t row, int32_t key, const RenderDrawEntry& entry) {
  if (row < 0 || row > 1) return false;
  GrowArray<RenderDrawBucket>& buckets = rows[row];
  int32_t at = 0;
  if (buckets.findSorted(key, [](const RenderDrawBucket& bucket, int32_t k) {
        return bucket.key < k ? -1 : bucket.key > k ? 1 : 0;
      }, &at) < 0) {
    RenderDrawBucket fresh{key, nullptr, 0, 0};
    if (buckets.insert(at, fresh) < 0) return false;
  }
  RenderDrawBucket& bucket = buckets[at];
  int32_t low = 0, high = bucket.count;
  while (low < high) {
    const int32_t probe = (low + high) / 2;
    const int64_t steps = distanceSteps(bucket.entries[probe].sortDistance, entry.sortDistance);
    if (steps == 0) return insertEntry(bucket, probe, entry);
    if (steps > 0) {
      high = probe;
    } else {
      low = probe + 1;
    }
  }
  return insertEntry(bucket, low, entry);
}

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
  forgetEntriesOf(link);
}

void RenderLists::forgetEntriesOf(const RenderObjectLink* link) {
  for (GrowArray<RenderDrawBucket>& row : rows) {
    for (RenderDrawBucket& bucket : row) {
      for (int32_t i = 0; i < bucket.count; ++i) {
        if (bucket.entries[i].link == link) bucket.entries[i].link = nullptr;
      }
    }
  }
}
