// Filing of draw entries: bisection on the bucket key, then on the sort
// distance in steps of 0.0001.
#include "render/render_draw_bucket.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Keeps draw entries sorted as they are filed, so that no separate sort is needed. fileDrawEntry
// finds or makes the bucket of a key, bisects its entries by distance and has the entry inserted
// there, growing the block when it is full. Emptying resets only the counts, so later frames reuse
// the memory until freeDrawBuckets.
bool insertEntry(RenderDrawBucket& bucket, int32_t position, const RenderDrawEntry& entry) {
  if (bucket.count + 1 > bucket.capacity) {
    int64_t grown = bucket.capacity > 0 ? bucket.capacity : 1;
    while (grown < int64_t(bucket.count) + 1) grown *= 2;
    if (grown > INT32_MAX / int64_t(sizeof(RenderDrawEntry))) return false;
    // The result goes into a local first: on failure the old block is still valid and still owned
    // by the bucket.
    void* block = std::realloc(bucket.entries, size_t(grown) * sizeof(RenderDrawEntry));
    if (!block) return false;
    bucket.entries = static_cast<RenderDrawEntry*>(block);
    std::memset(static_cast<void*>(bucket.entries + bucket.capacity), 0,
                size_t(grown - bucket.capacity) * sizeof(RenderDrawEntry));
    bucket.capacity = int32_t(grown);
  }
  // The ranges overlap, so memcpy would not do. At position == count nothing is moved.
  std::memmove(static_cast<void*>(bucket.entries + position + 1), bucket.entries + position,
               size_t(bucket.count - position) * sizeof(RenderDrawEntry));
  bucket.entries[position] = entry;
  ++bucket.count;
  return true;
}

}  // namespace

int32_t sortDistanceSteps(float probed, float wanted) {
  // The difference is taken in single precision, as the distances are kept;
  // only the scaling is widened so that the range test below is exact.
  const float difference = probed - wanted;
  const double steps = double(difference) * 10000.0;
  // NaN fails both range tests below, and converting it to an integer is undefined, so it is
  // caught first.
  if (std::isnan(steps)) return 0;
  if (steps >= 2147483647.0) return INT32_MAX;
  if (steps <= -2147483648.0) return INT32_MIN;
  return int32_t(steps);
}

bool fileDrawEntry(RenderDrawRow& row, int32_t key, const RenderDrawEntry& entry) {
  int32_t at = 0;
  const bool found =
      row.findSorted(key,
                     [](const RenderDrawBucket& bucket, int32_t k) {
                       return bucket.key < k ? -1 : bucket.key > k ? 1 : 0;
                     },
                     &at) >= 0;
  if (!found) {
    const RenderDrawBucket fresh{key, nullptr, 0, 0};
    if (row.insert(at, fresh) < 0) return false;
  }
  // Taken only after the insert, which can move the buckets in memory.
  RenderDrawBucket& bucket = row[at];
  int32_t low = 0, high = bucket.count;
  while (low < high) {
    const int32_t probe = low + (high - low) / 2;
    // Filing 3.0 among 1.0, 2.0 and 4.0 probes 2.0 (-10000 steps, low becomes 2), then 4.0
    // (+10000, high becomes 2), and inserts at 2.
    const int32_t steps = sortDistanceSteps(bucket.entries[probe].sortDistance, entry.sortDistance);
    if (steps == 0) {
      low = probe;
      break;
    }
    if (steps > 0) {
      high = probe;
    } else {
      low = probe + 1;
    }
  }
  if (insertEntry(bucket, low, entry)) return true;
  // A bucket made for this entry alone would otherwise stay behind empty.
  if (!found) row.removeAt(at);
  return false;
}

void emptyDrawBuckets(RenderDrawRow& row) {
  for (RenderDrawBucket& bucket : row) bucket.count = 0;
}

void freeDrawBuckets(RenderDrawRow& row) {
  // Buckets are plain records that free nothing themselves, so their blocks must go before the row
  // does.
  for (RenderDrawBucket& bucket : row) std::free(bucket.entries);
  row.release();
}

void forgetDrawEntriesOf(RenderDrawRow& row, const RenderObjectLink* link) {
  for (RenderDrawBucket& bucket : row) {
    for (int32_t i = 0; i < bucket.count; ++i) {
      // The entry stays in place with a null link, which leaves the order and count intact.
      if (bucket.entries[i].link == link) bucket.entries[i].link = nullptr;
    }
  }
}
