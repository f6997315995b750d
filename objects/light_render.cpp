// What a light gives the renderer for one draw: its record for the pass,
// its sub-lights (three around the camera for a hollywood light), the
// shader constants and texture stages of a sub-light, and its
// fixed-function light; the light settings.
#include <cmath>

#include "core/log.h"
#include "geometry/light_resource.h"
#include "objects/light.h"
#include "objects/light_services.h"
#include "objects/light_settings.h"
#include "render/render_core.h"
#include "render/render_state_cache.h"
#include "render/resource_repository.h"
#include "render/shader_program.h"
#include "render/vertex_data.h"

namespace {

// Entries of the bound shaders' constant tables that a light fills.
constexpr int kPixelLightStages = 10;  // 10, 11, 12: sampler stage lists
constexpr int kPixelDiffuse = 15;
constexpr int kPixelSpecular = 16;
constexpr int kVertexDirection = 22;
constexpr int kVertexLightPosition = 23;
constexpr int kVertexInverseRange = 25;
constexpr int kVertexProjection = 26;
// The sampler set of the first light stage list; the next lists take the
// next sets.
constexpr int32_t kFirstLightSamplerSet = 11;

// A hollywood light's share of its colour, by sub-light.
constexpr float kHollywoodFactors[3] = {0.7f, 0.4f, 0.2f};
constexpr float kThirdTurn = 2.0943952f;  // 120 degrees

VertexData* bindingOf(ShaderProgram* program, int index) {
  return program ? program->binding(index) : nullptr;
}

// The turn about the vertical axis that takes (x, y, z) to
// (x cos a + z sin a, y, z cos a - x sin a).
Vector3 turnAboutVertical(const Vector3& v) {
  const float c = std::cos(kThirdTurn), s = std::sin(kThirdTurn);
  return Vector3(v.x * c + v.z * s, v.y, v.z * c - v.x * s);
}

Vector3 componentProduct(const Vector3& a, const Vector3& b) {
  return Vector3(a.x * b.x, a.y * b.y, a.z * b.z);
}

}  // namespace

const ZelkLight* Light::lightDataFor(const LightPass& pass) const {
  ResourceHolder<ZelkLightData>& holder = m_resource->holder;
  if (holder.isBusy()) return nullptr;
  const ZelkLight* record = m_resource->record();
  if (!record) {
    // The busy mark keeps the report to once.
    holder.flags |= ResourceHolderBase::kBusy;
    ResourceRepository::reportError(holder,
                                    "Can't validate light: resource not loaded at this time");
    return nullptr;
  }
  return record->lightsMaterial(uint32_t(pass.material)) ? record : nullptr;
}

void Light::subLightTransform(Matrix34& out, int32_t index) const {
  out = m_world;
  if (!(m_flags & kHollywood) || index <= 0) return;
  Vector3 camera;
  if (!sceneCameraPosition(camera)) return;
  Vector3 offset = m_world.t;
  offset.subtract(camera);
  const Vector3 first = turnAboutVertical(offset);
  if (index == 1) {
    out.t = Vector3(camera.x + first.x, camera.y + 0.2f * first.y, camera.z + first.z);
  } else if (index == 2) {
    const Vector3 second = turnAboutVertical(first);
    out.t = Vector3(camera.x + second.x, camera.y, camera.z + second.z);
  }
}

void Light::subLightDiffuse(const ZelkLight& record, const LightPass& pass, Vector3& out,
                            int32_t index) const {
  out = record.colour;
  if ((m_flags & kHollywood) && index >= 0 && index < 3) {
    out.scaleVector3(kHollywoodFactors[index]);
  }
  out.scaleVector3(diffuseMultiplier);
  out = componentProduct(out, pass.diffuseScale);
}

void Light::subLightSpecular(const ZelkLight& record, const LightPass& pass, Vector3& out,
                             int32_t index) const {
  out = record.colour;
  if ((m_flags & kHollywood) && index >= 0 && index < 3) {
    out.scaleVector3(kHollywoodFactors[index]);
  }
  out.scaleVector3(specularMultiplier);
  out = componentProduct(out, pass.specularScale);
}

void Light::inverseRange(float& out, int32_t) const { out = m_inverseRange; }

void Light::addFfpContribution(LightPass& pass) const {
  const ZelkLight* record = lightDataFor(pass);
  if (!record) return;
  Vector3 diffuse;
  subLightDiffuse(*record, pass, diffuse, 0);
  pass.fillColour.addVector3(diffuse.scaleVector3(lightSettings().fillColorDiffuseMult));
}

bool Light::setupShaderConstants(const Matrix34& objectInverse, const LightPass& pass,
                                 ShaderProgram* vertex, ShaderProgram* pixel,
                                 int32_t index) const {
  ZelkLight* record = const_cast<ZelkLight*>(lightDataFor(pass));
  if (!record) return false;
  Vector3 diffuse, specular;
  subLightDiffuse(*record, pass, diffuse, index);
  subLightSpecular(*record, pass, specular, index);
  Matrix34 transform;
  subLightTransform(transform, index);
  float range = 0.0f;
  inverseRange(range, index);
  diffuse.subtract(pass.fillColour);

  if (VertexData* b = bindingOf(pixel, kPixelDiffuse)) b->set(diffuse.x, diffuse.y, diffuse.z, 1.0f);
  if (VertexData* b = bindingOf(pixel, kPixelSpecular)) {
    b->set(specular.x, specular.y, specular.z, 1.0f);
  }
  if (VertexData* b = bindingOf(vertex, kVertexLightPosition)) {
    Vector3 position = transform.t;
    objectInverse.transformPoint(position);
    b->set(position.x, position.y, position.z, 1.0f);
  }
  if (VertexData* b = bindingOf(vertex, kVertexInverseRange)) b->set(range, 0.0f, 0.0f, 0.0f);
  if (VertexData* b = bindingOf(vertex, kVertexDirection)) {
    Vector3 direction = transform.axes.row[2];
    objectInverse.rotateVector(direction);
    b->set(direction.x, direction.y, direction.z, 0.0f);
  }
  if (VertexData* b = bindingOf(vertex, kVertexProjection)) {
    Matrix34 projection = m_projection;
    if (m_flags & kDirectional) {
      Matrix34 placed = transform;
      objectInverse.transform(placed);
      projection.setInverse(placed);
      m_projection.transform(projection);
    } else {
      objectInverse.transform(projection);
    }
    b->setMatrix(toMatrix4(projection), kMatrixPlain);
  }
  for (int32_t i = 0; i < 3; ++i) {
    // A directional record has the slots 0 and 1 only.
    if (i == 2 && record->kind() == 1) break;
    TextureSlot& slot = record->textureSlot(i);
    VertexData* stages = bindingOf(pixel, kPixelLightStages + i);
    if (slot.enabled && stages) {
      slot.bindToStages(stages->registers, kFirstLightSamplerSet + i, false);
    }
  }
  return true;
}

bool Light::fillFfpLight(platform::D3DLIGHT9& out, const LightPass& pass) const {
  const ZelkLight* record = lightDataFor(pass);
  if (!record) return false;
  out = platform::D3DLIGHT9{};
  record->fillD3DLight(out, pass);
  out.Position = platform::D3DVECTOR{m_world.t.x, m_world.t.y, m_world.t.z};
  const Vector3& axis = m_world.axes.row[2];
  out.Direction = platform::D3DVECTOR{axis.x, axis.y, axis.z};
  return true;
}

bool Light::setupFfpLight(int32_t slot, const LightPass& pass) const {
  platform::D3DLIGHT9 record;
  if (!fillFfpLight(record, pass)) return false;
  if (!g_renderCore || !g_renderCore->stateCache) return false;
  RenderStateCache& cache = *g_renderCore->stateCache;
  cache.setLight(slot, record);
  cache.enableLight(slot, true);
  return true;
}

bool Light::lightsPass(int32_t material) const {
  m_drawPass = LightPass();
  m_drawPass.material = material;
  return shownAndActive() && lightDataFor(m_drawPass) != nullptr;
}

void Light::addFfpContribution(ModelElement&) {
  // The element renderer does not hand over its accumulated fill colour
  // yet; until it does, the share stays in this light's own draw pass,
  // which is not subtracted from the other lights' diffuse colours.
  addFfpContribution(m_drawPass);
}

void Light::setShaderConstants(ShaderProgram* vertex, ShaderProgram* pixel,
                               const Matrix34& inverseWorld, int32_t subPass) {
  setupShaderConstants(inverseWorld, m_drawPass, vertex, pixel, subPass);
}

bool Light::ffpLight(platform::D3DLIGHT9& out) const { return fillFfpLight(out, m_drawPass); }
