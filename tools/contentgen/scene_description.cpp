// The parser of the readable scene description and its printer.
#include "tools/contentgen/scene_description.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>

#include "core/field_io.h"
#include "core/matrix_fields.h"
#include "core/memory_stream.h"
#include "geometry/model_property.h"
#include "geometry/zelk_light.h"
#include "geometry/zelk_pose.h"
#include "tools/contentgen/description_lines.h"
#include "tools/contentgen/time_of_day.h"
#include "world/scene_data.h"

namespace {

const char* const kMaterialNames[] = {"exterior", "interior", "both"};
const char* const kModeNames[] = {"none", "hollywood", "replace", "add"};
// Light flag bits the reader clears or derives from the name: a description
// never states them.
constexpr uint32_t kLightDerivedFlags = ZelkLight::kPushed | ZelkLight::kAllocated |
                                        ZelkLight::kRuntimeState | ZelkLight::kShadow |
                                        ZelkLight::kFill;

bool parseWhole(const std::string& text, int32_t& out) {
  const size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
  if (text.size() <= digits || text.size() > digits + 10 ||
      text.find_first_not_of("0123456789", digits) != std::string::npos) {
    return false;
  }
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (value < INT32_MIN || value > INT32_MAX) return false;
  out = int32_t(value);
  return true;
}

bool parseHex(const std::string& text, uint32_t& out) {
  if (text.size() < 3 || text.size() > 10 || text.compare(0, 2, "0x") != 0 ||
      text.find_first_not_of("0123456789abcdefABCDEF", 2) != std::string::npos) {
    return false;
  }
  out = uint32_t(std::strtoul(text.c_str() + 2, nullptr, 16));
  return true;
}

// A word of `names`, or a whole number.
bool parseNamed(DescriptionLine& line, const char* const* names, uint32_t count, uint32_t& out,
                const std::string& option) {
  std::string word;
  if (!line.word(word, "the " + option)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    if (word == names[i]) {
      out = i;
      return true;
    }
  }
  int32_t value = 0;
  if (!parseWhole(word, value) || value < 0) {
    return line.fail("unknown " + option + " [" + word + "]");
  }
  out = uint32_t(value);
  return true;
}

bool signedWhole(DescriptionLine& line, int32_t& out, const std::string& option) {
  std::string word;
  if (!line.word(word, "[" + option + "] value")) return false;
  if (!parseWhole(word, out)) {
    return line.fail("[" + word + "] is not a whole number (for " + option + ")");
  }
  return true;
}

bool list(DescriptionLine& line, IntList& out, const std::string& option) {
  std::string word;
  if (!line.word(word, "the list of " + option)) return false;
  out.release();
  const std::string refusal = "[" + word + "] is not a list (for " + option + ")";
  if (word.back() == ',') return line.fail(refusal);
  std::stringstream items(word);
  std::string item;
  while (std::getline(items, item, ',')) {
    int32_t value = 0;
    if (!parseWhole(item, value)) return line.fail(refusal);
    out.append(value);
  }
  return true;
}

bool axes(DescriptionLine& line, Matrix34& m, const std::string& option) {
  for (Vector3& row : m.axes.row) {
    if (!line.vector(row, option)) return false;
  }
  return true;
}

// The placement options; false when `option` is not one of them.
bool placementOption(DescriptionLine& line, const std::string& option, Matrix34& m) {
  if (option == "at") {
    line.vector(m.t, option);
  } else if (option == "axes") {
    axes(line, m, option);
  } else {
    return false;
  }
  return true;
}

bool animationFlags(DescriptionLine& line, uint32_t& flags) {
  std::string word;
  if (!line.word(word, "the flag list")) return false;
  std::stringstream items(word);
  std::string item;
  while (std::getline(items, item, ',')) {
    uint32_t bits = 0;
    for (int bit = 0; bit < 8 && !bits; ++bit) {
      if (item == ruleAnimationFlagName(bit)) bits = 1u << bit;
    }
    if (!bits && !parseHex(item, bits)) return line.fail("unknown animation flag [" + item + "]");
    flags |= bits;
  }
  return true;
}

struct BoxSpec {
  Matrix34 placement{1.0f};
  Vector3 half;
  bool hasSphere = false;
  Matrix34 sphere{1.0f};
  float radius = 0.0f;
};

// The box of a description: set up from placement and half sizes, or, with
// a sphere given, exactly the stored fields.
bool buildBox(const BoxSpec& spec, IntersectionOBBox& box) {
  if (!spec.hasSphere) {
    box.setupHalfSizes(spec.placement, spec.half);
    return true;
  }
  MemoryStream payload;
  FieldWriter w(payload);
  writeVector3(writeMatrix34(w, spec.placement), spec.half);
  writeMatrix34(w, spec.sphere).f32(spec.radius);
  if (!w || !payload.seekTo(0)) return false;
  return box.load(payload) == w.result();
}

class SceneParser {
 public:
  explicit SceneParser(SceneData& out) : m_out(out) {}

  bool parseLine(const std::vector<std::string>& words, std::string& error) {
    DescriptionLine line(words);
    const std::string& statement = words[0];
    bool ok = false;
    if (statement == "name") {
      ok = sceneName(line);
    } else if (statement == "model") {
      ok = model(line);
    } else if (statement == "rule") {
      ok = rule(line);
    } else if (statement == "animation") {
      ok = animation(line);
    } else if (statement == "sprite") {
      ok = sprite(line);
    } else if (statement == "light") {
      ok = light(line);
    } else if (statement == "volume") {
      ok = volume(line);
    } else if (statement == "area") {
      ok = area(line);
    } else if (statement == "exclude" || statement == "hide") {
      ok = objectRef(line, statement);
    } else if (statement == "portal") {
      ok = portal(line);
    } else if (statement == "box") {
      ok = box(line);
    } else {
      line.fail("unknown statement [" + statement + "]");
    }
    line.finish(ok, statement);
    error = line.error();
    return error.empty();
  }

  // The checks that need the whole description.
  bool finish(const std::string& label, std::ostream& err) {
    const PvsAreas& pvs = m_out.pvs;
    for (size_t i = 0; i < m_portalHasBox.size(); ++i) {
      if (m_portalHasBox[i]) continue;
      err << "contentgen: " << label << ": portal [" << pvs.portal(int32_t(i)).name
          << "] needs a box\n";
      return false;
    }
    const int32_t areas = pvs.areaCount(), portals = pvs.portalCount();
    auto outside = [](int32_t v, int32_t n) { return v < 0 || v >= n; };
    for (int32_t a = 0; a < areas; ++a) {
      for (int32_t p : pvs.area(a).portals) {
        if (!outside(p, portals)) continue;
        err << "contentgen: " << label << ": area [" << pvs.area(a).name << "] names portal " << p
            << " of " << portals << "\n";
        return false;
      }
    }
    for (int32_t i = 0; i < portals; ++i) {
      const PvsPortal& p = pvs.portal(i);
      bool bad = outside(p.sideA.area, areas) || outside(p.sideB.area, areas);
      for (int32_t v : p.blockedAreas) bad = bad || outside(v, areas);
      for (int32_t v : p.blockedPortals) bad = bad || outside(v, portals);
      if (!bad) continue;
      err << "contentgen: " << label << ": portal [" << p.name << "] names an area or portal "
          << "outside the lists (" << areas << " areas, " << portals << " portals)\n";
      return false;
    }
    return true;
  }

 private:
  enum class Last { None, Model, Area, Portal };

  bool sceneName(DescriptionLine& line) {
    if (m_nameSeen) return line.fail("name is given twice");
    m_nameSeen = true;
    return line.name(m_out.name, "the scene name");
  }

  bool unique(DescriptionLine& line, const std::string& kind, const std::string& name) {
    if (!m_names.insert(kind + "\n" + name).second) {
      return line.fail(kind + " [" + name + "] is listed twice");
    }
    return true;
  }

  bool model(DescriptionLine& line) {
    SceneModelRecord record;
    if (!line.name(record.name, "the model name") || !unique(line, "model", record.name)) {
      return false;
    }
    std::string option;
    while (line.option(option, "lightrule")) {
      if (placementOption(line, option, record.placement)) {
      } else if (option == "data") {
        line.name(record.modelName, "the model data name");
      } else if (option == "texture_set") {
        line.whole(record.properties.textureSet, option);
      } else if (option == "lightrule") {
        std::string time, set;
        if (line.word(time, "the time of day") && line.name(set, "the light set")) {
          const int index = timeOfDayIndex(time);
          if (index < 0) {
            line.fail("unknown time of day [" + time + "]");
          } else if (!record.properties.lightRules[index].empty()) {
            line.fail("the light rule of " + time + " is given twice");
          } else {
            record.properties.lightRules[index] = set;
          }
        }
      } else {
        line.unknownOption(option, "model");
      }
      if (line.failed()) return false;
    }
    if (line.failed()) return false;
    if (record.modelName.empty()) return line.fail("model [" + record.name + "] needs data");
    m_out.models.push_back(std::move(record));
    m_last = Last::Model;
    return true;
  }

  bool rule(DescriptionLine& line) {
    if (m_last != Last::Model) return line.fail("rule comes after a model");
    ModelAnimationRule r;
    if (!line.name(r.id, "the rule id")) return false;
    m_out.models.back().properties.rules.push_back(std::move(r));
    return true;
  }

  bool animation(DescriptionLine& line) {
    if (m_last != Last::Model || m_out.models.back().properties.rules.empty()) {
      return line.fail("animation comes after a rule");
    }
    ModelRuleAnimation a;
    if (!line.name(a.name, "the animation name")) return false;
    bool speed = false;
    std::string option;
    while (line.option(option)) {
      if (option == "speed") {
        speed = line.number(a.speed, option);
      } else if (option == "flags") {
        animationFlags(line, a.flags);
      } else {
        line.unknownOption(option, "animation");
      }
      if (line.failed()) return false;
    }
    if (line.failed()) return false;
    if (!speed) return line.fail("animation [" + a.name + "] needs a speed");
    m_out.models.back().properties.rules.back().animations.push_back(std::move(a));
    return true;
  }

  bool sprite(DescriptionLine& line) {
    SceneSpriteRecord record;
    if (!line.name(record.name, "the sprite name") || !unique(line, "sprite", record.name)) {
      return false;
    }
    std::string option;
    while (line.option(option)) {
      if (placementOption(line, option, record.placement)) {
      } else if (option == "data") {
        line.name(record.spriteName, "the sprite data name");
      } else {
        line.unknownOption(option, "sprite");
      }
      if (line.failed()) return false;
    }
    if (line.failed()) return false;
    if (record.spriteName.empty()) return line.fail("sprite [" + record.name + "] needs data");
    m_out.sprites.push_back(std::move(record));
    m_last = Last::None;
    return true;
  }

  bool light(DescriptionLine& line) {
    std::string kind, name;
    if (!line.word(kind, "the light kind")) return false;
    if (kind != "point" && kind != "direct") return line.fail("unknown light kind [" + kind + "]");
    if (!line.name(name, "the light name") || !unique(line, "light", name)) return false;
    std::unique_ptr<ZelkLight> light(createZelkLight(kind == "point" ? 0 : 1));
    light->name = name;
    Matrix34 world(1.0f);
    float radius = 0.0f, distance = 0.0f;
    uint32_t flags = 0;
    bool colour = false;
    std::string option;
    while (line.option(option, "lightset")) {
      if (placementOption(line, option, world)) {
      } else if (option == "colour") {
        colour = line.vector(light->colour, option);
      } else if (option == "radius") {
        line.number(radius, option);
      } else if (option == "distance") {
        if (kind != "direct") line.fail("distance is for direct lights");
        line.number(distance, option);
      } else if (option == "base") {
        line.vector(light->baseTransform.t, option);
      } else if (option == "base_axes") {
        axes(line, light->baseTransform, option);
      } else if (option == "bone") {
        line.name(light->bone, "the bone name");
      } else if (option == "lightset") {
        std::string time, set;
        if (line.word(time, "the time of day") && line.name(set, "the light set")) {
          const int index = timeOfDayIndex(time);
          if (index < 0) {
            line.fail("unknown time of day [" + time + "]");
          } else if (!light->lightSets[index].name.empty()) {
            line.fail("the light set of " + time + " is given twice");
          } else {
            light->lightSets[index].name = set;
          }
        }
      } else if (option == "material") {
        parseNamed(line, kMaterialNames, 3, light->material, option);
      } else if (option == "mode") {
        parseNamed(line, kModeNames, 4, light->mode, option);
      } else if (option == "attenuated") {
        flags |= ZelkLight::kAttenuated;
      } else if (option == "starts_off") {
        flags |= ZelkLight::kStartsOff;
      } else if (option == "flags") {
        std::string word;
        uint32_t bits = 0;
        if (line.word(word, "the flags") && !parseHex(word, bits)) {
          line.fail("[" + word + "] is not 0x and hexadecimal digits (for flags)");
        }
        flags |= bits;
      } else {
        line.unknownOption(option, "light");
      }
      if (line.failed()) return false;
    }
    if (line.failed()) return false;
    if (!colour) return line.fail("light [" + name + "] needs a colour");
    if (flags & kLightDerivedFlags) {
      return line.fail("light [" + name + "] states flag bits that the name or the engine sets");
    }
    light->flags = flags;
    if (name.compare(0, 6, "shadow") == 0) light->flags |= ZelkLight::kShadow;
    if (name.compare(0, 5, "fill_") == 0) light->flags |= ZelkLight::kFill;
    if (auto* point = dynamic_cast<ZelkLight_POINT*>(light.get())) {
      point->setPointPlacement(world, radius);
    } else if (auto* direct = dynamic_cast<ZelkLight_DIRECT*>(light.get())) {
      direct->setDirectPlacement(world, radius, distance);
    }
    m_out.lights.push_back(std::move(light));
    m_last = Last::None;
    return true;
  }

  bool volume(DescriptionLine& line) {
    std::string name;
    if (!line.name(name, "the volume name") || !unique(line, "volume", name)) return false;
    auto volume = std::make_unique<ZelkPose_Volume>();
    volume->setName(name.c_str());
    std::string option;
    while (line.option(option)) {
      if (placementOption(line, option, volume->transform)) {
      } else if (option == "points") {
        std::vector<Vector3> points;
        while (!line.atEnd()) {
          Vector3 p;
          if (!line.vector(p, option)) return false;
          points.push_back(p);
        }
        if (points.empty()) return line.fail("points needs at least one point");
        volume->outline.resize(int32_t(points.size()));
        for (size_t i = 0; i < points.size(); ++i) volume->outline[int32_t(i)] = points[i];
      } else {
        line.unknownOption(option, "volume");
      }
      if (line.failed()) return false;
    }
    if (line.failed()) return false;
    m_out.volumes.push_back(std::move(volume));
    m_last = Last::None;
    return true;
  }

  bool area(DescriptionLine& line) {
    std::string name;
    if (!line.name(name, "the area name") || !unique(line, "area", name)) return false;
    PvsAreaSet& area = m_out.pvs.addArea();
    area.name = name;
    std::string option;
    while (line.option(option)) {
      if (option == "portals") {
        list(line, area.portals, option);
      } else {
        line.unknownOption(option, "area");
      }
      if (line.failed()) return false;
    }
    m_last = Last::Area;
    return !line.failed();
  }

  bool objectRef(DescriptionLine& line, const std::string& statement) {
    if (m_last != Last::Area) return line.fail(statement + " comes after an area");
    PvsObjectRef ref;
    if (!line.name(ref.name, "the object name")) return false;
    std::string option;
    while (line.option(option)) {
      if (option == "index") {
        signedWhole(line, ref.index, option);
      } else {
        line.unknownOption(option, statement);
      }
      if (line.failed()) return false;
    }
    if (line.failed()) return false;
    PvsAreaSet& area = m_out.pvs.area(m_out.pvs.areaCount() - 1);
    (statement == "exclude" ? area.excluded : area.hidden).push_back(ref);
    return true;
  }

  bool portal(DescriptionLine& line) {
    std::string name;
    if (!line.name(name, "the portal name") || !unique(line, "portal", name)) return false;
    PvsPortal& portal = m_out.pvs.addPortal();
    m_portalHasBox.push_back(false);
    portal.name = name;
    bool between = false;
    std::string option;
    while (line.option(option)) {
      if (option == "between") {
        between = signedWhole(line, portal.sideA.area, option) &&
                  signedWhole(line, portal.sideB.area, option);
      } else if (option == "a_list") {
        list(line, portal.sideA.carried, option);
      } else if (option == "b_list") {
        list(line, portal.sideB.carried, option);
      } else if (option == "link") {
        line.name(portal.linked.name, "the linked object name");
      } else if (option == "link_index") {
        signedWhole(line, portal.linked.index, option);
      } else if (option == "values") {
        for (uint32_t& value : portal.carried) {
          if (!line.failed()) line.whole(value, option);
        }
      } else if (option == "block_areas") {
        list(line, portal.blockedAreas, option);
      } else if (option == "block_portals") {
        list(line, portal.blockedPortals, option);
      } else {
        line.unknownOption(option, "portal");
      }
      if (line.failed()) return false;
    }
    if (line.failed()) return false;
    if (!between) return line.fail("portal [" + name + "] needs between A B");
    m_last = Last::Portal;
    return true;
  }

  bool box(DescriptionLine& line) {
    if (m_last != Last::Area && m_last != Last::Portal) {
      return line.fail("box comes after an area or a portal");
    }
    if (m_last == Last::Portal && m_portalHasBox.back()) {
      return line.fail("a portal has one box");
    }
    BoxSpec spec;
    bool at = false, half = false;
    std::string option;
    while (line.option(option)) {
      if (option == "at") {
        at = line.vector(spec.placement.t, option);
      } else if (option == "half") {
        half = line.vector(spec.half, option);
      } else if (option == "axes") {
        axes(line, spec.placement, option);
      } else if (option == "sphere") {
        spec.hasSphere = line.vector(spec.sphere.t, option) && line.number(spec.radius, option);
      } else if (option == "sphere_axes") {
        axes(line, spec.sphere, option);
      } else {
        line.unknownOption(option, "box");
      }
      if (line.failed()) return false;
    }
    if (line.failed()) return false;
    if (!at || !half) return line.fail("box needs at and half");
    if (line.seen("sphere_axes") && !spec.hasSphere) return line.fail("sphere_axes needs sphere");
    IntersectionOBBox built;
    if (!buildBox(spec, built)) return line.fail("the box cannot be made");
    PvsAreas& pvs = m_out.pvs;
    if (m_last == Last::Area) {
      pvs.area(pvs.areaCount() - 1).boxes.push_back(built);
    } else {
      pvs.portal(pvs.portalCount() - 1).box = built;
      m_portalHasBox.back() = true;
    }
    return true;
  }

  SceneData& m_out;
  std::set<std::string> m_names;
  std::vector<bool> m_portalHasBox;
  Last m_last = Last::None;
  bool m_nameSeen = false;
};

// ---------------------------------------------------------------------------
// The printer

// The shortest decimal text that reads back as the same float.
std::string num(float v) {
  char text[32];
  for (int digits = 6; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, double(v));
    const float back = std::strtof(text, nullptr);
    if (std::memcmp(&back, &v, sizeof v) == 0) break;
  }
  return text;
}

std::string vec(const Vector3& v) { return num(v.x) + " " + num(v.y) + " " + num(v.z); }

bool sameBits(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }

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
  std::string text;
  if (!isZero(m.t)) text += " at " + vec(m.t);
  if (!isIdentity(m.axes)) text += " axes " + axesText(m.axes);
  return text;
}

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

std::string namedText(const char* const* names, uint32_t count, uint32_t value) {
  return value < count ? names[value] : std::to_string(value);
}

std::string boxText(const IntersectionOBBox& box) {
  std::string text = "box at " + vec(box.centre()) + " half " + vec(box.halfSizes());
  if (!isIdentity(box.transform().axes)) text += " axes " + axesText(box.transform().axes);
  IntersectionOBBox derived;
  derived.setupHalfSizes(box.transform(), box.halfSizes());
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

class ScenePrinter {
 public:
  ScenePrinter(std::ostream& out, std::ostream& err) : m_out(out), m_err(err) {}

  bool named(const std::string& kind, const std::string& name) {
    bool plain = !name.empty() && name.size() <= DescriptionLine::kMaxName;
    for (const char c : name) {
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
    if (light.textureSlot(0).enabled || light.textureSlot(1).enabled) {
      m_err << "contentgen: light [" << light.name << "] has a texture, which a description "
            << "does not carry\n";
      return false;
    }
    const auto* point = dynamic_cast<const ZelkLight_POINT*>(&light);
    m_out << "light " << (point ? "point " : "direct ") << light.name << " colour "
          << vec(light.colour);
    const float radius = point ? point->storedRadius() : light.radius();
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
      m_out << " material " << namedText(kMaterialNames, 3, light.material);
    }
    if (light.mode != LightMode_none) m_out << " mode " << namedText(kModeNames, 4, light.mode);
    uint32_t flags = light.flags & ~kLightDerivedFlags;
    if (flags & ZelkLight::kAttenuated) m_out << " attenuated";
    if (flags & ZelkLight::kStartsOff) m_out << " starts_off";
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
      if (p.linked.index != -1) m_out << " link_index " << p.linked.index;
      if (p.carried[0] || p.carried[1] || p.carried[2]) {
        m_out << " values " << p.carried[0] << " " << p.carried[1] << " " << p.carried[2];
      }
      if (!p.blockedAreas.empty()) m_out << " block_areas " << listText(p.blockedAreas);
      if (!p.blockedPortals.empty()) m_out << " block_portals " << listText(p.blockedPortals);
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

bool parseSceneDescription(const std::string& text, const std::string& label,
                           const std::string& defaultName, SceneData& out, std::ostream& err) {
  out.clear();
  out.name = defaultName;
  SceneParser parser(out);
  if (!parseDescriptionLines(text, label, err,
                             [&](const std::vector<std::string>& words, std::string& error) {
                               return parser.parseLine(words, error);
                             })) {
    return false;
  }
  return parser.finish(label, err);
}

bool describeScene(const SceneData& scene, std::ostream& out, std::ostream& err) {
  std::ostringstream text;
  ScenePrinter printer(text, err);
  if (!printer.print(scene)) return false;
  out << text.str();
  return true;
}
