// The layer in a saved game, and a layer taking the play state of another
// model's layer.
#include <cmath>

#include "animation/animation_instance.h"
#include "animation/animation_layer.h"
#include "core/field_io.h"
#include "core/log.h"

// The order of the fields is the format: read takes them back in the same order, so a change here
// needs the same change there. The count goes out before the instances, and a failed write ends
// the loop early.
int32_t AnimationLayer::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.f64(m_queueEnd);
  w.add(m_holdTimer.write(stream));
  w.u32(m_pendingChannel);
  w.add(m_pendingSequence.write(stream));
  w.u32(uint32_t(m_instances.size()));
  for (const std::unique_ptr<AnimationInstance>& instance : m_instances) {
    if (!w) break;
    w.add(instance->writeNamed(stream));
  }
  return w.result();
}

int32_t AnimationLayer::read(DataStream& stream) {
  destroyAll();
  m_pendingSequence.entries.release();
  m_pendingSequence.flags = 0;
  m_holdTimer.stop();
  m_trackerReset = false;

  // The queue end and the channel go through locals and reach the layer only after the whole
  // record has been read. The hold timer and the pending sequence are filled in place, so the
  // failure branch has to reset them.
  FieldReader r(stream);
  double queueEnd = 0.0;
  r.f64(queueEnd).check(std::isfinite(queueEnd));
  if (r) r.add(m_holdTimer.read(stream));
  uint32_t pendingChannel = 0;
  r.u32(pendingChannel);
  // The channel picks one of a bone's five layer weights, so 4 is the highest accepted value and 5
  // already fails the read.
  if (r && pendingChannel >= kChannelCount) {
    logError("Animation layer: channel %u out of range [0..%u]", pendingChannel,
             kChannelCount - 1);
    r.fail();
  }
  if (r) r.add(m_pendingSequence.read(stream));
  // Each instance takes at least its name's length.
  uint32_t count = 0;
  r.count(count, 2);
  for (uint32_t i = 0; r && i < count; ++i) {
    std::unique_ptr<AnimationInstance> instance;
    r.add(AnimationInstance::readNamed(stream, m_model, instance));
    // A record without a name holds no instance; the others keep their
    // start order.
    if (r && instance) m_instances.push_back(std::move(instance));
  }

  if (!r) {
    destroyAll();
    m_pendingSequence.entries.release();
    m_pendingSequence.flags = 0;
    m_holdTimer = BlenderHeader();
    m_queueEnd = 0.0;
    m_pendingChannel = 0;
    // The caller is promised a negative result on failure, so a failed reader whose result is not
    // below zero gives -1.
    return r.result() < 0 ? r.result() : -1;
  }
  m_queueEnd = queueEnd;
  m_pendingChannel = pendingChannel;
  return r.result();
}

void AnimationLayer::copyState(const AnimationLayer& other) {
  // Instances are paired by index alone, so lists of different length have no usable pairing and
  // nothing is copied.
  if (m_instances.empty() || m_instances.size() != other.m_instances.size()) return;
  for (size_t i = 0; i < m_instances.size(); ++i) {
    if (m_instances[i]->flags == other.m_instances[i]->flags) {
      m_instances[i]->copyState(*other.m_instances[i]);
    }
  }
}
