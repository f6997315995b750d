/*
 * Turns shader constant names into fixed slot numbers. The constructor copies the name list into a
 * lower-cased table, and find scans that table for an exact match, so callers must lower-case
 * first: "hdr_kd" gives 52, while "HDR_Kd" gives the unknown answer.
 */
#include "render/shader_constant_names.h"

#include <cctype>

#include "core/log.h"

namespace {
// Position is the slot number and must agree with shader_constant::Index; a name inserted in the
// middle shifts every later slot. The list must fill all 64 places, since a missing one would be a
// null pointer from which the constructor builds a string.
const char* const kNames[kShaderConstantNames] = {
    "sDiffuseMap", "sLightMap", "sNormalMap", "sHeightMap", "sCubeMap", "sSpecularMap",
    "sTerrainMap", "sTerrainNormalMap", "sTerrainHeightMap", "sTerrainSpecularMap",
    "sLightMaskMap", "sLightAttenuationMap", "sLightCubeMap", "sNormalizationCube",
    "vColorAmbient", "vColorDiffuse", "vColorSpecular", "vColorEnvironment",
    "vColorLightDiffuse", "vColorLightSpecular", "vColorMain", "vColorGlobal",
    "vLightDirection", "vObjectSpaceLightPos", "vLightGloss", "vInvLightRadius",
    "mLightTransform", "vLightV1", "vLightV2", "mBones", "fTime", "mParticleData", "mWorld",
    "mWorldView", "mViewProjection", "mViewInverse", "mWorldViewProjection",
    "vObjectSpaceEyePos", "vWaveOffset", "vWave1Dir", "vWave1PowerFreqAmpScale", "vWave2Dir",
    "vWave2PowerFreqAmpScale", "vFalloff", "vLinearFog", "vTT0", "vTT1", "vTT2", "vTT3",
    "mShadow", "HDR_PixelWeight1", "HDR_PixelWeight2", "HDR_Kd", "HDR_ExposureLevel",
    "vParticleOffset", "vParticleAxis1", "vParticleAxis2", "mEnvTransform", "invEnvRadius",
    "DOF_filterTaps", "DOF_filterTapsLow", "GaussianFilter", "GaussianFilterSmall",
    "vHeightMapDimension"};
}  // namespace

ShaderConstantNameTable::ShaderConstantNameTable() {
  for (int i = 0; i < kShaderConstantNames; ++i) {
    std::string name(kNames[i]);
    if (name.size() > 127) name.resize(127);
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    m_names[i] = name;
  }
  for (int i = 0; i < kShaderConstantNames; ++i) {
    if (m_names[i].empty()) {
      logSystemError("Shader Variables Mapper: found unmapped variable at index %i", i);
    }
  }
}

int ShaderConstantNameTable::find(const char* lowerName) const {
  if (!lowerName) return kUnknownShaderConstant;
  for (int i = 0; i < kShaderConstantNames; ++i) {
    if (m_names[i] == lowerName) return i;
  }
  // This answer, 65, lies outside the table, and name() does no range check, so test for it before
  // using the result as an index.
  return kUnknownShaderConstant;
}
