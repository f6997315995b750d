// The "pathfind" settings reader and the smoothing weight table.
#include "characters/grid_path_settings.h"

#include "core/config_store.h"
#include "core/log.h"

namespace {

PathfindSettings makeDefaults() {
  PathfindSettings settings;
  rebuildPathWeights(settings);
  return settings;
}

// A count below `floor` is read as `floor`, with a warning: the counts size
// tables and index paths, and the details divide.
int32_t clampedCount(ConfigStore& config, const char* key, int32_t def, int32_t floor) {
  const int32_t value = config.readInt("pathfind", key, def);
  if (value >= floor) return value;
  logWarning("Pathfind setting [%s] = %i is out of range: %i is used", key, value, floor);
  return floor;
}

}  // namespace

PathfindSettings& pathfindSettings() {
  static PathfindSettings settings = makeDefaults();
  return settings;
}

void rebuildPathWeights(PathfindSettings& settings) {
  settings.weights.clear();
  const int64_t count = int64_t(settings.pathWeightLength) * int64_t(settings.pathDetails);
  if (count <= 0) return;
  // Every smoothed point weighs this many neighbours on each side: a longer
  // kernel would make each path build crawl.
  if (count > kMaxPathWeights) {
    logError("Pathfind weight table of %lld entries is too long: %i are used",
             static_cast<long long>(count), kMaxPathWeights);
  }
  const int64_t kept = count > kMaxPathWeights ? kMaxPathWeights : count;
  settings.weights.resize(size_t(kept));
  float weight = 1.0f;
  for (float& w : settings.weights) {
    w = weight;
    weight *= settings.pathWeightCoeff;
  }
}

void readPathfindSettings() {
  PathfindSettings& s = pathfindSettings();
  if (g_config) {
    ConfigStore& c = *g_config;
    s.pathDetails = clampedCount(c, "path_details", 5, 1);
    s.pathWeightCoeff = c.readFloat("pathfind", "path_weight_coeff", 0.9f);
    s.pathWeightLength = clampedCount(c, "path_weight_length", 1, 0);
    s.pathLockLookup = clampedCount(c, "path_lock_lookup", 2, 0);
    s.pathEyeLookup = clampedCount(c, "path_eye_lookup", 4, 0);
    s.pathHeadLookup = clampedCount(c, "path_head_lookup", 15, 0);
    s.pathObstaclesLookup = clampedCount(c, "path_obtacles_lookup", 3, 0);
    s.disablePathfind = c.readBool("pathfind", "debug_disable_pathfind", false);
  }
  rebuildPathWeights(s);
}
