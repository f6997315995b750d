// What a model element's draw asks of a light that reaches it. The light
// objects implement it; an element finds it behind each handle of its light
// list, and a handle whose object does not implement it lights nothing.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

class ModelElement;
class ShaderProgram;
struct Matrix34;

class ElementLight {
 public:
  virtual ~ElementLight() = default;

  // Shown, active and lighting `material`, the material of the part being
  // drawn (0 exterior, 1 interior).
  virtual bool lightsPass(int32_t material) const = 0;
  // A fill light gives way to the summary lighting beyond the fill_light
  // distance.
  virtual bool isFillLight() const = 0;
  // The light's passes per draw (at least 1).
  virtual uint32_t passCount() const = 0;
  // The option bits that choose the shader variant's light parameters.
  virtual uint32_t optionFlags() const = 0;
  // Adds the light to the element's summary (fixed-function) lighting.
  virtual void addFfpContribution(ModelElement& element) = 0;
  // Writes the light's shader constants for one sub-pass; `inverseWorld`
  // takes world positions into the model's space.
  virtual void setShaderConstants(ShaderProgram* vertex, ShaderProgram* pixel,
                                  const Matrix34& inverseWorld, int32_t subPass) = 0;
  // The fixed-function light record; false when the light has none.
  virtual bool ffpLight(platform::D3DLIGHT9& out) const = 0;
};
