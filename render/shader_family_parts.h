// The name suffix of each parameter value, which the variant families'
// rows share.
#pragma once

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

}  // namespace shader_family
