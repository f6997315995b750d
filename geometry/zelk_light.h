// A light record (`ZelkLight`) in memory and in its binary form: a point
// light (`ZelkLight_POINT`) lighting a sphere, or a directional light
// (`ZelkLight_DIRECT`) lighting a box in front of it; its texture slots, its
// light sets by time of day, and the fixed-function light it gives.
#pragma once

#include <cstdint>
#include <string>

#include "core/matrix34.h"
#include "core/vector3.h"
#include "platform/d3d9/d3d9_resource_types.h"
#include "render/texture_slot.h"

class DataStream;
class XmlNode;

// Which material a light lights.
enum LightMaterial : uint32_t { LightMaterial_Exterior = 0, LightMaterial_Interior = 1,
                                LightMaterial_Both = 2 };
enum LightMode : uint32_t { LightMode_none = 0, LightMode_hollywood = 1, LightMode_replace = 2,
                            LightMode_add = 3 };

// The settings of section "render_ffp" that shape fixed-function lights.
struct FfpLightSettings {
  float diffuseMult = 1.5f;
  float radiusMult = 3.0f;
  float touchRadiusMult = 3.0f;
  float pointAtten0 = 0.5f;
  float pointAtten1 = 0.0f;
  float pointAtten2 = 0.02f;
};

FfpLightSettings& ffpLightSettings();
// Reads the six keys; run at every configuration pass.
void loadFfpLightSettings();

// What a draw pass tells a light: the material drawn and its colour scales.
struct LightPass {
  int32_t material = LightMaterial_Exterior;
  Vector3 diffuseScale{1.0f, 1.0f, 1.0f};
  Vector3 specularScale{1.0f, 1.0f, 1.0f};
  Vector3 fillColour;
};

// The volume a light lights, as set up at its last placement: a sphere of
// `size` around the matrix's translation, or a box of `halfSizes` in the
// matrix's frame. Scene objects build their intersection volume from it.
struct LightVolume {
  enum Shape { Sphere, Box };
  Shape shape = Sphere;
  Matrix34 matrix{1.0f};
  float size = 0.0f;
  Vector3 halfSizes;
};

// The most a light record's colour, placements, radius and distance may
// be either way once read: a stored value that is not a number counts as
// 0, a larger one as the limit, so that a damaged record cannot hand the
// device colours or positions it cannot draw with.
constexpr float kLightValueLimit = 1e6f;

class ZelkLight {
 public:
  static constexpr uint32_t kMagic = 0xAD90DA77u;
  static constexpr int32_t kReservedBytes = 60;
  // Flag bits.
  static constexpr uint32_t kPushed = 0x1;
  static constexpr uint32_t kAllocated = 0x2;
  static constexpr uint32_t kAttenuated = 0x10;
  static constexpr uint32_t kRuntimeState = 0x200;
  static constexpr uint32_t kShadow = 0x800;
  static constexpr uint32_t kStartsOff = 0x1000;
  static constexpr uint32_t kFill = 0x4000;
  // Light-set entries, by `LightSetMode`.
  static constexpr int kLightSetModes = 4;

  struct LightSetEntry {
    uint32_t before = 0;  // not stored; copied with the record
    std::string name;     // empty for none
    uint32_t after = 0;   // not stored; copied with the record
  };

  ZelkLight() = default;
  virtual ~ZelkLight();
  ZelkLight(const ZelkLight&) = delete;
  ZelkLight& operator=(const ZelkLight&) = delete;

  virtual void fillD3DLight(platform::D3DLIGHT9& out, const LightPass& pass) const = 0;
  virtual ZelkLight* clone() = 0;
  virtual int32_t kind() const { return 3; }
  void writeXml(XmlNode& parent, int32_t index) const;
  virtual float inverseRange() const = 0;
  Vector3 position() const { return worldMatrix().t; }
  virtual Vector3 direction() const = 0;
  virtual bool allocateTextures() = 0;
  virtual void releaseTextures() = 0;
  virtual TextureSlot& textureSlot(int32_t index) = 0;
  virtual const Matrix34& inverseMatrix() const = 0;
  virtual const Matrix34& projectionMatrix() const = 0;
  virtual const Matrix34& worldMatrix() const = 0;
  virtual void setWorldMatrix(const Matrix34& world) = 0;
  virtual bool allocate() = 0;
  bool deallocate();
  virtual const LightVolume& volume() const = 0;
  virtual float radius() const = 0;
  virtual void setRadius(float radius) = 0;
  virtual float distance() const { return 0.0f; }
  virtual void setDistance(float) {}
  virtual int32_t writePayload(DataStream& stream) = 0;
  virtual int32_t readPayload(DataStream& stream) = 0;

  // The binary record; the bytes written or the first negative result.
  int32_t write(DataStream& stream);
  bool lightsMaterial(uint32_t asked) const {
    return asked == material || material == LightMaterial_Both;
  }

  uint32_t flags = 0;
  Vector3 colour;  // red, green, blue
  std::string name;
  std::string bone;
  Matrix34 baseTransform{1.0f};
  LightSetEntry lightSets[kLightSetModes];
  uint32_t material = LightMaterial_Both;
  uint32_t mode = LightMode_none;

 protected:
  // The common fields (not the slots, the placement or the flags 0x1/0x2's
  // meaning) into a fresh record of the same kind.
  void copyCommonTo(ZelkLight& copy) const;
  // Hands a slot's loaded textures to the copy's slot; the source then
  // holds textures of its own again.
  static void handOverSlot(TextureSlot& source, TextureSlot& copy);
  // The base part of the fixed-function light: zeroed, the diffuse colour
  // of the pass and falloff 1.
  void fillD3DLightBase(platform::D3DLIGHT9& out, const LightPass& pass) const;
  // The XML element of the common fields; the kinds add "data" to it.
  virtual void writeXmlData(XmlNode& light) const = 0;
  virtual const char* typeName() const = 0;
};

class ZelkLight_POINT : public ZelkLight {
 public:
  ZelkLight_POINT() = default;

  void fillD3DLight(platform::D3DLIGHT9& out, const LightPass& pass) const override;
  ZelkLight* clone() override;
  int32_t kind() const override { return 0; }
  float inverseRange() const override { return m_inverseRange; }
  Vector3 direction() const override { return Vector3(0.0f, -1.0f, 0.0f); }
  bool allocateTextures() override;
  void releaseTextures() override;
  TextureSlot& textureSlot(int32_t) override { return m_slot; }
  const Matrix34& inverseMatrix() const override { return m_inverse; }
  const Matrix34& projectionMatrix() const override { return m_inverse; }
  const Matrix34& worldMatrix() const override { return m_world; }
  void setWorldMatrix(const Matrix34& world) override { setPointPlacement(world, m_radius); }
  bool allocate() override;
  const LightVolume& volume() const override { return m_volume; }
  // Stretched by "ffp_light_touch_radius_mult" at the minimum details.
  float radius() const override;
  void setRadius(float radius) override { setPointPlacement(m_world, radius); }
  float distance() const override { return radius(); }
  int32_t writePayload(DataStream& stream) override;
  int32_t readPayload(DataStream& stream) override;

  void setPointPlacement(const Matrix34& world, float radius);
  // The radius as stored, whatever the details setting.
  float storedRadius() const { return m_radius; }

 private:
  void writeXmlData(XmlNode& light) const override;
  const char* typeName() const override { return "Point"; }

  Matrix34 m_world{1.0f};
  float m_radius = 0.0f;
  TextureSlot m_slot;
  Matrix34 m_inverse{1.0f};
  LightVolume m_volume;
  float m_inverseRange = 0.0f;
};

class ZelkLight_DIRECT : public ZelkLight {
 public:
  ZelkLight_DIRECT() = default;

  void fillD3DLight(platform::D3DLIGHT9& out, const LightPass& pass) const override;
  ZelkLight* clone() override;
  int32_t kind() const override { return 1; }
  float inverseRange() const override { return m_inverseDistance; }
  Vector3 direction() const override { return m_world.axes.row[2]; }
  bool allocateTextures() override;
  void releaseTextures() override;
  // Slot 0 or 1; any other index answers slot 0.
  TextureSlot& textureSlot(int32_t index) override { return m_slots[index == 1 ? 1 : 0]; }
  const Matrix34& inverseMatrix() const override { return m_inverse; }
  const Matrix34& projectionMatrix() const override { return m_projection; }
  const Matrix34& worldMatrix() const override { return m_world; }
  void setWorldMatrix(const Matrix34& world) override {
    setDirectPlacement(world, m_radius, m_distance);
  }
  bool allocate() override;
  const LightVolume& volume() const override { return m_volume; }
  float radius() const override { return m_radius; }
  void setRadius(float radius) override { setDirectPlacement(m_world, radius, m_distance); }
  float distance() const override { return m_distance; }
  void setDistance(float distance) override { setDirectPlacement(m_world, m_radius, distance); }
  int32_t writePayload(DataStream& stream) override;
  int32_t readPayload(DataStream& stream) override;

  // `radius` is the half-width of the lit box across the light's x and y
  // axes, `distance` its depth along the third axis.
  void setDirectPlacement(const Matrix34& world, float radius, float distance);

 private:
  void writeXmlData(XmlNode& light) const override;
  const char* typeName() const override { return "Direct"; }

  float m_radius = 0.0f;
  float m_distance = 0.0f;
  Matrix34 m_world{1.0f};
  TextureSlot m_slots[2];
  Matrix34 m_inverse{1.0f};
  Matrix34 m_projection{1.0f};
  LightVolume m_volume;
  float m_inverseDistance = 0.0f;
};

// A new point (0) or directional (1) record; null for another kind.
ZelkLight* createZelkLight(int32_t kind);
// Reads a binary record into a new record that the caller owns from the
// moment it exists, also when a later field fails. The bytes read, or the
// first negative result; a wrong magic or kind gives -1 and no record.
int32_t readZelkLight(DataStream& stream, ZelkLight*& out);

// True when the current video profile's details setting is the minimum.
bool lightDetailsMinimum();
