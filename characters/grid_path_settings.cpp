// The "pathfind" settings reader and the smoothing weight table.
#include "characters/grid_path_settings.h"

#include "core/config_store.h"
#include "core/log.h"
#include "core/setting_rows.h"

namespace {

// A count below `floor` is read as `floor`, with a warning: the counts size
// tables and index paths, and the details divide.
int32_t keepPathCount(int32_t value, int32_t floor, const SettingRow& row) {
  if (value >= floor) return value;
  logWarning("Pathfind setting [%s] = %i is out of range: %i is used", row.key(), value, floor);
  return floor;
}

int32_t keepPositiveCount(int32_t value, const SettingRow& row) {
  return keepPathCount(value, 1, row);
}

int32_t keepNonNegativeCount(int32_t value, const SettingRow& row) {
  return keepPathCount(value, 0, row);
}

SettingTable pathfindTable(PathfindSettings& s) {
  return {{"pathfind",
           {{&s.pathDetails, "path_details", 5, keepPositiveCount},
            {&s.pathWeightCoeff, "path_weight_coeff", 0.9f},
            {&s.pathWeightLength, "path_weight_length", 1, keepNonNegativeCount},
            {&s.pathLockLookup, "path_lock_lookup", 2, keepNonNegativeCount},
            {&s.pathEyeLookup, "path_eye_lookup", 4, keepNonNegativeCount},
            {&s.pathHeadLookup, "path_head_lookup", 15, keepNonNegativeCount},
            {&s.pathObstaclesLookup, "path_obtacles_lookup", 3, keepNonNegativeCount},
            {&s.disablePathfind, "debug_disable_pathfind", false}}}};
}

PathfindSettings makeDefaults() {
  PathfindSettings settings;
  rebuildPathWeights(settings);
  return settings;
}

}  // namespace

PathfindSettings::PathfindSettings() { setSettingDefaults(pathfindTable(*this)); }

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
  if (g_config) readSettingTable(*g_config, pathfindTable(s));
  rebuildPathWeights(s);
}
