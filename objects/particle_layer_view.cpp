// What a layer shows: the area and per-point view tests, the bounds that
// the visibility registry keeps, and the 2D quads of the visible particles
// queued in an interface draw record.
#include <algorithm>
#include <cmath>

#include "objects/intersection_sphere.h"
#include "objects/model_services.h"
#include "objects/particle_layer.h"
#include "objects/particle_owner.h"
#include "objects/particle_settings.h"
#include "objects/zelk_particle_data.h"
#include "render/dx_texture_handler.h"
#include "render/render_device.h"
#include "render/render_settings.h"
#include "render/still_frame_services.h"
#include "render/texture_slot.h"

namespace {

// One world unit is this many virtual pixels.
constexpr float kPixelsPerUnit = 100.0f;
constexpr float kHalfPi = 1.57075f;
constexpr float kPi = 3.1415f;
constexpr float kTwoPi = 6.283f;

float quadAngle(const Vector3& up) {
  if (up.y == 0.0f) return up.x > 0.0f ? kHalfPi : -kHalfPi;
  float angle = -std::atan2(-up.x, -up.y);
  if (angle > kPi) angle -= kTwoPi;
  if (angle < -kPi) angle += kTwoPi;
  return angle;
}

uint32_t quadColour(const float colour[4]) {
  const uint32_t alpha = colorToD3DColor(colour[3], 0.0f, 0.0f) >> 16;
  return (alpha << 24) | colorToD3DColor(colour[0], colour[1], colour[2]);
}

// The frame of a point, held to the table: rows and frames of a loaded
// point or of a table that changed since may lie outside it.
const ParticleFrame& frameFor(const ParticleFrameTable& table, const ParticlePoint& q) {
  static const ParticleFrame kNoFrame;
  const int32_t rows = table.rowCount();
  if (rows == 0) return kNoFrame;
  const int32_t row = std::min(int32_t(q.frameRow), rows - 1);
  const int32_t frames = table.frameCount(row);
  if (frames == 0) return kNoFrame;
  const ParticleFrame* frame = table.frame(row, std::min(int32_t(q.frame), frames - 1));
  return frame ? *frame : kNoFrame;
}

}  // namespace

bool ParticleLayer::updateVisibility() {
  bool passes;
  if (m_owner->freeCameraView()) {
    SceneCameraView* camera = m_owner->sceneCamera();
    passes = !camera || camera->frustum().intersects(&bounds);
  } else {
    passes = m_owner->layerInVisibleArea(layerIndex);
  }
  if (!passes) {
    flags &= ~(kAreaTested | kInView);
    return false;
  }
  flags |= kAreaTested;
  const bool inView = testPoints();
  if (inView) {
    flags |= kInView;
  } else {
    flags &= ~kInView;
  }
  return inView;
}

bool ParticleLayer::testPoints() {
  if (flags & kInterface) {
    for (ParticlePoint& q : points) q.inView = 1;
    return true;
  }
  SceneCameraView* camera = m_owner->sceneCamera();
  if (!camera) {
    for (ParticlePoint& q : points) q.inView = 0;
    return false;
  }
  const Intersection& frustum = camera->frustum();
  bool any = false;
  IntersectionSphere sphere;
  for (ParticlePoint& q : points) {
    sphere.setupAt(q.worldCopy, q.halfWidth + q.halfHeight);
    q.inView = frustum.intersects(&sphere) ? 1 : 0;
    any = any || q.inView;
  }
  return any;
}

void ParticleLayer::updateBounds() {
  const float minSize = particleSettings().minParticleAabbSize;
  if (points.count() == 0) {
    bounds.setupUniform(m_owner->worldTransform(), minSize);
  } else {
    Vector3 lo(1e8f, 1e8f, 1e8f), hi(-1e8f, -1e8f, -1e8f);
    for (const ParticlePoint& q : points) {
      float r = q.halfWidth + q.halfHeight;
      // Also replaces a size that is not a number.
      if (!(r >= 0.0f && r <= 100.0f)) r = minSize;
      const Vector3& at = q.worldCopy;
      lo = Vector3(std::min(lo.x, at.x - r), std::min(lo.y, at.y - r), std::min(lo.z, at.z - r));
      hi = Vector3(std::max(hi.x, at.x + r), std::max(hi.y, at.y + r), std::max(hi.z, at.z + r));
    }
    auto halfOf = [](float a, float b) {
      const float h = (b - a) * 0.5f;
      return h < 0.2f ? 0.5f : h;
    };
    const Vector3 half(halfOf(lo.x, hi.x), halfOf(lo.y, hi.y), halfOf(lo.z, hi.z));
    Matrix34 placement(1.0f);
    placement.t = Vector3(lo.x + half.x, lo.y + half.y, lo.z + half.z);
    bounds.setupHalfSizes(placement, half);
  }
  const Vector3& now = bounds.halfSizes();
  bool grew = false;
  for (int axis = 0; axis < 3; ++axis) {
    float& largest = (&largestHalfSizes.x)[axis];
    const float size = (&now.x)[axis];
    if (size > largest) {
      largest = size;
      grew = true;
    }
  }
  if (grew) m_owner->requestRegistryUpdate();
}

bool ParticleLayer::draw(StillFrameDrawRecord* record, ParticleLayerData& layerData) {
  if (!(flags & kActive)) return true;
  if (points.count() == 0) return false;
  if (!(flags & kInterface) || !record) return true;
  quads.clear();
  quads.reserve(size_t(points.count()));
  const float height = float(renderSettings().sfVirtualHeight);
  for (const ParticlePoint& q : points) {
    if (!q.inView) continue;
    // The record counts its quads in 16 bits.
    if (quads.size() == 0xFFFF) break;
    const Vector3& at = q.worldPosition;
    const ParticleFrame& frame = frameFor(layerData.frames, q);
    ParticleQuad quad;
    quad.left = (at.x - q.halfWidth) * kPixelsPerUnit;
    quad.firstY = height - (at.y - q.halfHeight) * kPixelsPerUnit;
    quad.right = (at.x + q.halfWidth) * kPixelsPerUnit;
    quad.secondY = height - (at.y + q.halfHeight) * kPixelsPerUnit;
    quad.angle = quadAngle(q.up);
    quad.frameFlags = frame.flags;
    if (q.flip & kParticleFlipHorizontal) quad.frameFlags |= ParticleQuad::kFlipHorizontal;
    if (q.flip & kParticleFlipVertical) quad.frameFlags |= ParticleQuad::kFlipVertical;
    std::copy(frame.rect, frame.rect + 4, quad.frameRect);
    quad.colour = quadColour(q.colour);
    quads.push_back(quad);
  }
  if (quads.empty()) return true;
  // The slot is the description's; drawing may load its textures.
  TextureSlot& texture = layerData.frames.texture;
  record->texture = &texture;
  if (!texture.enabled) return true;
  const DXTextureHandler* handler = texture.currentHandler();
  if ((!handler || !handler->deviceTexture()) && !texture.allocateHandlers()) return false;
  m_owner->clearDrawnIntoRecord();
  record->reserved = 0;
  record->quadCount = uint16_t(quads.size());
  record->quads = quads.data();
  record->drawWordA = layerData.drawWordA;
  record->drawWordB = layerData.drawWordB;
  record->flags |= StillFrameDrawRecord::kFlagHasParticles;
  // The quads are in virtual pixels already: the local transform undoes the
  // final one, so that each lands where its particle is. A half-unit shift
  // here would move every quad by half the item's size.
  if (record->flags & StillFrameDrawRecord::kFlagNeedsSetup) {
    record->inverseTransform.setInverse(record->transform);
    record->flags &= ~StillFrameDrawRecord::kFlagNeedsSetup;
  }
  if (StillFrameDrawQueue* queue = stillFrameDrawQueue()) queue->queueDrawOrFlush(*record);
  return true;
}
