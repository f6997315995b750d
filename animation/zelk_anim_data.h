// One skeletal animation in memory: its frame count and flags, one track per
// animated bone (sorted by bone name), the shared pool of key values, named
// events on frame ranges and the particle attachments. Read from ".ani4"
// files and completed by an optional ".events" text of the same name, both
// found through the file database. Frames are whole and run at 25 a second.
#pragma once

#include <cstdint>

#include "core/grow_array.h"
#include "core/matrix34.h"
#include "render/resource_holder.h"
#include "render/resource_object.h"

class DataStream;

// One animated scalar: the local frame of its first key and the range of its
// keys in the pool (12 bytes in the file). A negative first key: absent.
struct KeyChannel {
  int32_t startFrame = 0;
  int32_t firstKey = -1;
  int32_t lastKey = -1;

  bool present() const { return firstKey >= 0; }
};

// One bone's animation.
struct AnimationTrack {
  static constexpr int32_t kNameMax = 127;

  KeyChannel position[3];  // x, y, z
  KeyChannel scale[3];     // x, y, z
  KeyChannel rotation[4];  // quaternion x, y, z, w
  int32_t reservedFrame = 0;
  int32_t firstFrame = 0;
  int32_t lastFrame = 0;
  char boneName[kNameMax + 1] = {};
  uint16_t reserved = 0;
};

// The sampled local transform of one bone: rotation x, y, z, w, position and
// scale, ten floats in this order.
struct PoseTransform {
  float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float position[3] = {0.0f, 0.0f, 0.0f};
  float scale[3] = {1.0f, 1.0f, 1.0f};

  // Identity rotation, zero position, unit scale.
  void reset();
};

// A named range of frames (136 bytes in the file).
struct AnimationEvent {
  static constexpr int32_t kNameMax = 127;
  static constexpr int32_t kBytes = 136;

  char name[kNameMax + 1] = {};
  int32_t from = 0;
  int32_t to = 0;
};

// A particle effect carried by the animation on a bone (444 bytes in the
// file).
struct AnimationAttachment {
  static constexpr int32_t kNameMax = 127;
  static constexpr int32_t kBytes = 444;

  char objectName[kNameMax + 1] = {};    // the particle is "<model>.<this>"
  char particleName[kNameMax + 1] = {};  // the particle resource
  char boneName[kNameMax + 1] = {};
  Matrix34 transform;  // three axis rows and the translation
  float scale[3] = {1.0f, 1.0f, 1.0f};
};

// The stored layouts of the two records, which the reader fills field by
// field, match their in-memory sizes.
static_assert(sizeof(AnimationEvent) == AnimationEvent::kBytes, "event layout");
static_assert(sizeof(AnimationAttachment) == AnimationAttachment::kBytes, "attachment layout");

// A stored record kept as it stands and never interpreted.
template <int32_t N>
struct OpaqueRecord {
  static constexpr int32_t kBytes = N;
  uint8_t bytes[N];
};
using AnimationExtraRecord = OpaqueRecord<176>;
using AnimationSecondAttachment = OpaqueRecord<444>;

// The most a key of the pool may be either way once read: a stored key
// that is not a number counts as 0, a larger one as the limit, so that a
// damaged animation cannot throw its bones (and the bone palette the
// device draws with) out of reach.
constexpr float kAnimationKeyLimit = 1e4f;
float animationKey(float stored);

class ZelkAnimData : public ResourceObject {
 public:
  static constexpr uint32_t kLooping = 1;
  static constexpr int32_t kFlagsMask = 15;
  static constexpr int32_t kFramesPerSecond = 25;
  static constexpr double kSecondsPerFrame = 0.04;
  static constexpr int32_t kTrackFileBytes = 36 + 48 + 36 + 12;

  // Animation names are compared case and all.
  static constexpr bool kKeepNameCase = true;

  // The animation kind's header reader: `readZelkAnimData`.
  static int32_t readHeader(const char* name, DataStream& stream,
                            ResourceHolder<ZelkAnimData>& holder);

  // The ".ani4" layout; the summed byte count or the first negative result.
  // Event ranges outside the frames are moved inside with a message naming
  // the animation.
  int32_t read(DataStream& stream, const char* name);
  // Appends the events of the ".events" text of `name` from the file
  // database. No such file: true, nothing added; unreadable: false.
  bool mergeEventsFile(const char* name);
  // Appends the events of one ".events" text.
  void mergeEventsText(const char* text, int32_t length);
  // The local transform of the "root" track at frame 0; false without such a
  // track ("Required root bone for animation" when `report`).
  bool rootBoneTransform(Matrix34& out, bool report) const;
  // Frees the arrays.
  void clear();

  // The track of a bone by bisection, or null.
  const AnimationTrack* findTrack(const char* boneName) const;
  int32_t findTrackIndex(const char* boneName) const;
  // Samples a track at a whole frame; absent channels keep what `out` held.
  void sampleTrack(const AnimationTrack& track, int32_t frame, PoseTransform& out) const;

  bool looping() const { return (flags & int32_t(kLooping)) != 0; }
  // (frames - 1) x 0.04 seconds.
  double duration() const;

  int32_t frameCount = 0;
  int32_t flags = 0;
  GrowArray<AnimationTrack> tracks;
  GrowArray<float> keys;
  GrowArray<AnimationExtraRecord> extraRecords;
  GrowArray<AnimationEvent> events;
  GrowArray<AnimationAttachment> attachments;
  GrowArray<AnimationSecondAttachment> secondAttachments;
};

// Creates an empty animation in `holder.resource`, reads it from `stream`
// and, when that succeeded, merges the ".events" side file. The bytes read,
// or a negative value ("Invalid animation file [%s] data format. please
// re-export this animation" when the stream is malformed).
int32_t readZelkAnimData(const char* name, DataStream& stream,
                         ResourceHolder<ZelkAnimData>& holder);
// The same into a given object (tests and tools).
int32_t readZelkAnimData(const char* name, DataStream& stream, ZelkAnimData& data);
