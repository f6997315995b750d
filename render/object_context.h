// The render side of live objects and the draw records it files into the
// render lists: `ObjectContext`, `RenderDrawEntry` and `RenderDrawBucket`.
// A context is held by a `RenderObjectLink` (render_object_link.h).
#pragma once

#include <cstdint>

#include "core/matrix34.h"

class RenderObjectLink;

// One draw record: the link of the context that filed it and six words that
// only that context reads back when it draws the entry.
struct RenderDrawEntry {
  RenderObjectLink* link;
  int32_t instance;   // the context's own instance number (may be negative)
  int32_t values[3];  // e.g. element, part and detail level of a model
  float sortDistance;  // orders the entries of a bucket
  float extra;        // 0 where the context has none
};

// A bucket of entries under one key. It is a plain record so that the rows
// can move buckets with byte copies; the entry block is grown by doubling
// from 1 and zero-filled, and freed by the lists (`RenderLists::freeBuckets`).
struct RenderDrawBucket {
  int32_t key;
  RenderDrawEntry* entries;
  int32_t capacity;
  int32_t count;
};

// The render side of the live instances of one resource. Created with `new`
// by its resource, held and deleted by the resource's link. The operations
// are listed in the order the render lists rely on.
class ObjectContext {
 public:
  explicit ObjectContext(RenderObjectLink* owner) : owner(owner) {}
  ObjectContext(const ObjectContext&) = delete;
  ObjectContext& operator=(const ObjectContext&) = delete;

  // 0 plain, 1 model, 2 particle, 5 sprite, 6 scene.
  virtual int32_t contextKind() const { return 0; }
  // A context that deletes itself (from its own prepare or draw) leaves its
  // link without a context, which the lists then notice and step over.
  virtual ~ObjectContext();
  // Files the entries of the visible instances for this camera.
  virtual void collect(const Matrix34& camera) = 0;
  // Whether anything is to be drawn this frame; the link keeps the answer.
  virtual bool updateInstances() { return false; }
  // Draws the run of own entries that starts at `index`, walking by `step`
  // (+1 or -1); returns the first position that is not part of the run.
  virtual int32_t renderRange(RenderDrawBucket& bucket, int32_t index, int32_t step) {
    (void)bucket;
    return index + step;
  }
  // Draws the instances into the depth pass; true when handled.
  virtual bool renderDepthPass() { return false; }
  // Draws into a shadow or top-down area map with the target's three values.
  virtual bool renderShadowPass(float x, float z, float a) {
    (void)x, (void)z, (void)a;
    return false;
  }
  // True when no instance is registered any more.
  virtual bool checkReleased() { return true; }

  // The link that holds this context; every entry it files names it.
  RenderObjectLink* owner;
};
