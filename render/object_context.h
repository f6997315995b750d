// The render side of the live instances of one resource, `ObjectContext`,
// and its kind codes. A context is held by a `RenderObjectLink`
// (render_object_link.h) and files `RenderDrawEntry`s into the render lists'
// buckets (render_draw_bucket.h).
#pragma once

#include <cstdint>

#include "core/matrix34.h"
#include "render/render_draw_bucket.h"

class RenderObjectLink;

// What a context is the render side of; not the game-object type codes.
enum ObjectContextKind : int32_t {
  ObjectContextKind_PLAIN = 0,
  ObjectContextKind_MODEL = 1,
  ObjectContextKind_PARTICLE = 2,
  ObjectContextKind_SPRITE = 5,
  ObjectContextKind_SCENE = 6,
};

// The render side of the live instances of one resource. Created with `new`
// by its resource, held and deleted by the resource's link. The operations
// are listed in the order the render lists rely on.
class ObjectContext {
 public:
  explicit ObjectContext(RenderObjectLink* owner) : owner(owner) {}
  ObjectContext(const ObjectContext&) = delete;
  ObjectContext& operator=(const ObjectContext&) = delete;

  virtual ObjectContextKind contextKind() const { return ObjectContextKind_PLAIN; }
  // A context that deletes itself (from its own prepare or draw) leaves its
  // link without a context, which the lists then notice and step over.
  virtual ~ObjectContext();
  // Files the entries of the visible instances for this camera (distances
  // are measured from its translation).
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
  // Draws the instances into the top-down area pass (the rain map) with the
  // area's origin x, z and a further value of the caller.
  virtual bool renderShadowPass(float x, float z, float a) {
    (void)x, (void)z, (void)a;
    return false;
  }
  // True when no instance is registered any more; a subclass reports the
  // ones still registered. The lists never ask: the link's release does, as
  // the resource managers destroy their items.
  virtual bool checkReleased() { return true; }

  // The link that holds this context; every entry it files names it.
  RenderObjectLink* owner;
};
