// The printer of the readable scene description: a scene data file as the
// statements that the parser (scene_description.cpp) turns back into it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "core/memory_stream.h"
#include "geometry/model_property.h"
#include "geometry/zelk_light.h"
#include "geometry/zelk_pose.h"
#include "tools/contentgen/description_lines.h"
#include "tools/contentgen/scene_description.h"
#include "tools/contentgen/scene_description_names.h"
#include "tools/contentgen/time_of_day.h"
#include "world/scene_data.h"

namespace {

// The shortest decimal text that reads back as the same float.
std::string num(float v) {
  // Nine significant digits, a sign, a point and an exponent such as e-38 fit well within 32
  // characters.
  char text[32];
  // Nine significant digits are enough for every finite float. 0.1f already matches at six and
  // prints as 0.1, because %g drops trailing zeros; one third fails at six and seven digits and
  // stops at eight with 0.33333334.
  for (int digits = 6; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, double(v));
    const float back = std::strtof(text, nullptr);
    // Comparing bits rather than values keeps the sign of a negative zero, which == would treat as
    // equal to zero.
    if (std::memcmp(&back, &v, sizeof v) == 0) break;
  }
  return text;
}

std::string vec(const Vector3& v) { return num(v.x) + " " + num(v.y) + " " + num(v.z); }

bool sameBits(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }

// Decides whether an option may be left out as default. Negative zero has other bits than zero, so
// it counts as non-zero and is printed instead of being lost. Relies on a default-constructed
// Vector3 being all zeros.
bool isZero(const Vector3& v) {
  const Vector3 zero;
  return sameBits(&v, &zero, sizeof v);
}

bool isIdentity(const Matrix33& m) {
  const Matrix33 identity(1.0f);
  return sameBits(&m, &identity, sizeof m);
}

std::string axesText(const Matrix33& m) {
  return vec(m.row[0]) + " " + vec(m.row[1]) + " " + vec(m.row[2]);
}

// " at X Y Z axes ...", each left out at its default.
std::string placementText(const Matrix34& m) {
  // Each part starts with its own blank, so callers append the result straight after a name; a
  // default placement adds nothing.
  std::string text;
  if (!isZero(m.t)) text += " at " + vec(m.t);
  if (!isIdentity(m.axes)) text += " axes " + axesText(m.axes);
  return text;
}

// A list of 0 and 2 gives "0,2". An empty list gives an empty string, which is no valid option
// value, so callers test for empty before printing the keyword.
std::string listText(const IntList& list) {
  std::string text;
  for (int32_t v : list) text += (text.empty() ? "" : ",") + std::to_string(v);
  return text;
}

std::string hexText(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", v);
  return text;
}

// The low eight bits print as words and all higher bits together as one hex number: 0x101 gives
// the word of bit 0, then 0x100.
std::string flagsText(uint32_t flags) {
  std::string text;
  for (int bit = 0; bit < 8; ++bit) {
    if (!(flags & (1u << bit))) continue;
    text += (text.empty() ? "" : ",") + std::string(ruleAnimationFlagName(bit));
  }
  const uint32_t rest = flags & ~0xFFu;
  if (rest) text += (text.empty() ? "" : ",") + hexText(rest);
  return text;
}

// Values outside the table print as plain numbers, so nothing is lost: a material of 5 prints "5".
// The count must not exceed the table's length.
std::string namedText(const char* const* names, uint32_t count, uint32_t value) {
  return value < count ? names[value] : std::to_string(value);
}

std::string boxText(const IntersectionOBBox& box) {
  std::string text = "box at " + vec(box.centre()) + " half " + vec(box.halfSizes());
  if (!isIdentity(box.transform().axes)) text += " axes " + axesText(box.transform().axes);
  // Rebuilds the box from its transform and half sizes alone. If that gives the same box, the
  // sphere is the derived one and need not be stated.
  IntersectionOBBox derived;
  derived.setupHalfSizes(box.transform(), box.halfSizes());
  // The boxes are compared in their saved form, so only what save writes decides whether the
  // sphere must be printed. The size test comes first, which keeps the byte comparison within both
  // buffers.
  MemoryStream stored, made;
  box.save(stored);
  derived.save(made);
  if (stored.size() == made.size() &&
      sameBits(stored.buffer(), made.buffer(), size_t(stored.size()))) {
    return text;
  }
  const BoundingSphere& sphere = box.boundingSphere();
  text += " sphere " + vec(sphere.transform.t) + " " + num(sphere.radius);
  if (!isIdentity(sphere.transform.axes)) text += " sphere_axes " + axesText(sphere.transform.axes);
  return text;
}

// Writes statements in the order their nesting needs: a rule, animation, box, exclude or hide line
// belongs to the last matching parent before it. Each step returns false at the first thing that
// cannot be described, leaving a partial text in m_out that the caller must discard.
class ScenePrinter {
 public:
  ScenePrinter(std::ostream& out, std::ostream& err) : m_out(out), m_err(err) {}

  // Accepts only names that read back as one word: not empty, not too long, and without blanks,
  // control characters or "#". Callers check before writing a name, and the rejection is reported
  // here, so they just return false.
  bool named(const std::string& kind, const std::string& name) {
    bool plain = !name.empty() && name.size() <= DescriptionLine::kMaxName;
    for (const char c : name) {
      // The cast makes bytes from 0x80 up compare as large values; with a signed char they would
      // be negative and fail the test against 0x20.
      plain = plain && static_cast<unsigned char>(c) > 0x20 && c != 0x7F && c != '#';
    }
    if (plain) return true;
    m_err << "contentgen: " << kind << " name [" << name << "] cannot be described\n";
    return false;
  }

  bool print(const SceneData& scene) {
    if (!named("scene", scene.name)) return false;
    m_out << "name " << scene.name << "\n";
    for (const SceneModelRecord& model : scene.models) {
      if (!printModel(model)) return false;
    }
    for (const SceneSpriteRecord& sprite : scene.sprites) {
      if (!named("sprite", sprite.name) || !named("sprite data", sprite.spriteName)) return false;
      m_out << "sprite " << sprite.name << " data " << sprite.spriteName
            << placementText(sprite.placement) << "\n";
    }
    for (const std::unique_ptr<ZelkLight>& light : scene.lights) {
      if (!printLight(*light)) return false;
    }
    for (const std::unique_ptr<ZelkPose_Volume>& volume : scene.volumes) {
      if (!named("volume", volume->name())) return false;
      m_out << "volume " << volume->name() << placementText(volume->transform);
      // The keyword appears only if there are points; the coordinates then follow as one flat run,
      // three numbers for each point.
      if (volume->outline.count() > 0) m_out << " points";
      for (int32_t i = 0; i < volume->outline.count(); ++i) m_out << " " << vec(volume->outline[i]);
      m_out << "\n";
    }
    return printPvs(scene.pvs);
  }

 private:
  bool printModel(const SceneModelRecord& model) {
    if (!named("model", model.name) || !named("model data", model.modelName)) return false;
    const ModelProperty& p = model.properties;
    m_out << "model " << model.name << " data " << model.modelName
          << placementText(model.placement);
    if (p.textureSet) m_out << " texture_set " << p.textureSet;
    // The index t selects both the rule and its time word, so lightRules and kTimeOfDayNames must
    // keep the same order.
    for (int t = 0; t < ModelProperty::kTimesOfDay; ++t) {
      if (p.lightRules[t].empty()) continue;
      if (!named("light rule", p.lightRules[t])) return false;
      m_out << " lightrule " << kTimeOfDayNames[t] << " " << p.lightRules[t];
    }
    m_out << "\n";
    for (const ModelAnimationRule& rule : p.rules) {
      if (!named("rule", rule.id)) return false;
      m_out << "rule " << rule.id << "\n";
      for (const ModelRuleAnimation& a : rule.animations) {
        if (!named("animation", a.name)) return false;
        m_out << "animation " << a.name << " speed " << num(a.speed);
        if (a.flags) m_out << " flags " << flagsText(a.flags);
        m_out << "\n";
      }
    }
    return true;
  }

  bool printLight(ZelkLight& light) {
    if (!named("light", light.name)) return false;
    // Checked before anything of this light is written, since dropping the textures silently would
    // describe a different light.
    if (light.textureSlot(0).enabled || light.textureSlot(1).enabled) {
      m_err << "contentgen: light [" << light.name << "] has a texture, which a description "
            << "does not carry\n";
      return false;
    }
    // The type is taken from the object itself; whatever is not a point light is printed as
    // "direct".
    const auto* point = dynamic_cast<const ZelkLight_POINT*>(&light);
    m_out << "light " << (point ? "point " : "direct ") << light.name << " colour "
          << vec(light.colour);
    const float radius = point ? point->storedRadius() : light.radius();
    // Wrapping the number in a vector reuses the bitwise zero test, so a radius of negative zero
    // is still printed.
    if (!isZero(Vector3(radius, 0, 0))) m_out << " radius " << num(radius);
    if (!point && !isZero(Vector3(light.distance(), 0, 0))) {
      m_out << " distance " << num(light.distance());
    }
    m_out << placementText(light.worldMatrix());
    if (!isZero(light.baseTransform.t)) m_out << " base " << vec(light.baseTransform.t);
    if (!isIdentity(light.baseTransform.axes)) {
      m_out << " base_axes " << axesText(light.baseTransform.axes);
    }
    if (!light.bone.empty()) {
      if (!named("bone", light.bone)) return false;
      m_out << " bone " << light.bone;
    }
    for (int t = 0; t < ZelkLight::kLightSetModes; ++t) {
      if (light.lightSets[t].name.empty()) continue;
      if (!named("light set", light.lightSets[t].name)) return false;
      m_out << " lightset " << kTimeOfDayNames[t] << " " << light.lightSets[t].name;
    }
    if (light.material != LightMaterial_Both) {
      m_out << " material " << namedText(kSceneLightMaterialNames, 3, light.material);
    }
    if (light.mode != LightMode_none) m_out << " mode " << namedText(kSceneLightModeNames, 4, light.mode);
    // Bits that the reader clears or derives from the name are removed first, so they never show
    // up in the hex flags.
    uint32_t flags = light.flags & ~kSceneLightDerivedFlags;
    if (flags & ZelkLight::kAttenuated) m_out << " attenuated";
    if (flags & ZelkLight::kStartsOff) m_out << " starts_off";
    // Bits that have their own words are taken out after those words are printed, so the hex
    // number states only what is left.
    flags &= ~(ZelkLight::kAttenuated | ZelkLight::kStartsOff);
    if (flags) m_out << " flags " << hexText(flags);
    m_out << "\n";
    return true;
  }

  bool printPvs(const PvsAreas& pvs) {
    for (int32_t a = 0; a < pvs.areaCount(); ++a) {
      const PvsAreaSet& area = pvs.area(a);
      if (!named("area", area.name)) return false;
      m_out << "area " << area.name;
      if (!area.portals.empty()) m_out << " portals " << listText(area.portals);
      m_out << "\n";
      // Boxes directly follow their area because a box line attaches to the latest area or portal;
      // all areas are finished before the first portal begins.
      for (const IntersectionOBBox& box : area.boxes) m_out << boxText(box) << "\n";
      for (const PvsObjectRef& ref : area.excluded) {
        if (!printRef("exclude", ref)) return false;
      }
      for (const PvsObjectRef& ref : area.hidden) {
        if (!printRef("hide", ref)) return false;
      }
    }
    for (int32_t i = 0; i < pvs.portalCount(); ++i) {
      const PvsPortal& p = pvs.portal(i);
      if (!named("portal", p.name)) return false;
      m_out << "portal " << p.name << " between " << p.sideA.area << " " << p.sideB.area;
      if (!p.sideA.carried.empty()) m_out << " a_list " << listText(p.sideA.carried);
      if (!p.sideB.carried.empty()) m_out << " b_list " << listText(p.sideB.carried);
      if (!p.linked.name.empty()) {
        if (!named("linked object", p.linked.name)) return false;
        m_out << " link " << p.linked.name;
      }
      // An index of -1 means none was given and is left out; 0 is a real index and is printed.
      if (p.linked.index != -1) m_out << " link_index " << p.linked.index;
      // One non-zero value prints all three, because position tells them apart: 0, 0, 5 gives
      // "values 0 0 5".
      if (p.carried[0] || p.carried[1] || p.carried[2]) {
        m_out << " values " << p.carried[0] << " " << p.carried[1] << " " << p.carried[2];
      }
      if (!p.blockedAreas.empty()) m_out << " block_areas " << listText(p.blockedAreas);
      if (!p.blockedPortals.empty()) m_out << " block_portals " << listText(p.blockedPortals);
      // A portal has exactly one box, so its line is printed unconditionally right after the
      // portal's own.
      m_out << "\n" << boxText(p.box) << "\n";
    }
    return true;
  }

  bool printRef(const char* statement, const PvsObjectRef& ref) {
    if (!named("object", ref.name)) return false;
    m_out << statement << " " << ref.name;
    if (ref.index != -1) m_out << " index " << ref.index;
    m_out << "\n";
    return true;
  }

  std::ostream& m_out;
  std::ostream& m_err;
};

}  // namespace

bool describeScene(const SceneData& scene, std::ostream& out, std::ostream& err) {
  // Collects the whole description first, so a scene that fails halfway writes nothing to the
  // output.
  std::ostringstream text;
  ScenePrinter printer(text, err);
  if (!printer.print(scene)) return false;
  out << text.str();
  return true;
}
