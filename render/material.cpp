// The material instance's fixed-function material and its fall-back to a
// plain material.
#include "render/material.h"

#include "core/log.h"

// Supplies the material values for fixed-function lighting, and can reduce a failed material to a
// plain white one.
void Material::fixedFunctionMaterial(platform::D3DMATERIAL9& out) const {
  out.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  // Ambient is halved, so 0.8 becomes 0.4, and its alpha carries the opacity while diffuse alpha
  // stays 1.
  out.Ambient = {ambientColor.r * 0.5f, ambientColor.g * 0.5f, ambientColor.b * 0.5f, opacity};
  out.Specular = {0.0f, 0.0f, 0.0f, 0.0f};
  out.Emissive = {0.0f, 0.0f, 0.0f, 0.0f};
  out.Power = 0.0f;
}

void Material::reduceToPlain() {
  // Logged first, because the assignments below overwrite the modes it reports.
  logError("Failed material [%i]: [AMBIENT=%i][ENVMAP=%i][SPEC=%i][TERRAIN=%i][NMAP=%i]", type,
           ambientMode, environmentMode, specularMode, terrainMode, normalMapMode);
  type = kPlainType;
  ambientMode = 1;
  specularMode = 0;
  terrainMode = 0;
  normalMapMode = 0;
  environmentMode = 0;
  waveMode = 0;
  alphaTestMode = 0;
  blendMode = 0;
  depthFunction = 6;
  const ARGBColor white(1.0f, 1.0f, 1.0f, 1.0f);
  ambientColor = white;
  ambientOffset = ARGBColor();
  diffuseColor = white;
  environmentColor = white;
  mainColor = white;
  globalColor = white;
  // Flags outside this mask keep their values.
  flags &= ~kPlainClearedFlags;
}
