// An animation instance in saved games: its record and the named form the
// layers write.
#include <cmath>
#include <string>

#include "animation/animation_data_managers.h"
#include "animation/animation_instance.h"
#include "core/field_io.h"
#include "core/log.h"

namespace {

// Ten floats, 40 bytes, in the order readPose expects.
void writePose(FieldWriter& w, const PoseTransform& pose) {
  for (float v : pose.rotation) w.f32(v);
  for (float v : pose.position) w.f32(v);
  for (float v : pose.scale) w.f32(v);
}

void readPose(FieldReader& r, PoseTransform& pose) {
  for (float& v : pose.rotation) r.f32(v);
  for (float& v : pose.position) r.f32(v);
  for (float& v : pose.scale) r.f32(v);
}

// A single NaN or infinity in the ten values rejects the whole pose.
bool finitePose(const PoseTransform& pose) {
  for (float v : pose.rotation) {
    if (!std::isfinite(v)) return false;
  }
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(pose.position[i]) || !std::isfinite(pose.scale[i])) return false;
  }
  return true;
}

}  // namespace

// The size adds up as 4 for the mark and filler, 4 for the weight, 16 for the cursor and twice 40
// for the poses: 104 bytes.
int32_t AnimationRootState::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.flag8(valid).u8(0).u8(0).u8(0).f32(weight);
  w.i32(cursor.frame0).i32(cursor.frame1).f64(cursor.fraction);
  writePose(w, previous);
  writePose(w, delta);
  return w.result();
}

// Everything is read into a local state first, so a short or invalid record leaves this one
// unchanged.
int32_t AnimationRootState::read(DataStream& stream) {
  AnimationRootState loaded;
  uint8_t filler[3];
  FieldReader r(stream);
  r.flag8(loaded.valid).bytes(filler, 3).f32(loaded.weight);
  r.i32(loaded.cursor.frame0).i32(loaded.cursor.frame1).f64(loaded.cursor.fraction);
  readPose(r, loaded.previous);
  readPose(r, loaded.delta);
  if (!r) return r.result();
  // The root motion moves the model: values that are not numbers would
  // take its placement with them.
  if (!std::isfinite(loaded.weight) || !std::isfinite(loaded.cursor.fraction) ||
      !finitePose(loaded.previous) || !finitePose(loaded.delta)) {
    logError("Invalid animation root motion data");
    return -1;
  }
  *this = loaded;
  return r.result();
}

// The order of fields here is the format and must match read() step for step.
int32_t AnimationInstance::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.add(time.write(stream));
  w.add(envelope.write(stream));
  w.u32(channel).u32(flags).u64(inside);
  w.add(root.write(stream));
  w.f32(entryWeight);
  return w.result();
}

// The values land in locals and are taken over only after all checks, so a failed read leaves the
// instance playing as before.
int32_t AnimationInstance::read(DataStream& stream) {
  AnimationTime loadedTime;
  BlenderHeader loadedEnvelope;
  AnimationRootState loadedRoot;
  uint32_t loadedChannel = 0, loadedFlags = 0;
  uint64_t loadedInside = 0;
  float loadedWeight = 0.0f;
  FieldReader r(stream);
  r.add(loadedTime.read(stream));
  r.add(loadedEnvelope.read(stream));
  r.u32(loadedChannel).u32(loadedFlags).u64(loadedInside);
  r.add(loadedRoot.read(stream));
  r.f32(loadedWeight);
  if (!r) return r.result();
  // The channel later selects one of five weights, and a weight that is no number would spread
  // into every blended pose.
  if (loadedChannel >= uint32_t(kChannels) || !std::isfinite(loadedWeight)) {
    logError("Animation [%s]: invalid channel %u or weight", name, loadedChannel);
    return -1;
  }
  // The record replaces the play state; a registered instance leaves its
  // item first, since the restored one is not registered.
  if (pushed()) pop();
  time = loadedTime;
  envelope = loadedEnvelope;
  channel = loadedChannel;
  flags = (loadedFlags & ~kPushed) | kRestored;
  inside = loadedInside;
  // Held-back crossings belong to the play state just replaced and would fire for the wrong
  // position.
  pendingEnter = pendingLeave = 0;
  root = loadedRoot;
  entryWeight = loadedWeight;
  return r.result();
}

// An empty name is written as its length alone, with no record behind it; readNamed relies on
// that.
int32_t AnimationInstance::writeNamed(DataStream& stream) const {
  FieldWriter w(stream);
  const std::string text(name);
  w.text16(text);
  if (!text.empty()) w.add(write(stream));
  return w.result();
}

int32_t AnimationInstance::readNamed(DataStream& stream, Model* model,
                                     std::unique_ptr<AnimationInstance>& out) {
  // Cleared first, so that each early return below leaves the caller with null.
  out.reset();
  FieldReader r(stream);
  uint16_t length = 0;
  r.u16(length);
  // A name longer than the field is cut and the rest skipped.
  char text[kNameMax + 1] = {};
  // A length of 200 keeps 127 bytes and skips 73; the last byte of text stays zero as terminator.
  const int32_t kept = length > kNameMax ? kNameMax : int32_t(length);
  r.bytes(text, kept);
  const int32_t skipped = int32_t(length) - kept;
  if (skipped > 0) {
    // The rest is checked before seeking, so a truncated stream fails here. The seek goes around
    // the reader, hence the skipped bytes are added to its count by hand.
    r.check(r.remaining() >= skipped);
    if (r) stream.seek(skipped, 1);
    r.add(skipped);
  }
  if (!r) return r.result();
  if (text[0] == '\0') return r.result();

  AnimationResource* resource =
      g_animation && g_animation->animations ? g_animation->animations->findOrCreate(text)
                                             : nullptr;
  std::unique_ptr<AnimationInstance> made;
  // Zero flags are enough, since the record read below replaces them.
  if (resource) made = create(*resource, model, 0);
  if (!made) {
    logError("Can't load animation %s. Ignored", text);
    // The scratch instance consumes the record, which leaves the stream at whatever follows it.
    AnimationInstance dummy("dummy", nullptr, nullptr, 0);
    r.add(dummy.read(stream));
    return r.result();
  }
  r.add(made->read(stream));
  // After a failed read the new instance is destroyed on return and out stays null.
  if (r) out = std::move(made);
  return r.result();
}
