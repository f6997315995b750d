// The live side of one element of a model object: per level of detail the
// material instances with their boxes, the bone matrices and the CPU-skinned
// mesh, and per element the LOD choice, visibility and drawing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/matrix34.h"
#include "geometry/mesh_instance_member.h"
#include "objects/intersection_obbox.h"
#include "objects/object_handle.h"
#include "render/material_instance.h"
#include "render/model_element_instance.h"

class DataStream;
class LightSet;
class ModelElement;
class MeshAnimInstance;
class Model;
class ObjectContext;
class ZelkMesh;
class ZelkModelDefault;
struct SceneShadowRecord;

// One part of a LOD: its material instance, its box in world space and the
// per-draw state.
struct ModelElementPart {
  enum Flag : uint32_t {
    kVisible = 0x1,   // passed the view tests this frame
    kMarked = 0x2,    // to be drawn this frame
    kMirrored = 0x4,  // drawn with reversed culling
  };
  MaterialInstance material;
  IntersectionOBBox box;
  uint32_t flags = 0;
  // Light passes drawn for the part in the current draw.
  uint32_t lightPasses = 0;
};

class ModelElementLod {
 public:
  enum Flag : uint32_t {
    kPushedOk = 1u << 5,
    kPushed = 1u << 7,
    kLit = 1u << 10,
    kReflective = 1u << 11,
  };
  // The skinning period counter lives in the top byte of the flags.
  static constexpr uint32_t kCounterShift = 24;
  static constexpr uint32_t kCounterMask = 0xFFu << kCounterShift;

  ModelElementLod() = default;
  ~ModelElementLod();
  ModelElementLod(const ModelElementLod&) = delete;
  ModelElementLod& operator=(const ModelElementLod&) = delete;

  bool push(ModelElement& element, ZelkModelDefault& data, int32_t elementIndex, int32_t lod,
            int32_t textureSet);
  bool pop(ModelElement& element, ZelkModelDefault* data, int32_t elementIndex, int32_t lod,
           bool flag);
  void release();
  // Plays the baked animation or skins the CPU instance from the bones.
  void updateBones(ModelElement& element, ZelkMesh& mesh, bool forced, int32_t lod);

  bool pushed() const { return (flags & kPushed) != 0; }
  bool lit() const { return (flags & kLit) != 0; }
  bool reflective() const { return (flags & kReflective) != 0; }
  int32_t partCount() const { return int32_t(materials.size()); }
  uint32_t counter() const { return (flags & kCounterMask) >> kCounterShift; }
  void setCounter(uint32_t c) { flags = (flags & ~kCounterMask) | ((c & 0xFFu) << kCounterShift); }

  // What a release and the destructor look at lies together at the front:
  // a scene's release walks every level of every model while it is cold.
  uint32_t flags = 0;
  float randomPhase = 0.0f;
  MeshAnimInstance* animInstance = nullptr;  // owned by the mesh's list
  ZelkMesh* animMesh = nullptr;              // the mesh that owns it
  std::vector<std::unique_ptr<ModelElementPart>> materials;
  std::vector<int32_t> boneIndices;
  std::vector<Matrix34> boneMatrices;
  int32_t maxOrder = 0;
  IntersectionOBBox box;

 private:
  // Whether the push joined the mesh's instancing groups.
  bool m_instanced = false;
};

// The element is what the element passes call back and, for its static
// meshes, a member of the meshes' instancing groups.
class ModelElement : public ModelElementInstance, public MeshInstanceMember {
 public:
  enum Flag : uint32_t {
    kInView = 1u << 0,
    kVisible = 1u << 1,
    kShown = 1u << 2,
    kLit = 1u << 3,
    kReflective = 1u << 4,
    kPushed = 1u << 5,
    kLodChanged = 1u << 6,
    kBoxesRecomputed = 1u << 7,
    kInstancedDraw = 1u << 9,
    kInstanced = 1u << 10,
    kReceivesShadows = 1u << 11,
    kBeyondHide = 1u << 12,
    kBeyondTextureLod = 1u << 13,
  };
  static constexpr uint32_t kTextureSetShift = 24;
  static constexpr uint32_t kTextureSetMask = 0xFFu << kTextureSetShift;
  static constexpr int kLods = 3;
  // The order of the six squared ranges a model resource gives.
  enum Range { kRangeLod1, kRangeLod2, kRangeHide, kRangeFillLight, kRangeNoLight,
               kRangeTextureLod, kRangeCount };

  ModelElement(Model& model, int32_t index);
  ~ModelElement() override;
  ModelElement(const ModelElement&) = delete;
  ModelElement& operator=(const ModelElement&) = delete;
  // Elements are made and freed by the thousand with every loaded game:
  // their memory comes from a pool of element-sized blocks.
  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);

  // The element's name in the model data, or "NULL" when it is not ready.
  const char* name() const;
  Model& model() const { return m_model; }
  int32_t index() const { return m_index; }

  bool setShown(bool shown);
  bool shown() const { return (flags & kShown) != 0; }
  bool pushed() const { return (flags & kPushed) != 0; }
  bool push();
  bool pop(bool flag);
  void release();
  bool validate() const;
  int32_t textureSet() const { return int32_t((flags & kTextureSetMask) >> kTextureSetShift); }
  void setTextureSet(int32_t set) {
    flags = (flags & ~kTextureSetMask) | ((uint32_t(set) & 0xFFu) << kTextureSetShift);
  }

  // The level-of-detail choice of a motion step: `distanceSquared` from the
  // camera, the resource's six squared ranges (0 or less: off).
  void chooseLod(float distanceSquared, const float ranges[kRangeCount]);
  void updateBoxes();
  void updateVisibility();
  // Skins the current LOD; `forced` copies the bone matrices anew.
  void updateBones(bool forced);
  // The wave block from the model's names, into every material of the
  // current LOD.
  void applyMaterialParameters();

  // The mesh of a LOD, or null when the data is not ready.
  ZelkMesh* mesh(int32_t lod) const;
  ModelElementLod& current() { return lods[clampedLod()]; }
  const ModelElementLod& current() const { return lods[clampedLod()]; }

  // Drawing, called by the model's render context. `pass` is the render
  // pass the element's lights are asked about; `group`, when not negative,
  // is the static instance group of the element's mesh that the draw goes
  // through (the context files a group once, under its first member).
  bool renderPart(float distanceSquared, ObjectContext* context, int32_t part, int32_t pass,
                  int32_t group = -1);
  bool renderWhole(float distanceSquared, ObjectContext* context, int32_t pass);
  bool renderDepth(ObjectContext* context);
  bool renderShadowReceiver(ObjectContext* context, const SceneShadowRecord& shadow);
  bool renderShadowCaster(ObjectContext* context, const platform::D3DMATRIX& viewProjection);

  // What the element passes call back.
  int32_t boneCount(int32_t lod) const override;
  int32_t lightCount() const override;
  uint32_t lightFlags(int32_t index) const override;
  bool render(ObjectContext* context, MaterialInstance& material, int32_t lod,
              ShaderProgram* vertex, ShaderProgram* pixel, int32_t light, int32_t subPass,
              int32_t part) override;
  void setupFfpLights(ObjectContext* context, MaterialInstance& material, int32_t lod,
                      bool noLighting, int32_t part) override;
  bool drawPart(ObjectContext* context, MaterialInstance& material, int32_t lod, int32_t part,
                int32_t flag) override;
  bool attachmentWorldTransform(Matrix34& transform, ObjectContext* context) override;

  // The record tools show of the element: its texture set, its light index
  // (-1 for none) and its light set's name ("UNDEFINED" without one).
  void describe(MeshInstanceKey& info) const;

  // Instancing groups; the key is the element's description.
  MeshInstanceKey instanceKey(int32_t element) const override;
  Matrix34 meshWorldTransform(const Matrix34& meshTransform) const override;
  void setElementFlag(int32_t element, uint32_t flag, bool on) override;
  const char* memberName() const override;
  const char* elementName(int32_t element) const override;

  // The world matrix of a draw: the model's transform with its scale on
  // the axes.
  Matrix34 drawTransform() const;

  // The element's eight bytes of the model's saved payload: its flags (the
  // texture set in the top byte) and its current LOD. Loading refuses a LOD
  // outside 0..2 and leaves the element unpushed, without lights.
  int32_t save(DataStream& stream) const;
  int32_t load(DataStream& stream);

  // The fields a save, a release and the destructor read come first, so a
  // walk over a scene's models reads the head of each element and the
  // front of each level, not the boxes between them.
  uint32_t lightPassCount = 0;
  uint32_t flags = 0;
  int32_t currentLod = 0;
  int32_t sortKey = 0;
  std::vector<ObjectHandle> lightHandles;
  LightSet* lightSet = nullptr;

 private:
  Model& m_model;
  int32_t m_index;
  // The instance group of the part draw under way, or -1.
  int32_t m_drawGroup = -1;
  // The lights marked for the current draw (indices into lightHandles).
  std::vector<int32_t> m_drawLights;

 public:
  ModelElementLod lods[kLods];

 private:
  int32_t clampedLod() const { return currentLod >= 0 && currentLod < kLods ? currentLod : 0; }
  // The part whose material `material` is, in the current LOD; -1 if none.
  int32_t partOf(const MaterialInstance& material, int32_t lod) const;
  // The pass arguments of a part of the current LOD.
  ElementPassArgs partArgs(ObjectContext* context, int32_t part);
  bool drawWithLights(float distanceSquared, ObjectContext* context, int32_t part, int32_t pass);
  // Marks the part mirrored when the world transform turns its triangles
  // over (statically instanced elements never are) and chooses the
  // material's cull row to match.
  void applyCull(MaterialInstance& material, int32_t lod, int32_t part, const Matrix34& world);
  // The per-draw constants of `render`: the LOD's bone matrices in their
  // palette slots, the material's colours, and the linear fog range.
  void setBonePalette(ShaderProgram* vertex, int32_t lod);
  static void setMaterialColours(ShaderProgram* vertex, ShaderProgram* pixel,
                                 const MaterialInstance& material);
  static void setFogConstants(ShaderProgram* vertex, const MaterialInstance& material);
};

// Whether optional Info messages (hidden custom elements) are written; the
// application sets it from its verbose flag.
bool& modelVerboseLog();

// The element index of that name (lower-cased, at most 127 characters), or
// -1; also -1 while the model data is not ready.
int32_t findModelElement(Model& model, const char* name);
// Shows or hides an element; false for an index out of range or when
// nothing changes. Showing marks the model's lights for refresh.
bool setModelElementShown(Model& model, int32_t index, bool shown);

// Prepare-render over the elements: skins every shown element's current
// level (forced while the model's skinning refresh is due, which it
// clears), and copies the wave parameters into the current levels'
// materials (clearing the model's material refresh).
void updateModelSkinning(Model& model);
void applyModelMaterialParameters(Model& model);
