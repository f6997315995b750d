// The data tables of materials: feature bits per material type and details
// level, the environment mode per type, and the cull values of the two
// state tables.
#pragma once

#include <cstdint>

namespace material_tables {

// Rows of the feature table (material types 0 to 60) and its columns
// (details minimum, normal, high).
constexpr uint32_t kTypes = 61;
constexpr int32_t kDetailLevels = 3;

// Feature bits of the table.
constexpr uint32_t kNormalMaps = 0x04;
constexpr uint32_t kSpecular = 0x8;
constexpr uint32_t kEnvironmentMap = 0x10;
constexpr uint32_t kHalveTextures = 0x20;
constexpr uint32_t kDoubleTextures = 0x040;
constexpr uint32_t kFlagEight = 0x80;
constexpr uint32_t kSecondLayer = 0x100;
constexpr uint32_t kHeightMaps = 0x200;
constexpr uint32_t kAmbientTwo = 0x800;
constexpr uint32_t kEnvironmentSpecular = 0x1000;

// The feature bits of a type at a details level; 0 for a type outside the
// table's rows (a bad file value, or 62 after a failed material) and for
// a level outside 0..2, so no caller ever reads past the table.
uint32_t features(uint32_t type, int32_t details);
// ENVMAP of a type: 0 to 4.
int32_t environmentMode(uint32_t type);
// The cull value for a pass row (0 or 1) and state column (0 to 2); the
// alternative table serves materials with feature flag 0x10. -1 for a row
// or column outside the tables.
int32_t stateValue(bool alternative, int32_t row, uint32_t column);

}  // namespace material_tables
