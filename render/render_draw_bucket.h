// The draw records that object contexts file into the render lists' two
// rows: `RenderDrawEntry`, `RenderDrawBucket`, and the filing rule that
// keeps a row sorted by key and each bucket sorted by sort distance.
#pragma once

#include <cstdint>

#include "core/grow_array.h"

class RenderObjectLink;

// One draw record: the link of the context that filed it and six words that
// only that context reads back when it draws the entry. The link stays a
// real pointer (it is how a context recognises its own entries), so on a
// 64-bit build the record is wider than seven 32-bit words.
struct RenderDrawEntry {
  RenderObjectLink* link;
  int32_t instance;    // the context's own instance number (may be negative)
  int32_t values[3];   // e.g. element, part and detail level of a model
  float sortDistance;  // orders the entries of a bucket
  float extra;         // 0 where the context has none
};

// A bucket of entries under one key. It is a plain record so that a row
// (a `GrowArray` of buckets) can move buckets with byte copies; the entry
// block grows by doubling from 1, zero-filled, and survives from frame to
// frame until `freeDrawBuckets`.
struct RenderDrawBucket {
  int32_t key;
  RenderDrawEntry* entries;
  int32_t capacity;
  int32_t count;
};

using RenderDrawRow = GrowArray<RenderDrawBucket>;

// The difference `probed - wanted` in steps of 0.0001, truncated towards
// zero. Far-apart distances (about 214748 and more) would not fit an int,
// so the steps saturate at the int range instead of wrapping; NaN counts as
// equal.
int32_t sortDistanceSteps(float probed, float wanted);

// Files an entry into the bucket of `key`, making the bucket at its sorted
// place when it is new. Within a bucket the entries stay ordered by
// increasing sort distance; when the bisection meets an entry within 0.0001
// of the new one, the new one goes before it. False when memory runs out
// (the row is then unchanged).
bool fileDrawEntry(RenderDrawRow& row, int32_t key, const RenderDrawEntry& entry);

// Sets every bucket's entry count to 0; keys and blocks stay.
void emptyDrawBuckets(RenderDrawRow& row);
// Frees every entry block and the row itself.
void freeDrawBuckets(RenderDrawRow& row);
// Clears the link word of the entries that name `link`, so that a walk
// steps over them once the link is gone.
void forgetDrawEntriesOf(RenderDrawRow& row, const RenderObjectLink* link);
