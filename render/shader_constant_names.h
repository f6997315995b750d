// The fixed vocabulary of shader constant names: a name's index is the
// binding slot of every program, so passes address a constant by index.
#pragma once

#include <string>

constexpr int kShaderConstantNames = 64;
// The lookup's answer for a name outside the table.
constexpr int kUnknownShaderConstant = 65;

namespace shader_constant {

// Indices in the table of the constants that passes set (the names' order
// above: "sDiffuseMap" is 0, "GaussianFilterSmall" 62).
enum Index : int {
  kSDiffuseMap = 0,
  kSLightMap = 1,
  kSNormalMap = 2,
  kSHeightMap = 3,
  kSCubeMap = 4,
  kSSpecularMap = 5,
  kSTerrainMap = 6,
  kSTerrainNormalMap = 7,
  kVColorAmbient = 14,
  kVColorDiffuse = 15,
  kVColorSpecular = 16,
  kVColorEnvironment = 17,
  kVColorLightDiffuse = 18,
  kVColorMain = 20,
  kVColorGlobal = 21,
  kVLightDirection = 22,
  kVObjectSpaceLightPos = 23,
  kVInvLightRadius = 25,
  kVLightV1 = 27,
  kVLightV2 = 28,
  kMBones = 29,
  kFTime = 30,
  kMWorld = 32,
  kMWorldView = 33,
  kMViewProjection = 34,
  kMViewInverse = 35,
  kMWorldViewProjection = 36,
  kVObjectSpaceEyePos = 37,
  kVFalloff = 43,
  kVLinearFog = 44,
  kVTT0 = 45,
  kVTT1 = 46,
  kVTT2 = 47,
  kMShadow = 49,
  kDofFilterTaps = 59,
  kDofFilterTapsLow = 60,
  kGaussianFilter = 61,
  kGaussianFilterSmall = 62,
};

}  // namespace shader_constant

class ShaderConstantNameTable {
 public:
  // Builds the table (names stored lower-cased) and logs any empty entry.
  ShaderConstantNameTable();
  // The index of an already lower-cased name, or `kUnknownShaderConstant`.
  int find(const char* lowerName) const;
  const std::string& name(int index) const { return m_names[index]; }

 private:
  std::string m_names[kShaderConstantNames];
};
