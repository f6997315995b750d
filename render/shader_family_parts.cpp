/*
 * Defines the suffix tables that a stage's name list pairs with parameters, so that entryName can
 * append the text at the parameter's value. The array length travels along as the count, and a
 * value outside it adds nothing.
 */
#include "render/shader_family_parts.h"

namespace shader_family {

// BONES 0 adds a bare "-" of its own, so it is visible in the name just as "-1" is.
const char* const kBones[5] = {"-", "-1", "-2", "-3", "-4"};
const char* const kTerrain[3] = {"", "-T", "-T2"};
const char* const kEnvMap[5] = {"", "VE", "VEm", "RE", "REm"};
const char* const kLight[3] = {"", "+P", "+D"};
const char* const kLightMask[2] = {"", "+msk"};
const char* const kAmbient[6] = {"", "[B]", "[T]", "[Lm]", "[S]", "[U]"};
const char* const kSpecular[3] = {"", "S", "Sm"};
const char* const kNormalMap[2] = {"", "N"};
const char* const kParallax[4] = {"", "#", "#o", "#r"};
const char* const kLightMode[3] = {"", "+A", "+Am"};
const char* const kDepth[2] = {"", "-DoF"};
const char* const kWave[3] = {"", "-wave1", "-wave2"};
const char* const kWater[3] = {"-river", "-lake", "-ocean"};
const char* const kVertexDebug[8] = {"-dTangent", "-dBinormal", "-dNormal", "-dLight",
                                     "-dEye",     "-dCT",       "-dCB",     "-dCN"};

}  // namespace shader_family
