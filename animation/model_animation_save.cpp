// The component's part of a saved model: its flags, the root-motion block,
// the bone table's flags, the head tracker's state and the two layers. The
// bones, poses and tracker records are rebuilt, not saved.
#include <cmath>

#include "animation/model_animation_component.h"
#include "animation/morph_channel_array.h"
#include "core/field_io.h"
#include "core/log.h"
#include "objects/model.h"

namespace {

bool finiteRootPose(const PoseTransform& pose) {
  for (float v : pose.rotation) {
    if (!std::isfinite(v)) return false;
  }
  for (float v : pose.position) {
    if (!std::isfinite(v)) return false;
  }
  for (float v : pose.scale) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// The fixed head of the saved form: flags, the root-motion block, the bone
// table's flags and the tracker's 22 bytes; it goes through the stream in
// one piece.
constexpr size_t kHeadBytes = 4 + ModelAnimationComponent::kRootBlockBytes + 4 + 4 + 12 + 2;

}  // namespace

int32_t ModelAnimationComponent::save(DataStream& stream) {
  FieldPack<kHeadBytes> p;
  p.u32(m_flags);
  p.u8(m_rootMotionReady ? 1 : 0).u8(0).u8(0).u8(0);
  writePoseTransform(p, m_rootMotion);
  p.u32(m_boneTable.flags);
  p.u32(m_tracker.flags);
  p.f32(m_tracker.target[0]).f32(m_tracker.target[1]).f32(m_tracker.target[2]);
  p.flag8(m_tracker.hasTarget).flag8(m_tracker.freeLook);
  FieldWriter w(stream);
  w.put(p);
  for (auto& layer : m_layers) {
    if (w) w.add(layer.write(stream));
  }
  return w.result();
}

int32_t ModelAnimationComponent::load(DataStream& stream) {
  FieldReader r(stream);
  uint32_t flags = 0;
  uint8_t ready = 0;
  uint8_t filler[3] = {};
  PoseTransform root;
  uint32_t tableFlags = 0;
  HeadTrackerState tracker;
  {
    FieldUnpack<kHeadBytes> u(r);
    u.u32(flags).u8(ready).u8(filler[0]).u8(filler[1]).u8(filler[2]);
    readPoseTransform(u, root);
    u.u32(tableFlags);
    u.u32(tracker.flags).f32(tracker.target[0]).f32(tracker.target[1]).f32(tracker.target[2]);
    u.flag8(tracker.hasTarget).flag8(tracker.freeLook);
  }
  const bool finiteTarget = std::isfinite(tracker.target[0]) &&
                            std::isfinite(tracker.target[1]) && std::isfinite(tracker.target[2]);
  if (r && (!finiteRootPose(root) || !finiteTarget)) {
    logError("Model [%s] animation: broken root motion or look target in stream",
             m_model.instanceName());
    r.fail();
  }
  if (!r) return r.result();

  m_flags = flags & kKnownFlags;
  m_rootMotionReady = ready != 0;
  m_rootMotion = root;
  // Whatever was saved, the bone map is rebuilt at the next step.
  m_boneTable.flags = tableFlags | BoneTable::kDirty;
  m_tracker = tracker;
  for (auto& layer : m_layers) {
    if (r) r.add(layer.read(stream));
  }
  return r.result();
}
