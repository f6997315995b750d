// The path-following settings of section "pathfind", read at every
// configuration pass, and the smoothing weights built from them, which every
// grid object shares.
#pragma once

#include <cstdint>
#include <vector>

// The longest smoothing kernel built.
constexpr int32_t kMaxPathWeights = 4096;

struct PathfindSettings {
  // Every setting at its code default (the rows of the reader).
  PathfindSettings();

  // Smoothed points per cell size; at least 1 (it divides).
  int32_t pathDetails;
  float pathWeightCoeff;
  // The smoothing kernel's length in cells.
  int32_t pathWeightLength;
  // Cells before the path's end at which steering heads for the aim.
  int32_t pathLockLookup;
  // Cells ahead whose points average the move direction.
  int32_t pathEyeLookup;
  // Cells ahead that the walker looks at.
  int32_t pathHeadLookup;
  // Cells ahead searched for locked cells; 0 switches the search off.
  int32_t pathObstaclesLookup;
  bool disablePathfind;
  // w[0] = 1, w[i] = w[i - 1] * coeff; pathWeightLength * pathDetails entries.
  std::vector<float> weights;
};

// The settings in force (code defaults with their weights until a pass).
PathfindSettings& pathfindSettings();
// Rebuilds the weight table from the counts and the coefficient (at most
// kMaxPathWeights entries, logged when cut).
void rebuildPathWeights(PathfindSettings& settings);
// The reader of the configuration pass; without a configuration store the
// values stay and the weights are rebuilt.
void readPathfindSettings();
