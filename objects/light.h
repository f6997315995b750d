// `Light`: the game object that places one light of a scene - created from a
// light resource, placed by the scene, a light pose or the model it hangs
// on, switched by scripts, and asked by the element renderer how it lights
// a draw. A hollywood light lights as three sub-lights around the camera.
#pragma once

#include <cstdint>
#include <memory>

#include "core/matrix34.h"
#include "core/vector3.h"
#include "geometry/zelk_light.h"
#include "objects/element_light.h"
#include "objects/game_object.h"
#include "objects/intersection.h"

class LightResource;
class LightScene;
class LightSet;
class ShaderProgram;

class Light : public GameObject, public ElementLight {
 public:
  static constexpr size_t kNameMax = 127;

  // The flag word. It is saved whole, marks included.
  static constexpr uint32_t kShown = 0x2;
  static constexpr uint32_t kActive = 0x4;
  static constexpr uint32_t kAttenuated = 0x100;
  static constexpr uint32_t kSlot1Enabled = 0x200;
  static constexpr uint32_t kSlot0Enabled = 0x400;
  static constexpr uint32_t kHollywood = 0x800;
  static constexpr uint32_t kPoint = 0x8000;
  static constexpr uint32_t kDirectional = 0x10000;
  static constexpr uint32_t kPushed = 0x20000;
  static constexpr uint32_t kAllocated = 0x100000;
  static constexpr uint32_t kFill = 0x200000;
  static constexpr uint32_t kShadow = 0x400000;
  static constexpr uint32_t kRelightDue = 0x800000;
  static constexpr uint32_t kBlack = 0x8000000;
  static constexpr uint32_t kExterior = 0x10000000;
  static constexpr uint32_t kInterior = 0x20000000;
  static constexpr uint32_t kOptionsComputed = 0x40000000;
  static constexpr uint32_t kSelected = 0x80000000;
  // The bits the first relight derives from the record.
  static constexpr uint32_t kRecordBits = kAttenuated | kSlot1Enabled | kSlot0Enabled |
                                          kHollywood | kPoint | kDirectional | kFill | kShadow |
                                          kBlack | kExterior | kInterior;

  // Made by its resource (`LightResource::createLight`).
  Light(LightResource& resource, LightScene* scene);
  // Pops a light that is still pushed, with a line saying so.
  ~Light() override;

  // Placement and switching.
  // A placement with scaled axes: the axis lengths become the scale, and
  // the record's light set for the current mode is asked for.
  void setWorldTransform(const Matrix34& matrix);
  bool setScale(const Vector3& scale);
  // Stored with unit axes.
  bool setWorldMatrix(const Matrix34& matrix);
  // Refuses a name another light of the scene has; cut at 127 characters.
  bool rename(const char* name);
  const char* dataName() const { return resourceName(); }
  // Whether the light is now shown and active.
  bool setActive(bool on);
  // The owning model switches its lights with itself.
  void setShownFlag(bool shown);

  // GameObject.
  GameObjectType objectType() const override { return GameObjectType_LIGHT; }
  const char* instanceName() const override { return m_name; }
  ObjectHandle ownerHandle() const override;
  bool push() override;
  bool pop(bool flag) override;
  int32_t save(DataStream& stream) override;
  int32_t load(DataStream& stream) override;
  bool validate() override;
  bool updateStep(const TimeFrame& frame, uint32_t stagger) override;
  bool animateStep(const TimeFrame&, uint32_t) override { return true; }
  bool beginFrame(const TimeFrame&, uint32_t) override { return true; }
  bool prepareRender(const TimeFrame&, uint32_t) override { return true; }
  bool refreshLighting() override;
  bool release() override { return true; }

  // Relight: light set, record-derived options, volume, inverse range and
  // projection from the record, the placement and the scale.
  void relight(const ZelkLight& record);
  void resolveLightSet(const ZelkLight& record);

  // Queries of the renderer for one draw pass.
  // The record when it lights the pass's material; null otherwise, and
  // while the resource is not ready (reported once).
  const ZelkLight* lightDataFor(const LightPass& pass) const;
  // Sub-lights the light takes of an element's light budget.
  uint32_t lightCountWeight() const { return (m_flags & kHollywood) ? 3 : 1; }
  void subLightTransform(Matrix34& out, int32_t index) const;
  void subLightDiffuse(const ZelkLight& record, const LightPass& pass, Vector3& out,
                       int32_t index) const;
  void subLightSpecular(const ZelkLight& record, const LightPass& pass, Vector3& out,
                        int32_t index) const;
  void inverseRange(float& out, int32_t index) const;
  // Adds the diffuse share of a light drawn only through the summary
  // lighting to the pass's fill colour.
  void addFfpContribution(LightPass& pass) const;
  // The shader constants and texture stages of one sub-light.
  bool setupShaderConstants(const Matrix34& objectInverse, const LightPass& pass,
                            ShaderProgram* vertex, ShaderProgram* pixel, int32_t index) const;
  // Fixed-function light `slot` (0..7) of the render state cache.
  bool setupFfpLight(int32_t slot, const LightPass& pass) const;
  // The fixed-function light of the pass; false without a record.
  bool fillFfpLight(platform::D3DLIGHT9& out, const LightPass& pass) const;

  bool optionBit8() const { return (m_flags & kAttenuated) != 0; }
  bool optionBit9(bool noTexture) const { return !noTexture && (m_flags & kSlot1Enabled); }
  bool optionBit10(bool noTexture) const { return !noTexture && (m_flags & kSlot0Enabled); }
  bool optionBit15() const { return (m_flags & kPoint) != 0; }
  bool optionBit16() const { return (m_flags & kDirectional) != 0; }

  // ElementLight: what the model element renderer asks. The pass number is
  // the material drawn (0 exterior, 1 interior); the queries after it use
  // that pass.
  bool lightsPass(int32_t material) const override;
  bool isFillLight() const override { return (m_flags & kFill) != 0; }
  uint32_t passCount() const override { return lightCountWeight(); }
  uint32_t optionFlags() const override { return m_flags; }
  void addFfpContribution(ModelElement& element) override;
  void setShaderConstants(ShaderProgram* vertex, ShaderProgram* pixel,
                          const Matrix34& inverseWorld, int32_t subPass) override;
  bool ffpLight(platform::D3DLIGHT9& out) const override;

  uint32_t flags() const { return m_flags; }
  bool shownAndActive() const { return (m_flags & (kShown | kActive)) == (kShown | kActive); }
  bool pushed() const { return (m_flags & kPushed) != 0; }
  // Set only while the instance list holds the light (push and pop of the
  // resource's list).
  void setPushedFlag(bool pushed);
  const Vector3& scale() const { return m_scale; }
  const Matrix34& worldMatrix() const { return m_world; }
  const Matrix34& projectionMatrix() const { return m_projection; }
  float inverseRangeValue() const { return m_inverseRange; }
  const Intersection* volume() const { return m_volume.get(); }
  LightSet* lightSet() const { return m_lightSet; }
  LightResource& resource() const { return *m_resource; }
  LightScene* scene() const { return m_scene; }

  // Colour multipliers of the sub-lights; 1.0 at creation.
  float diffuseMultiplier = 1.0f;
  float specularMultiplier = 1.0f;
  // The key a scene's light budget matches; 0 is never matched.
  uint32_t key = 0;

 private:
  // Marks relight when the light is shown and active.
  void markRelightIfLit() {
    if (shownAndActive()) m_flags |= kRelightDue;
  }
  void computeOptions(const ZelkLight& record);
  // Asks the library for the set; null (and none held) for an empty name.
  static LightSet* requestLightSet(const char* name);

  uint32_t m_flags = 0;
  char m_name[kNameMax + 1] = {};
  Vector3 m_scale{1.0f, 1.0f, 1.0f};
  Matrix34 m_world{1.0f};
  Matrix34 m_projection{1.0f};
  float m_inverseRange = 0.0f;
  std::unique_ptr<Intersection> m_volume;
  LightSet* m_lightSet = nullptr;
  LightResource* m_resource;
  LightScene* m_scene;
  // The material of the element draw under way (ElementLight).
  mutable LightPass m_drawPass;
};
