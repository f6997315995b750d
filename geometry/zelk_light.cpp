// The common part of light records: the binary record, the flag rules, the
// XML element, deallocation, the fixed-function base and its settings.
#include "geometry/zelk_light.h"

#include <cstring>
#include <memory>

#include "core/config_store.h"
#include "core/field_io.h"
#include "core/log.h"
#include "core/matrix_fields.h"
#include "core/text_fields.h"
#include "core/value_limits.h"
#include "core/xml_writer.h"
#include "render/video_system.h"

namespace {

// Indexed by the stored number, so the order must follow LightMaterial, and that of the next table
// LightMode.
const char* const kMaterialNames[] = {"Exterior", "Interior", "Both"};
const char* const kModeNames[] = {"none", "hollywood", "replace", "add"};
const char* const kLightSetModeNames[] = {"morning", "day", "evening", "nighttime"};

// Reading a record does not range-check material or mode, so a value past its table gives an empty
// attribute here: material 3 writes "".
const char* nameOf(const char* const* names, uint32_t count, uint32_t value) {
  return value < count ? names[value] : "";
}

// A text shorter than the prefix compares unequal, so an empty name matches neither prefix.
bool startsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

// Built on the first call with the defaults of the struct, so lights can use it before any
// configuration is loaded.
FfpLightSettings& ffpLightSettings() {
  static FfpLightSettings settings;
  return settings;
}

// Without a configuration store the settings keep their present values. A key's default replaces
// an earlier value, so a repeated pass does not retain old settings.
void loadFfpLightSettings() {
  if (!g_config) return;
  ConfigStore& c = *g_config;
  FfpLightSettings& s = ffpLightSettings();
  const char* r = "render_ffp";
  s.diffuseMult = c.readFloat(r, "fpp_diffuse_mult", 1.5f);
  s.radiusMult = c.readFloat(r, "ffp_light_radius_mult", 3.0f);
  s.touchRadiusMult = c.readFloat(r, "ffp_light_touch_radius_mult", 3.0f);
  s.pointAtten0 = c.readFloat(r, "ffp_point_atten0", 0.5f);
  s.pointAtten1 = c.readFloat(r, "ffp_point_atten1", 0.0f);
  s.pointAtten2 = c.readFloat(r, "ffp_point_atten2", 0.02f);
}

// False as well when there is no video system.
bool lightDetailsMinimum() { return g_video && g_video->profile().details == 0; }

// Only reports. The derived part with its slots is already destroyed here, so releaseTextures()
// can no longer be reached; the owner must call deallocate() and take the light off the stack
// before deleting it.
ZelkLight::~ZelkLight() {
  if (flags & kAllocated) logError("Can't right delete light [%s]: deallocate first", name.c_str());
  if (flags & kPushed) {
    logError("Can't right delete light [%s]: pop from lights stack first", name.c_str());
  }
}

// The allocated flag pairs each call with one allocation: a second call in a row logs an error and
// releases nothing.
bool ZelkLight::deallocate() {
  if (!(flags & kAllocated)) {
    return logError("Can't deallocate light [%s]: allocate first", name.c_str());
  }
  releaseTextures();
  flags &= ~kAllocated;
  return true;
}

// These numbers are the ones each class returns from kind() and write() stores, so the three must
// agree.
ZelkLight* createZelkLight(int32_t kind) {
  if (kind == 0) return new ZelkLight_POINT();
  if (kind == 1) return new ZelkLight_DIRECT();
  return nullptr;
}

// `out` is null only until the kind is accepted. After that a negative result can come with a
// partly filled record, which the caller still has to delete.
int32_t readZelkLight(DataStream& stream, ZelkLight*& out) {
  out = nullptr;
  FieldReader r(stream);
  uint32_t magic = 0;
  uint32_t kind = 0;
  r.u32(magic);
  if (!r) return r.result();
  if (magic != ZelkLight::kMagic) return -1;
  r.u32(kind);
  if (!r) return r.result();
  // Tested while unsigned, so every stored kind above 1 becomes -1 and the factory returns null.
  out = createZelkLight(kind > 1 ? -1 : int32_t(kind));
  if (!out) return -1;
  ZelkLight& light = *out;

  r.f32(light.colour.x).f32(light.colour.y).f32(light.colour.z).u32(light.flags);
  for (float* channel : {&light.colour.x, &light.colour.y, &light.colour.z}) {
    *channel = boundedValue(*channel, kLightValueLimit);
  }
  // These bits describe a live object. A stored kAllocated would let deallocate() run on a light
  // that never allocated textures, and would make the destructor complain.
  light.flags &= ~(ZelkLight::kPushed | ZelkLight::kAllocated | ZelkLight::kRuntimeState);
  uint8_t reserved[ZelkLight::kReservedBytes];
  r.bytes(reserved, ZelkLight::kReservedBytes);
  readCutText(r, 1, light.name);
  // Derived from the name just read, so they are set only if that read succeeded: "fill_door" gets
  // kFill whatever was stored.
  if (r) {
    // Redone on every read: the stored bits do not count.
    light.flags &= ~(ZelkLight::kShadow | ZelkLight::kFill);
    if (startsWith(light.name, "shadow")) light.flags |= ZelkLight::kShadow;
    if (startsWith(light.name, "fill_")) light.flags |= ZelkLight::kFill;
  }
  readCutText(r, 1, light.bone);
  readMatrix34(r, light.baseTransform);
  boundMatrix(light.baseTransform, kLightValueLimit);
  for (ZelkLight::LightSetEntry& entry : light.lightSets) readCutText(r, 1, entry.name);
  r.u32(light.material).u32(light.mode);
  // The payload is read directly from the stream, outside the field reader, so its result is added
  // by hand. After a failure it is skipped.
  if (r) r.add(light.readPayload(stream));
  // The payload reader can reach the flags too, so the new record is again marked as neither
  // pushed nor allocated.
  light.flags &= ~(ZelkLight::kPushed | ZelkLight::kAllocated);
  return r.result();
}

// The field order must mirror readZelkLight(). Flags are written whole, state bits included,
// because the reader drops or derives those again.
int32_t ZelkLight::write(DataStream& stream) {
  FieldWriter w(stream);
  w.u32(kMagic).u32(uint32_t(kind())).f32(colour.x).f32(colour.y).f32(colour.z).u32(flags);
  const uint8_t reserved[kReservedBytes] = {};
  w.bytes(reserved, kReservedBytes);
  writeCutText(w, 1, name);
  writeCutText(w, 1, bone);
  writeMatrix34(w, baseTransform);
  for (const LightSetEntry& entry : lightSets) writeCutText(w, 1, entry.name);
  w.u32(material).u32(mode);
  if (w) w.add(writePayload(stream));
  return w.result();
}

void ZelkLight::writeXml(XmlNode& parent, int32_t index) const {
  XmlNode* light = parent.addChild("light");
  light->setAttribute("No", "%i", index);
  light->setAttribute("id", "%s", name.c_str());
  light->setAttribute("bone", "%s", bone.c_str());
  light->setAttribute("type", "%s", typeName());
  light->setAttribute("material", "%s", nameOf(kMaterialNames, 3, material));
  light->setAttribute("mode", "%s", nameOf(kModeNames, 4, mode));
  XmlNode* diffuse = light->addChild("diffuse");
  diffuse->setAttribute("class", "RGBColor");
  diffuse->setAttribute("r", "%f", double(colour.x));
  diffuse->setAttribute("g", "%f", double(colour.y));
  diffuse->setAttribute("b", "%f", double(colour.z));
  XmlNode* sets = light->addChild("lightset");
  // One index picks both the element name and the entry, so the name table must keep the order of
  // the light sets.
  for (int i = 0; i < kLightSetModes; ++i) {
    sets->addTextChild(kLightSetModeNames[i], "%s", lightSets[i].name.c_str());
  }
  writeXmlData(*light);
}

// kPushed and kAllocated are copied with the other flags, although the copy's textures and stack
// place are not handled here; deallocate() and the destructor judge the copy by these bits.
void ZelkLight::copyCommonTo(ZelkLight& copy) const {
  copy.flags = flags;
  copy.colour = colour;
  copy.name = name;
  copy.bone = bone;
  copy.baseTransform = baseTransform;
  for (int i = 0; i < kLightSetModes; ++i) copy.lightSets[i] = lightSets[i];
  copy.material = material;
  copy.mode = mode;
}

void ZelkLight::handOverSlot(TextureSlot& source, TextureSlot& copy) {
  // Noted before the assignment; a slot without a main handler has nothing to release or allocate
  // again.
  const bool loaded = source.mainHandler != nullptr;
  copy.assign(source);
  if (!loaded) return;
  // The copy counts references of its own, so the source gives its old ones
  // back before it allocates again; the textures stay loaded throughout.
  source.release(0);
  source.allocateForQuality(0, false);
}

void ZelkLight::fillD3DLightBase(platform::D3DLIGHT9& out, const LightPass& pass) const {
  // Zeroing leaves Type at 0, which is no valid Direct3D light type, so each kind's fillD3DLight()
  // has to set it along with position, direction and range.
  std::memset(&out, 0, sizeof out);
  // With the default multiplier 1.5 the scale is 0.75, so a channel of 0.8 under a pass scale of 1
  // gives 0.6.
  const float scale = 0.5f * ffpLightSettings().diffuseMult;
  out.Diffuse.r = pass.diffuseScale.x * colour.x * scale;
  out.Diffuse.g = pass.diffuseScale.y * colour.y * scale;
  out.Diffuse.b = pass.diffuseScale.z * colour.z * scale;
  out.Falloff = 1.0f;
}
