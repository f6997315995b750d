// Drawing a model element: the light selection of a part draw, the
// per-light passes, the single unlit pass, the depth and shadow passes, and
// the set-up and geometry binding that the element passes call back.
#include <algorithm>

#include "core/log.h"
#include "geometry/mesh_anim_instance.h"
#include "geometry/mesh_instance.h"
#include "geometry/zelk_mesh.h"
#include "geometry/zelk_model.h"
#include "objects/element_light.h"
#include "objects/model.h"
#include "objects/model_element.h"
#include "objects/model_resource.h"
#include "objects/model_settings.h"
#include "render/element_pass_steps.h"
#include "render/element_passes.h"
#include "render/material_environment.h"
#include "render/material_math.h"
#include "render/material_state_block.h"
#include "render/render_core.h"
#include "render/render_state_cache.h"
#include "render/shader_manager.h"
#include "render/shader_program.h"
#include "render/vertex_data.h"
#include "render/video_system.h"

namespace {

// Draws one element for a render context: a part draw picks the lights that reach the part's
// material, runs the element passes once per light pass, and falls back to a single unlit pass
// when none of those drew. The passes call back into the element: render uploads matrices, colours
// and light constants for the shader path, setupFfpLights fills the state cache for the
// fixed-function path, and drawPart chooses the geometry. The light selection and the instance
// group reach these callbacks through m_drawLights and m_drawGroup, which renderPart sets before
// it starts a pass. Depth and shadow draws go straight to their own passes and make no light
// selection.
bool fixedFunctionMode() { return !g_video || g_video->device.isFixedFunction(); }
bool detailsHigh() { return g_video && g_video->profile().details >= 2; }

// Null when the handle yields no object or one that is not an element light, so each caller tests
// the result before use.
ElementLight* lightOf(const ObjectHandle& handle) {
  return dynamic_cast<ElementLight*>(handle.get());
}

// The sign tells whether the axes keep their handedness: rows (-1,0,0), (0,1,0), (0,0,1) give -1,
// a mirrored placement.
float determinant(const Matrix33& m) { return dot(m.row[0], cross(m.row[1], m.row[2])); }

// A program that does not use the constant has no binding and the write is skipped, so render can
// offer the same set of constants to any program.
void setMatrix(ShaderProgram* program, int index, const platform::D3DMATRIX& m, int mode) {
  if (VertexData* b = element_pass::binding(program, index)) b->setMatrix(m, mode);
}

void fetchShared(ShaderProgram* program, int index, int kind) {
  if (VertexData* b = element_pass::binding(program, index)) b->fetchShared(kind);
}

// The colour's own alpha is not used; a caller that wants it passes it again, as the main and
// global colours do.
void setColourConstant(ShaderProgram* program, int index, const ARGBColor& c, float alpha) {
  element_pass::setVector(program, index, c.r, c.g, c.b, alpha);
}

// The vertex programs hold at most this many bone matrices.
constexpr int32_t kElementPaletteBones = 78;

// The camera's position: the translation row of the inverse view matrix.
Vector3 eyeOfTheView(const ShaderSharedValues& shared) {
  const platform::D3DMATRIX& m = shared.viewInverse;
  return Vector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

}  // namespace

// The part must be within the current level's part count; nothing is checked here. The material
// pointer stays good until the level is popped, because each part is held through its own heap
// block. The light fields are left for the caller to set.
ElementPassArgs ModelElement::partArgs(ObjectContext* context, int32_t part) {
  ElementPassArgs args;
  args.context = context;
  args.material = &current().materials[size_t(part)]->material;
  args.element = this;
  args.lod = clampedLod();
  args.part = part;
  return args;
}

// Every render pass the context asks for lights the part by its own
// material: the lights are asked about the exterior or the interior
// material by the part's colour set.
bool ModelElement::renderPart(float d2, ObjectContext* context, int32_t part, int32_t /*pass*/,
                              int32_t group) {
  if (!pushed()) return false;
  // Puts the previous group back on every return path, so a later draw that names no group cannot
  // pick up this one.
  struct GroupScope {
    int32_t& slot;
    int32_t saved;
    ~GroupScope() { slot = saved; }
  } scope{m_drawGroup, m_drawGroup};
  m_drawGroup = group;
  const uint64_t mf = m_model.flags;
  const bool wholeReceiver = (mf & Model::kShadowReceiver) && !(mf & Model::kPartialReceiver);
  if (wholeReceiver || (mf & Model::kGridDebug)) return false;

  ZelkModelDefault* data = m_model.data();
  if (!data || !data->allocated) {
    logError("Can't render model [%s] element [%s]. Allocate data first", m_model.instanceName(),
             name());
    // Dropping kShown as well makes the two shadow passes turn the element away too.
    flags &= ~(kInView | kVisible | kShown);
    return false;
  }
  ModelElementLod& lod = current();
  if (part < 0 || part >= lod.partCount()) return false;
  ModelElementPart& target = *lod.materials[size_t(part)];

  const int32_t lightMaterial = target.material.header.colourSet == 1 ? 1 : 0;
  // The counters and the light list describe one part draw, not the whole element: each call
  // starts them again from zero.
  target.lightPasses = 0;
  lightPassCount = 0;
  m_drawLights.clear();
  const float* ranges = m_model.resource().ranges;
  const float noLight = ranges[kRangeNoLight], fillLight = ranges[kRangeFillLight];
  for (size_t i = 0; i < lightHandles.size(); ++i) {
    ElementLight* light = lightOf(lightHandles[i]);
    if (!light || !light->lightsPass(lightMaterial)) continue;
    // The ranges are squared like d2, and 0 or less turns a test off. With a no-light range of 400
    // (20 units), a part at d2 = 900 (30 units) gets no light passes unless details are high. Fill
    // lights have their own range, which counts at any detail setting. A distance equal to the
    // range is already beyond it.
    const bool summaryOnly = (!detailsHigh() && noLight > 0.0f && noLight <= d2) ||
                             (light->isFillLight() && fillLight > 0.0f && fillLight <= d2);
    if (summaryOnly) {
      // A light taken this way stays out of m_drawLights, so it gets neither a pass of its own nor
      // a fixed-function light slot.
      light->addFfpContribution(*this);
      continue;
    }
    // An index is kept rather than a pointer: the loops below and setupFfpLights resolve the
    // handle again and skip a light that no longer resolves.
    m_drawLights.push_back(int32_t(i));
    lightPassCount += light->passCount();
  }

  ElementPassArgs args = partArgs(context, part);

  if (!fixedFunctionMode() && lod.lit() && !m_drawLights.empty()) {
    ModelScene* scene = m_model.owner();
    // Without an owning scene the limit is the largest value, so it never stops the loop.
    const uint32_t limit = scene ? scene->lightPassLimit(args.lod) : 0xFFFFFFFFu;
    uint32_t drawn = 0;
    for (int32_t index : m_drawLights) {
      ElementLight* light = lightOf(lightHandles[size_t(index)]);
      // A light that reports no passes still gets one; a light that no longer resolves gets none.
      const uint32_t passes = light ? std::max<uint32_t>(1u, light->passCount()) : 0u;
      for (uint32_t p = 0; p < passes; ++p) {
        args.light = index;
        // lightPass counts the passes drawn so far over all lights, while subPass starts again
        // with each light. Two lights of 2 and 1 passes give the pairs (0,0), (1,1), (2,0). A pass
        // that draws nothing does not advance lightPass, so the first one that does draw is still
        // number 0.
        args.lightPass = int32_t(drawn);
        args.subPass = int32_t(p);
        if (renderPasses(args)) {
          ++drawn;
          ++target.lightPasses;
        }
      }
      // Tested between lights, not between passes, so a light with several passes is never left
      // half drawn.
      if (drawn > limit) break;
    }
    // Only when every light pass failed does the part go on to the single pass below, so that it
    // still has a chance to appear.
    if (drawn > 0) return true;
  }

  // No light: render then writes the material's own diffuse and specular colours in place of a
  // light's.
  args.light = -1;
  args.lightPass = -1;
  args.subPass = 0;
  if (fixedFunctionMode() && !m_drawLights.empty()) {
    // One draw whose set-up enables the marked lights: the fixed-function
    // passes light only a draw that names a light pass.
    args.light = m_drawLights.front();
    args.lightPass = 0;
  }
  return renderPasses(args);
}

bool ModelElement::renderWhole(float d2, ObjectContext* context, int32_t pass) {
  if (!pushed() || current().partCount() == 0) return false;
  const bool drawn = renderPart(d2, context, 0, pass);
  // The extra pass is a fixed-function set-up: it has nothing to add to
  // the programmable draws.
  if (!fixedFunctionMode()) return drawn;
  ModelElementLod& lod = current();
  for (int32_t i = 0; i < lod.partCount(); ++i) {
    ElementPassArgs args = partArgs(context, i);
    renderElementExtraPass(args);
    drawPart(context, *args.material, args.lod, i, 0);
  }
  return drawn;
}

bool ModelElement::renderDepth(ObjectContext* context) {
  if (!pushed()) return false;
  ModelElementLod& lod = current();
  bool drawn = false;
  for (int32_t i = 0; i < lod.partCount(); ++i) {
    ElementPassArgs args = partArgs(context, i);
    // The depth pass answers false even when it drew.
    renderElementDepth(args);
    drawn = true;
  }
  return drawn;
}

// True means that the level had parts to hand to the pass, not that something was drawn: the pass
// results are not looked at. The caster below answers the same way.
bool ModelElement::renderShadowReceiver(ObjectContext* context, const SceneShadowRecord& shadow) {
  if (!shown() || !pushed() || !(flags & kReceivesShadows)) return false;
  ModelElementLod& lod = current();
  for (int32_t i = 0; i < lod.partCount(); ++i) {
    ElementPassArgs args = partArgs(context, i);
    renderElementShadowReceive(args, shadow);
  }
  return lod.partCount() > 0;
}

bool ModelElement::renderShadowCaster(ObjectContext* context,
                                      const platform::D3DMATRIX& viewProjection) {
  if (!shown() || !pushed()) return false;
  ModelElementLod& lod = current();
  for (int32_t i = 0; i < lod.partCount(); ++i) {
    ElementPassArgs args = partArgs(context, i);
    renderElementShadowMap(args, viewProjection);
  }
  return lod.partCount() > 0;
}

int32_t ModelElement::boneCount(int32_t lod) const {
  const ZelkMesh* m = mesh(lod);
  return m ? int32_t(m->bones.size()) : 0;
}

int32_t ModelElement::lightCount() const { return int32_t(lightHandles.size()); }

uint32_t ModelElement::lightFlags(int32_t index) const {
  if (index < 0 || index >= lightCount()) return 0;
  const ElementLight* light = lightOf(lightHandles[size_t(index)]);
  return light ? light->optionFlags() : 0;
}

// Compares addresses, not contents, so two parts with equal materials stay distinct and a copy of
// a material is not found.
int32_t ModelElement::partOf(const MaterialInstance& material, int32_t lod) const {
  if (lod < 0 || lod >= kLods) return -1;
  const ModelElementLod& l = lods[lod];
  for (int32_t i = 0; i < l.partCount(); ++i) {
    if (&l.materials[size_t(i)]->material == &material) return i;
  }
  return -1;
}

// Sets constants and material only; the geometry is drawn by drawPart. The world matrix comes
// first because the cull choice, the matrix constants and the object-space eye all derive from it.
bool ModelElement::render(ObjectContext* context, MaterialInstance& material, int32_t lod,
                          ShaderProgram* vertex, ShaderProgram* pixel, int32_t light,
                          int32_t subPass, int32_t part) {
  using namespace element_pass;
  Matrix34 world;
  attachmentWorldTransform(world, context);
  applyCull(material, lod, part, world);

  const platform::D3DMATRIX world4 = toMatrix4(world);
  setMatrix(vertex, kMWorld, world4, kMatrixPlain);
  setMatrix(vertex, kMWorldViewProjection, world4, kMatrixWorldViewProjection);
  setMatrix(vertex, kMWorldView, world4, kMatrixWorldView);
  fetchShared(vertex, kMViewProjection, kSharedViewProjection);
  fetchShared(vertex, kMViewInverse, kSharedViewInverse);
  if (g_renderCore && g_renderCore->shaderManager) {
    const float time = g_renderCore->shaderManager->sharedValues()->time;
    setVector(vertex, kFTime, time, 0.0f, 0.0f, 0.0f);
    setVector(pixel, kFTime, time, 0.0f, 0.0f, 0.0f);
  }
  Matrix34 inverse;
  // Takes world positions into the model's own space, for the eye below and for the light's
  // constants. For a model at x = 10 with scale 2 and no rotation, an eye at x = 13 becomes x =
  // 1.5.
  inverse.setInverse(world);
  if (g_renderCore && g_renderCore->shaderManager) {
    Vector3 eye = eyeOfTheView(*g_renderCore->shaderManager->sharedValues());
    inverse.transformPoint(eye);
    setVector(vertex, kVObjectSpaceEyePos, eye.x, eye.y, eye.z, 1.0f);
    setVector(pixel, kVObjectSpaceEyePos, eye.x, eye.y, eye.z, 1.0f);
  }
  setBonePalette(vertex, lod);
  setMaterialColours(vertex, pixel, material);
  setFogConstants(vertex, material);

  // The index is checked against the element's light list, so -1 and an index past the end both
  // count as unlit.
  const bool lit = light >= 0 && light < lightCount();
  if (!lit) {
    // Without a light the diffuse and specular colours are the material's;
    // a light writes its own colours there.
    setColourConstant(pixel, kVColorDiffuse, material.diffuseColor, 1.0f);
    setColourConstant(pixel, kVColorSpecular, material.environmentColor, 1.0f);
  } else if (ElementLight* l = lightOf(lightHandles[size_t(light)])) {
    l->setShaderConstants(vertex, pixel, inverse, subPass);
  }
  material.bind(vertex, pixel, pixel, false);
  return true;
}

void ModelElement::setBonePalette(ShaderProgram* vertex, int32_t lod) {
  using namespace element_pass;
  VertexData* b = binding(vertex, kMBones);
  const ZelkMesh* m = mesh(lod);
  if (!b || !m || lod < 0 || lod >= kLods || m->bones.empty()) return;
  const std::vector<Matrix34>& matrices = lods[lod].boneMatrices;
  const int32_t bones = int32_t(std::min(m->bones.size(), matrices.size()));
  // The program's own array may be shorter than 78: with 60 elements, bones whose slot is 60 or
  // more are left out.
  const int32_t capacity = std::min<int32_t>(kElementPaletteBones, int32_t(b->elements));
  // A vertex's blend indices name palette slots, not mesh bones: each bone
  // goes to its slot, and slots no bone takes hold zero (they move nothing).
  int32_t boneOfSlot[kElementPaletteBones];
  std::fill(boneOfSlot, boneOfSlot + kElementPaletteBones, -1);
  int32_t used = 0;
  for (int32_t i = 0; i < bones; ++i) {
    const int32_t slot = m->bones[size_t(i)].palette();
    if (slot < 0 || slot >= capacity) continue;
    boneOfSlot[slot] = i;
    // One past the highest slot taken, which is where the upload stops. Bones in slots 0 and 3
    // give 4: slots 1 and 2 receive the zero matrix and slot 4 onwards is not written. If two
    // bones name the same slot, the later bone wins.
    used = std::max(used, slot + 1);
  }
  const platform::D3DMATRIX none{};
  for (int32_t slot = 0; slot < used; ++slot) {
    const int32_t bone = boneOfSlot[slot];
    b->setMatrixElement(slot, bone < 0 ? none : toMatrix4(matrices[size_t(bone)]));
  }
}

void ModelElement::setMaterialColours(ShaderProgram* vertex, ShaderProgram* pixel,
                                      const MaterialInstance& material) {
  using namespace element_pass;
  const ARGBColor& a = material.ambientColor;
  const ARGBColor& o = material.ambientOffset;
  for (ShaderProgram* program : {vertex, pixel}) {
    // The opacity travels in the ambient colour's alpha. The offset is added to the colour here,
    // so 0.3 with an offset of 0.1 is sent as 0.4, and the sum is not clamped.
    setVector(program, kVColorAmbient, a.r + o.r, a.g + o.g, a.b + o.b, material.opacity);
    setColourConstant(program, kVColorMain, material.mainColor, material.mainColor.a);
    setColourConstant(program, kVColorGlobal, material.globalColor, material.globalColor.a);
    setColourConstant(program, kVColorEnvironment, material.environmentColor, 1.0f);
    const float* f = material.scaleConstants;
    setVector(program, kVFalloff, f[0], f[1], f[2], 0.0f);
  }
}

void ModelElement::setFogConstants(ShaderProgram* vertex, const MaterialInstance& material) {
  using namespace element_pass;
  // The linear range for programs that fade by their own depth: start, end,
  // 1 / (end - start) and 1 when the part draws with linear fog.
  const MaterialEnvironment& e = materialEnvironment();
  // Colour set 1 goes without linear fog whatever the environment says; the zero in the fourth
  // component then tells the program so. A range of 50 to 250 sends 0.005 as the third component.
  const bool linear = e.fogMode == MaterialStateBlock::kFogLinear && material.header.colourSet != 1;
  if (linear) {
    setVector(vertex, kVLinearFog, e.fogStart, e.fogEnd, inverseOrZero(e.fogEnd - e.fogStart),
              1.0f);
  } else {
    setVector(vertex, kVLinearFog, 0.0f, 0.0f, 0.0f, 0.0f);
  }
}

void ModelElement::applyCull(MaterialInstance& material, int32_t lod, int32_t part,
                             const Matrix34& world) {
  // A pass that names no part passes a negative index, and the part is then looked up by its
  // material.
  const int32_t index = part >= 0 ? part : partOf(material, lod);
  // A determinant of zero, as from a scale flattened on one axis, counts as mirrored. Instanced
  // elements keep row 0 whatever their own axes, since one group draw covers all the members with
  // a single cull choice.
  const bool mirrored = determinant(world.axes) <= 0.0f && !(flags & kInstanced);
  if (index >= 0 && lod >= 0 && lod < kLods && index < lods[lod].partCount()) {
    ModelElementPart& p = *lods[lod].materials[size_t(index)];
    if (mirrored) {
      p.flags |= ModelElementPart::kMirrored;
    } else {
      p.flags &= ~ModelElementPart::kMirrored;
    }
  }
  // A mirrored placement turns the triangles over: the other cull row.
  material.applyStateTable(mirrored ? 1 : 0);
}

void ModelElement::setupFfpLights(ObjectContext* context, MaterialInstance& material, int32_t lod,
                                  bool noLighting, int32_t part) {
  if (!g_renderCore || !g_renderCore->stateCache) return;
  RenderStateCache& cache = *g_renderCore->stateCache;
  Matrix34 world;
  attachmentWorldTransform(world, context);
  // The material's cull choice, as the shader path's set-up makes it.
  applyCull(material, lod, part, world);
  cache.setTransform(platform::D3DTS_WORLD, toMatrix4(world));
  platform::D3DMATERIAL9 ffpMaterial;
  material.fixedFunctionMaterial(ffpMaterial);
  cache.setMaterial(ffpMaterial);

  int slot = 0;
  if (!noLighting) {
    // The setting is capped by the number of slots the cache holds, so slot never runs past them.
    const int32_t most = std::min<int32_t>(modelSettings().maxFfpModelLights, kCachedLights);
    for (int32_t index : m_drawLights) {
      if (slot >= most) break;
      ElementLight* light = lightOf(lightHandles[size_t(index)]);
      platform::D3DLIGHT9 record;
      // A light that gives no record takes no slot, so the enabled slots stay contiguous: if the
      // second of three marked lights is refused, the other two use slots 0 and 1.
      if (!light || !light->ffpLight(record)) continue;
      cache.setLight(slot, record);
      cache.enableLight(slot, true);
      ++slot;
    }
  }
  // Enabled lights persist from draw to draw, so the slots not filled here are turned off. With
  // noLighting that is every slot.
  for (; slot < kCachedLights; ++slot) cache.enableLight(slot, false);
  cache.setRenderState(platform::D3DRS_LIGHTING, noLighting ? 0u : 1u);
}

bool ModelElement::drawPart(ObjectContext*, MaterialInstance&, int32_t lod, int32_t part,
                            int32_t) {
  ZelkMesh* m = mesh(lod);
  if (!m || lod < 0 || lod >= kLods) return false;
  ModelElementLod& l = lods[lod];
  const char* modelName = m_model.instanceName();
  // The CPU-skinned copy holds this element's own pose, so it goes before the groups and the mesh
  // that elements share.
  if (l.animInstance) return l.animInstance->drawPart(part, modelName, name());
  if (flags & kInstanced) {
    const auto& groups = m->instanceGroups;
    // The index was filed by the context and may not fit the mesh of this level; if it is out of
    // range or its group lacks this element, the search below takes over.
    if (m_drawGroup >= 0 && m_drawGroup < int32_t(groups.size()) &&
        groups[size_t(m_drawGroup)]->hasMember(this)) {
      return groups[size_t(m_drawGroup)]->drawPart(part, modelName, name());
    }
    // A group draws all its members at once: its first member draws it.
    for (const std::unique_ptr<MeshInstance>& group : m->instanceGroups) {
      if (!group->hasMember(this)) continue;
      // Reported as drawn without drawing: the first member's draw already covers this one, and
      // drawing again would repeat the whole group.
      if (group->members.empty() || group->members.front() != this) return true;
      return group->drawPart(part, modelName, name());
    }
  }
  // Reached by elements that are not instanced, and by instanced ones that no group of this mesh
  // contains.
  return m->drawPart(part, modelName, name());
}

bool ModelElement::attachmentWorldTransform(Matrix34& transform, ObjectContext*) {
  transform = drawTransform();
  return true;
}
