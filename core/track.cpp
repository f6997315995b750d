// Keyed track sampling.
#include "core/track.h"

bool sampleTrackKeys(const TrackTable& table, int track, int32_t frame, TrackKey& key) {
  if (track < 0 || size_t(track) >= table.tracks.size()) return false;
  const TrackRecord& rec = table.tracks[size_t(track)];
  key.v[0] = key.v[1] = key.v[2] = 0.0f;
  key.v[3] = 1.0f;
  // 64-bit arithmetic: frames and key indices come from data files.
  int64_t rel = 0;
  if (frame >= rec.firstFrame)
    rel = int64_t(frame < rec.lastFrame ? frame : rec.lastFrame) - rec.firstFrame;
  for (int c = 0; c < TrackRecord::kChannels; ++c) {
    const TrackChannel& ch = rec.channels[c];
    if (ch.firstKey < 0) continue;
    int64_t k = ch.firstKey;
    if (rel >= ch.firstFrame) k += rel - ch.firstFrame;
    if (k > ch.lastKey) k = ch.lastKey;
    if (k < 0 || uint64_t(k) >= table.values.size()) continue;
    // Channels 0..5 fill key components 4..9, channels 6..9 the quaternion.
    int component = c < 6 ? c + 4 : c - 6;
    key.v[component] = table.values[size_t(k)];
  }
  return true;
}
