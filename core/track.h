// Sampling of the keyed tracks of animation data: per track ten channels of
// keys in one shared value array, sampled at a whole frame into a key of a
// rotation quaternion and six linear channels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct TrackChannel {
  int32_t firstFrame = 0;
  int32_t firstKey = -1;  // below 0: the channel is absent
  int32_t lastKey = -1;
};

struct TrackRecord {
  static constexpr int kChannels = 10;
  // Channels 0..5: the linear channels (position x, y, z and three more);
  // 6..9: the rotation quaternion x, y, z, w.
  TrackChannel channels[kChannels];
  int32_t firstFrame = 0;
  int32_t lastFrame = 0;
};

struct TrackTable {
  std::vector<TrackRecord> tracks;
  std::vector<float> values;  // shared by every channel of every track
};

// A sampled key: the rotation quaternion (x, y, z, w), then the six linear
// channels (the first three are the position).
struct TrackKey {
  float v[10] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
};

// Samples track `track` at `frame` into `key`: the quaternion starts as the
// identity and the linear channels keep what the key held; each present
// channel gives its key at the frame, held at its first key before the track
// starts and at its last key after it. Keys outside the value array are not
// read. False (key untouched) when the track index is out of range.
bool sampleTrackKeys(const TrackTable& table, int track, int32_t frame, TrackKey& key);
