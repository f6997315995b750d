// Small pieces shared by the variant families: the name suffix of each
// parameter value, the odometer that walks a parameter space, and the
// mixed-radix cell index.
#pragma once

#include <initializer_list>
#include <string>

namespace shader_family {

// Suffix tables, value 0 first.
extern const char* const kBones[5];
extern const char* const kTerrain[3];
extern const char* const kEnvMap[5];
extern const char* const kLight[3];
extern const char* const kLightMask[2];
extern const char* const kAmbient[6];
extern const char* const kSpecular[3];
extern const char* const kNormalMap[2];
extern const char* const kParallax[4];
extern const char* const kLightMode[3];
extern const char* const kDepth[2];
extern const char* const kWave[3];
extern const char* const kWater[3];
extern const char* const kVertexDebug[8];

// Appends the suffix of `value`; a value outside the table adds nothing.
template <int N>
void appendSuffix(std::string& name, const char* const (&table)[N], int value) {
  if (value >= 0 && value < N) name += table[value];
}

// Entry names stop at 255 characters.
inline std::string finishName(std::string name) {
  if (name.size() > 255) name.resize(255);
  return name;
}

// One wheel of the odometer: the parameter and how many values it takes.
struct Wheel {
  int* value;
  int count;
};

// Advances the odometer (first wheel fastest); false when the slowest
// wheel wrapped, leaving every wheel at 0.
bool advance(std::initializer_list<Wheel> wheels);

// One digit of a cell index, most significant first.
struct Digit {
  int value;
  int count;
};

// The mixed-radix index of the digits, or -1 when a digit is out of range.
int cellIndex(std::initializer_list<Digit> digits);

inline int clampTo(int value, int limit) { return value > limit ? limit : value; }

}  // namespace shader_family
