/*
 * Loads a skeletal animation from its binary stream, adds events from an optional side file and
 * samples bone transforms from the result. Tracks hold no key values themselves: their channels
 * index one shared key pool, so both must be loaded and checked together. The stream is read
 * strictly in order, each array preceded by its count, and range checks that need later data run
 * once that data is in. Sampling then finds a track by name, turns the frame into a track-local
 * one and picks one key per channel, without interpolation.
 */
#include "animation/zelk_anim_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "animation/anim_events_file.h"
#include "core/field_io.h"
#include "core/log.h"
#include "core/memory_stream.h"
#include "core/quaternion.h"
#include "core/value_limits.h"
#include "files/file_database.h"

namespace {

constexpr const char* kInvalidFile =
    "Invalid animation file [%s] data format. please re-export this animation";

// The smallest stored track: the channels and the frame range, an empty
// name's length and the reserved u16.
constexpr int32_t kMinTrackBytes = ZelkAnimData::kTrackFileBytes + 2 + 2;

// Returns the error code as well as logging, so that callers can fail in one statement.
int32_t invalidFile(const char* name) {
  logError(kInvalidFile, name ? name : "");
  return -1;
}

void readChannels(FieldReader& r, KeyChannel* channels, int n) {
  for (int i = 0; i < n; ++i) {
    r.i32(channels[i].startFrame).i32(channels[i].firstKey).i32(channels[i].lastKey);
  }
}

// A stored char[128] name: the bytes as stored, terminated at 127.
void readName(FieldReader& r, char (&name)[128]) {
  r.bytes(name, 128);
  name[127] = '\0';
}

void readMatrix(FieldReader& r, Matrix34& m) {
  for (int row = 0; row < 3; ++row) {
    r.f32(m.axes.row[row].x).f32(m.axes.row[row].y).f32(m.axes.row[row].z);
  }
  r.f32(m.t.x).f32(m.t.y).f32(m.t.z);
}

// The element count of one array. A negative count is a malformed file; more
// elements than the bytes left can hold is a short stream. Both fail before
// anything is sized.
bool readCount(FieldReader& r, int32_t elementBytes, int32_t& count, bool& malformed) {
  count = 0;
  if (!r.i32(count)) return false;
  if (count < 0) {
    malformed = true;
    return false;
  }
  // The product is taken in 64 bits because a large count times the element size can overflow an
  // int32. For tracks the element size is the smallest possible one, 136 bytes, since their names
  // vary in length.
  if (int64_t(count) * elementBytes > int64_t(r.remaining())) {
    r.fail();
    return false;
  }
  return true;
}

// Both ends of the key range are inclusive, so with 10 keys in the pool a last key of 9 is
// accepted and 10 is refused. For an absent channel the last key is not looked at.
bool channelValid(const KeyChannel& c, int32_t keyCount) {
  if (c.firstKey < 0) return true;  // absent
  return c.lastKey >= c.firstKey && c.lastKey < keyCount;
}

bool trackKeysValid(const AnimationTrack& t, int32_t keyCount) {
  for (const KeyChannel& c : t.position) {
    if (!channelValid(c, keyCount)) return false;
  }
  for (const KeyChannel& c : t.scale) {
    if (!channelValid(c, keyCount)) return false;
  }
  for (const KeyChannel& c : t.rotation) {
    if (!channelValid(c, keyCount)) return false;
  }
  return true;
}

// Moves one end of an event into the frame range and logs the change; values already inside return
// silently. In an animation of 10 frames a value of 12 becomes 9 and -3 becomes 0.
void checkEventRange(const char* animation, int32_t index, AnimationEvent& e, const char* which,
                     int32_t& value, int32_t lastFrame) {
  int32_t changed = value;
  if (value < 0) {
    changed = 0;
  } else if (value > lastFrame) {
    changed = lastFrame;
  } else {
    return;
  }
  logError(
      "Invalid animation event range [%s][%i:%s] range: %s=%i, but must be in range [0..%i]. "
      "Changed to %i",
      animation, index, e.name, which, value, lastFrame, changed);
  value = changed;
}

// Picks the key for a track-local frame, holding the first key before the channel starts and the
// last one after it ends. With start frame 5 and keys 20 to 24, frame 3 gives key 20, frame 7
// gives key 22 and frame 12 gives key 24. An absent channel leaves out unchanged, so the caller's
// default stands.
void sampleChannel(const KeyChannel& c, int64_t localFrame, const GrowArray<float>& keys,
                   float& out) {
  if (c.firstKey < 0) return;
  const int64_t d = localFrame - c.startFrame;
  int64_t index;
  if (d < 0) {
    index = c.firstKey;
  } else if (d > int64_t(c.lastKey) - c.firstKey) {
    index = c.lastKey;
  } else {
    index = c.firstKey + d;
  }
  // The reader refuses channels outside the pool; data made in memory is
  // held to the same bound here.
  if (index < 0 || index >= keys.count()) return;
  out = keys[int32_t(index)];
}

}  // namespace

void PoseTransform::reset() { *this = PoseTransform(); }

float animationKey(float stored) { return boundedValue(stored, kAnimationKeyLimit); }

int32_t ZelkAnimData::readHeader(const char* name, DataStream& stream,
                                 ResourceHolder<ZelkAnimData>& holder) {
  return readZelkAnimData(name, stream, holder);
}

// Fills this object in place, section by section. A failure returns at once and leaves the
// sections read so far, so the contents are complete only when the result is not negative.
int32_t ZelkAnimData::read(DataStream& stream, const char* name) {
  if (!name) name = "";
  FieldReader r(stream);
  r.i32(frameCount).i32(flags);
  if (!r) return r.result();
  // Only the lowest four flag bits are accepted: 15 passes and 16 is refused.
  if ((flags & ~kFlagsMask) != 0) {
    logError("Animation flags format invalid. Please re-export this animation");
    return -1;
  }
  // A negative frame count cannot index anything.
  if (frameCount < 0) return invalidFile(name);

  bool malformed = false;
  int32_t count = 0;
  tracks.release();
  if (!readCount(r, kMinTrackBytes, count, malformed)) {
    return malformed ? invalidFile(name) : r.result();
  }
  if (!tracks.resize(count)) return invalidFile(name);
  std::string bone;
  for (int32_t i = 0; i < count && r; ++i) {
    AnimationTrack& t = tracks[i];
    readChannels(r, t.position, 3);
    // The stream has rotation before scale, although AnimationTrack declares scale first. The
    // order of these calls follows the stream and must not be matched to the struct.
    readChannels(r, t.rotation, 4);
    readChannels(r, t.scale, 3);
    r.i32(t.reservedFrame).i32(t.firstFrame).i32(t.lastFrame);
    // A name beyond the field is cut; the rest of its bytes are skipped.
    r.text16(bone);
    // Clearing the whole field leaves a terminating zero after the at most 127 bytes copied below,
    // which the strcmp in findTrackIndex depends on.
    std::memset(t.boneName, 0, sizeof(t.boneName));
    if (r)
      std::memcpy(t.boneName, bone.data(), std::min<size_t>(bone.size(), AnimationTrack::kNameMax));
    r.u16(t.reserved);
  }
  if (!r) return r.result();

  keys.release();
  if (!readCount(r, 4, count, malformed)) return malformed ? invalidFile(name) : r.result();
  if (!keys.resize(count)) return invalidFile(name);
  for (int32_t i = 0; i < count && r; ++i) {
    r.f32(keys[i]);
    keys[i] = animationKey(keys[i]);
  }
  if (!r) return r.result();
  // Tracks come before the key pool in the stream, so their key ranges can be checked only now
  // that the pool's size is known.
  for (const AnimationTrack& t : tracks) {
    if (!trackKeysValid(t, keys.count())) return invalidFile(name);
  }

  extraRecords.release();
  if (!readCount(r, AnimationExtraRecord::kBytes, count, malformed)) {
    return malformed ? invalidFile(name) : r.result();
  }
  if (!extraRecords.resize(count)) return invalidFile(name);
  for (int32_t i = 0; i < count && r; ++i) {
    r.bytes(extraRecords[i].bytes, AnimationExtraRecord::kBytes);
  }
  if (!r) return r.result();

  events.release();
  if (!readCount(r, AnimationEvent::kBytes, count, malformed)) {
    return malformed ? invalidFile(name) : r.result();
  }
  if (!events.resize(count)) return invalidFile(name);
  for (int32_t i = 0; i < count && r; ++i) {
    readName(r, events[i].name);
    r.i32(events[i].from).i32(events[i].to);
  }
  if (!r) return r.result();

  attachments.release();
  if (!readCount(r, AnimationAttachment::kBytes, count, malformed)) {
    return malformed ? invalidFile(name) : r.result();
  }
  if (!attachments.resize(count)) return invalidFile(name);
  for (int32_t i = 0; i < count && r; ++i) {
    AnimationAttachment& a = attachments[i];
    readName(r, a.objectName);
    readName(r, a.particleName);
    readName(r, a.boneName);
    readMatrix(r, a.transform);
    r.f32(a.scale[0]).f32(a.scale[1]).f32(a.scale[2]);
  }
  if (!r) return r.result();

  secondAttachments.release();
  if (!readCount(r, AnimationSecondAttachment::kBytes, count, malformed)) {
    return malformed ? invalidFile(name) : r.result();
  }
  if (!secondAttachments.resize(count)) return invalidFile(name);
  for (int32_t i = 0; i < count && r; ++i) {
    r.bytes(secondAttachments[i].bytes, AnimationSecondAttachment::kBytes);
  }
  if (!r) return r.result();

  // Frames count from 0, so the last valid one is a frame less than the count. An event out of
  // range is corrected, not treated as a failed read.
  const int32_t lastFrame = frameCount - 1;
  for (int32_t i = 0; i < events.count(); ++i) {
    AnimationEvent& e = events[i];
    checkEventRange(name, i, e, "from", e.from, lastFrame);
    checkEventRange(name, i, e, "to", e.to, lastFrame);
  }
  return r.result();
}

void ZelkAnimData::mergeEventsText(const char* text, int32_t length) {
  parseAnimEventsText(text, length, events);
}

bool ZelkAnimData::mergeEventsFile(const char* name) {
  // Side files are optional, so a missing database, name or file counts as success with nothing to
  // add; false is kept for a file that was found but could not be read.
  if (!g_fileDatabase || !name) return true;
  const uint32_t id = g_fileDatabase->findFile(".events", name, nullptr);
  if (!id) return true;
  MemoryStream text;
  if (!g_fileDatabase->readResource(text, id)) return false;
  mergeEventsText(reinterpret_cast<const char*>(text.buffer()), text.size());
  return true;
}

// Bisection needs the tracks in strcmp order of their bone names. The reader keeps the stored
// order, so code that builds or edits tracks in memory must keep them sorted too.
int32_t ZelkAnimData::findTrackIndex(const char* boneName) const {
  if (!boneName) return -1;
  return tracks.findSorted(boneName, [](const AnimationTrack& t, const char* key) {
    return std::strcmp(t.boneName, key);
  });
}

const AnimationTrack* ZelkAnimData::findTrack(const char* boneName) const {
  const int32_t i = findTrackIndex(boneName);
  return i < 0 ? nullptr : &tracks[i];
}

// Holds the frame inside the track's range and makes it relative to the track's first frame: with
// a range of 10 to 30, frame 35 samples local frame 20 and frame 4 samples local frame 0. The
// subtraction is done in 64 bits so that extreme stored ranges cannot overflow.
void ZelkAnimData::sampleTrack(const AnimationTrack& track, int32_t frame,
                               PoseTransform& out) const {
  int64_t local = 0;
  if (frame >= track.firstFrame) {
    local = int64_t(std::min(frame, track.lastFrame)) - track.firstFrame;
  }
  for (int i = 0; i < 3; ++i) sampleChannel(track.position[i], local, keys, out.position[i]);
  for (int i = 0; i < 3; ++i) sampleChannel(track.scale[i], local, keys, out.scale[i]);
  for (int i = 0; i < 4; ++i) sampleChannel(track.rotation[i], local, keys, out.rotation[i]);
}

// Combines the root track's scale, rotation and position at frame 0 into one matrix. Channels the
// track lacks keep the identity pose set beforehand. When there is no root track, out is not
// touched.
bool ZelkAnimData::rootBoneTransform(Matrix34& out, bool report) const {
  const AnimationTrack* root = findTrack("root");
  if (!root) {
    if (report) logError("Required root bone for animation");
    return false;
  }
  PoseTransform pose;
  pose.reset();
  sampleTrack(*root, 0, pose);
  Matrix33 scale(1.0f);
  scale.at(0, 0) = pose.scale[0];
  scale.at(1, 1) = pose.scale[1];
  scale.at(2, 2) = pose.scale[2];
  const Quaternion q(pose.rotation[0], pose.rotation[1], pose.rotation[2], pose.rotation[3]);
  out.axes = scale.multiply(quaternionToMatrix3(q));
  out.t = Vector3(pose.position[0], pose.position[1], pose.position[2]);
  return true;
}

void ZelkAnimData::clear() {
  tracks.release();
  keys.release();
  extraRecords.release();
  events.release();
  attachments.release();
  secondAttachments.release();
}

// Counts the steps between frames, not the frames: 26 frames last 25 x 0.04 = 1 second, and a
// single frame lasts 0.
double ZelkAnimData::duration() const {
  return frameCount > 1 ? double(frameCount - 1) * kSecondsPerFrame : 0.0;
}

int32_t readZelkAnimData(const char* name, DataStream& stream, ZelkAnimData& data) {
  // Anything thrown while reading or merging, such as a failed allocation, becomes the ordinary
  // logged failure, so callers have only the result to check.
  try {
    const int32_t result = data.read(stream, name);
    if (result < 0) return result;
    // An unreadable side file leaves the animation as read.
    data.mergeEventsFile(name);
    return result;
  } catch (...) {
    return invalidFile(name);
  }
}

int32_t readZelkAnimData(const char* name, DataStream& stream,
                         ResourceHolder<ZelkAnimData>& holder) {
  // The previous animation is destroyed before the new one is read, so pointers into it must be
  // given up first. After a failed read the holder still owns the new, possibly partly filled
  // object; it is null only when the allocation itself failed.
  delete holder.resource;
  holder.resource = new (std::nothrow) ZelkAnimData();
  if (!holder.resource) return invalidFile(name);
  return readZelkAnimData(name, stream, *holder.resource);
}
