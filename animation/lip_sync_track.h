// Lip-sync tracks: the eight visemes, a key of their weights, the track
// (".lip": keys spread evenly over the track's duration) and its import from
// the ".trk" text a voice tool exports. Tracks are resources of the morph
// data manager (lip_sync_resource.h); players sample them (lip_sync_player.h).
#pragma once

#include <cstdint>
#include <vector>

#include "render/resource_holder.h"
#include "render/resource_object.h"

class DataStream;
class TextLines;

// In key order: "A", "Z", "U", "TH", "E", "MBP", "VF", "SH".
constexpr int32_t kVisemeCount = 8;
extern const char* const kVisemeNames[kVisemeCount];

// A weight turns the face bone's pose towards its viseme pose (a negative
// one away from it). The weights of a track, read or imported, are finite
// and at most kVisemeWeightLimit either way (voice tools write 0 to 1; the
// rest is room for exaggerated poses): a weight that is not a number counts
// as 0 and a larger one as the limit, so that a damaged track cannot throw
// the face's bones (and what hangs on them) out of the scene.
constexpr float kVisemeWeightLimit = 4.0f;
float visemeWeight(float stored);

struct VisemeKey {
  float weights[kVisemeCount] = {};

  void clear();
  // Each weight (1 - t) * a + t * b.
  void lerp(float t, const VisemeKey& a, const VisemeKey& b);
};

class ZelkMorphAnimationDataInstance : public ResourceObject {
 public:
  // The key rate of a ".trk" without its own: numerator / denominator keys
  // per second.
  static constexpr int32_t kDefaultRateNumerator = 22050;
  static constexpr int32_t kDefaultRateDenominator = 256;
  static constexpr int32_t kKeyBytes = 4 * kVisemeCount;

  // ".lip", little-endian, no magic: f64 inverse duration, f64 key step, i32
  // key count, then the keys (each weight through visemeWeight). The
  // inverse duration must be positive and finite, the key step within
  // (0, 1] and the count within the bytes left; otherwise logged and
  // negative, and the track is left empty.
  int32_t read(DataStream& stream);
  int32_t write(DataStream& stream) const;

  // Seconds; 0 for a track without a sound inverse duration.
  double duration() const;

  // The kind's header reader: the track is made in `holder.resource`.
  static int32_t readHeader(const char* name, DataStream& stream,
                            ResourceHolder<ZelkMorphAnimationDataInstance>& holder);

  double inverseDuration = 0.0;  // 1 / duration in seconds
  double keyStep = 0.0;          // 1 / key count
  std::vector<VisemeKey> keys;
};

// Fills the track from the lines of a ".trk" text (sections "[common]",
// "[channels]" and "[data]"). False, logged, on a line before the first
// section, on a viseme bound twice, and when no key results.
bool parseLipSyncText(const TextLines& lines, ZelkMorphAnimationDataInstance& track);

// The compile step of the morph data manager: reads the ".trk" at
// `sourcePath`, writes the track in its ".lip" form into memory and hands it
// to the file database's stream save, which the game refuses; so the result
// is false and `outputPath`, existing or not, is left as it was.
bool importLipSyncTrack(const char* sourcePath, const char* outputPath, const char* name);
