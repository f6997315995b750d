// The parser of the readable scene description (its printer is in
// scene_description_printer.cpp).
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
#include "tools/contentgen/scene_description_names.h"
#include "tools/contentgen/time_of_day.h"
#include "world/scene_data.h"

namespace {

// Reads the scene description line by line into a SceneData. parseSceneDescription resets the
// scene and hands each line to SceneParser::parseLine, which picks a handler by the first word;
// the handler adds a record or extends the latest one. The parser remembers which kind of record
// came last, so the order of lines carries meaning. Areas and portals refer to each other by
// index, possibly ahead of their own lines, so SceneParser::finish checks those numbers after the
// last line. The small readers before the class turn words into values and record refusals in the
// DescriptionLine.
bool parseWhole(const std::string& text, int32_t& out) {
  const size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
  // At most ten digits may follow the sign, so strtoll cannot overflow and the range test below
  // decides: "2147483647" passes, "2147483648" has ten digits too but is refused there. A lone "-"
  // and a leading "+" fail here.
  if (text.size() <= digits || text.size() > digits + 10 ||
      text.find_first_not_of("0123456789", digits) != std::string::npos) {
    return false;
  }
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (value < INT32_MIN || value > INT32_MAX) return false;
  out = int32_t(value);
  return true;
}

// Takes a lower-case "0x" and one to eight digits, which fits 32 bits, so strtoul cannot overflow.
// "0x1F" gives 31; "0x" alone and "0X1F" are refused.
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
  // A number is the way to state a value that has no name. It is not held to `count`: with three
  // names, "7" is stored as 7. Negative numbers are refused before the cast, which would turn them
  // into huge values.
  int32_t value = 0;
  if (!parseWhole(word, value) || value < 0) {
    return line.fail("unknown " + option + " [" + word + "]");
  }
  out = uint32_t(value);
  return true;
}

// For indexes that may be negative, such as -1; whether a value suits its field is left to the
// caller.
bool signedWhole(DescriptionLine& line, int32_t& out, const std::string& option) {
  std::string word;
  if (!line.word(word, "[" + option + "] value")) return false;
  if (!parseWhole(word, out)) {
    return line.fail("[" + word + "] is not a whole number (for " + option + ")");
  }
  return true;
}

// The list is a single word, so it holds no spaces: "3,0,7" gives three entries. The new entries
// replace what `out` held.
bool list(DescriptionLine& line, IntList& out, const std::string& option) {
  std::string word;
  if (!line.word(word, "the list of " + option)) return false;
  out.release();
  const std::string refusal = "[" + word + "] is not a list (for " + option + ")";
  // getline yields no empty item after a closing comma, so "1,2," would pass as two entries
  // without this test. An empty item elsewhere, as in "1,,2", is refused by parseWhole.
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

// Reads nine numbers, row by row. The translation is left alone, so "at" and "axes" can come in
// either order.
bool axes(DescriptionLine& line, Matrix34& m, const std::string& option) {
  for (Vector3& row : m.axes.row) {
    if (!line.vector(row, option)) return false;
  }
  return true;
}

// The placement options; false when `option` is not one of them.
bool placementOption(DescriptionLine& line, const std::string& option, Matrix34& m) {
  // The result only tells whether the option was recognised. A bad value still returns true and
  // leaves its error in `line`, so callers test line.failed() after each option.
  if (option == "at") {
    line.vector(m.t, option);
  } else if (option == "axes") {
    axes(line, m, option);
  } else {
    return false;
  }
  return true;
}

// Takes one comma-separated word whose items are flag names or hexadecimal values, and adds them
// to `flags`. Names exist for bits 0 to 7 only, so a higher bit needs the number: "0x300" sets
// bits 8 and 9.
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
    // `bits` is still zero only when no name matched, so the number is tried last. "0x0" is
    // accepted and adds nothing.
    if (!bits && !parseHex(item, bits)) return line.fail("unknown animation flag [" + item + "]");
    flags |= bits;
  }
  return true;
}

// Collects the options of a box line, so that they can come in any order before buildBox uses
// them. The sphere fields count only when hasSphere is set.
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
  // The fields go through memory in the order that box.load reads them, so the given sphere is
  // kept instead of being worked out from the half sizes. Comparing the bytes read with the bytes
  // written catches a mismatch between the two layouts.
  MemoryStream payload;
  FieldWriter w(payload);
  writeVector3(writeMatrix34(w, spec.placement), spec.half);
  writeMatrix34(w, spec.sphere).f32(spec.radius);
  if (!w || !payload.seekTo(0)) return false;
  return box.load(payload) == w.result();
}

// Writes straight into the caller's scene, which must outlive the parser. Call parseLine for the
// lines in file order, then finish once.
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
    // The error text left after line.finish decides the result, not `ok`, so a handler has to
    // record its reason in `line`.
    error = line.error();
    return error.empty();
  }

  // The checks that need the whole description.
  bool finish(const std::string& label, std::ostream& err) {
    const PvsAreas& pvs = m_out.pvs;
    // portal() adds one entry here for each portal it adds to the scene, so the same index serves
    // both lists.
    for (size_t i = 0; i < m_portalHasBox.size(); ++i) {
      if (m_portalHasBox[i]) continue;
      err << "contentgen: " << label << ": portal [" << pvs.portal(int32_t(i)).name
          << "] needs a box\n";
      return false;
    }
    const int32_t areas = pvs.areaCount(), portals = pvs.portalCount();
    // Indexes count from zero: with two portals, 0 and 1 are valid while 2 and -1 are outside.
    // With an empty list every index is outside.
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
      // Both sides must name an existing area, so -1 cannot stand for "no area". The blocked lists
      // follow the same rule, and one message covers all four checks.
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
  // The record that a dependent line attaches to. Sprites, lights and volumes set None, so a rule
  // after a light is refused instead of reaching back to an earlier model. Dependent lines leave
  // the value alone, so several can follow one record.
  enum class Last { None, Model, Area, Portal };

  bool sceneName(DescriptionLine& line) {
    // A flag is needed because the name already holds the default and cannot show whether a line
    // has set it.
    if (m_nameSeen) return line.fail("name is given twice");
    m_nameSeen = true;
    return line.name(m_out.name, "the scene name");
  }

  // The key joins kind and name, so a model and a light may share a name while two models may not.
  // The name is taken at once, before the rest of its line is read.
  bool unique(DescriptionLine& line, const std::string& kind, const std::string& name) {
    if (!m_names.insert(kind + "\n" + name).second) {
      return line.fail(kind + " [" + name + "] is listed twice");
    }
    return true;
  }

  // The record is built apart and added only after its whole line has passed, so a refused line
  // leaves no half-filled model in the scene.
  bool model(DescriptionLine& line) {
    SceneModelRecord record;
    if (!line.name(record.name, "the model name") || !unique(line, "model", record.name)) {
      return false;
    }
    std::string option;
    while (line.option(option, "lightrule")) {
      // The empty branch is intended: placementOption has already read the value.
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
    // Only the data name is required; the other options keep the record's defaults when left out.
    if (record.modelName.empty()) return line.fail("model [" + record.name + "] needs data");
    m_out.models.push_back(std::move(record));
    m_last = Last::Model;
    return true;
  }

  bool rule(DescriptionLine& line) {
    // This test also guarantees that the model list is not empty, which back() below relies on.
    if (m_last != Last::Model) return line.fail("rule comes after a model");
    ModelAnimationRule r;
    if (!line.name(r.id, "the rule id")) return false;
    m_out.models.back().properties.rules.push_back(std::move(r));
    return true;
  }

  bool animation(DescriptionLine& line) {
    // The order of the two tests matters, since models.back() needs a model to exist. A new model
    // starts without rules, so an animation cannot slip into a rule of the model before it.
    if (m_last != Last::Model || m_out.models.back().properties.rules.empty()) {
      return line.fail("animation comes after a rule");
    }
    ModelRuleAnimation a;
    if (!line.name(a.name, "the animation name")) return false;
    // Tracked apart from the value, so that a stated speed of 0 counts as given.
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
    // Ends the previous model's run of lines: a rule after this sprite is refused.
    m_last = Last::None;
    return true;
  }

  bool light(DescriptionLine& line) {
    std::string kind, name;
    if (!line.word(kind, "the light kind")) return false;
    if (kind != "point" && kind != "direct") return line.fail("unknown light kind [" + kind + "]");
    if (!line.name(name, "the light name") || !unique(line, "light", name)) return false;
    // The kind fixes the object's type before the options are read, so most options can write
    // straight into the light.
    std::unique_ptr<ZelkLight> light(createZelkLight(kind == "point" ? 0 : 1));
    light->name = name;
    // Placement, radius and distance wait in locals because the setters at the end take them
    // together; the options can then come in any order.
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
        parseNamed(line, kSceneLightMaterialNames, 3, light->material, option);
      } else if (option == "mode") {
        parseNamed(line, kSceneLightModeNames, 4, light->mode, option);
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
    // Only the bits stated in the description are tested, so this has to stay ahead of the lines
    // that add kShadow and kFill from the name.
    if (flags & kSceneLightDerivedFlags) {
      return line.fail("light [" + name + "] states flag bits that the name or the engine sets");
    }
    light->flags = flags;
    // The prefixes are matched by case and letter only: "shadow_lamp" and "shadowy" both get
    // kShadow, while "fill" without the underscore does not get kFill.
    if (name.compare(0, 6, "shadow") == 0) light->flags |= ZelkLight::kShadow;
    if (name.compare(0, 5, "fill_") == 0) light->flags |= ZelkLight::kFill;
    // Each type has its own setter, and only the direct one takes a distance. A radius or distance
    // that was not given is passed as 0.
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
        // Takes the rest of the line three numbers at a time, so "points" has to be the last
        // option. Six numbers make two points; a seventh starts a third one that fails for lack of
        // values.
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
    // Unlike a model, the area joins the scene before its options are read, so a refused line
    // leaves it there.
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
    // Box, exclude and hide lines keep the area current, so they can be mixed freely after it.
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
    // The last area in the list is the one that the test above accepted, as only area() adds to
    // that list here.
    PvsAreaSet& area = m_out.pvs.area(m_out.pvs.areaCount() - 1);
    (statement == "exclude" ? area.excluded : area.hidden).push_back(ref);
    return true;
  }

  bool portal(DescriptionLine& line) {
    std::string name;
    if (!line.name(name, "the portal name") || !unique(line, "portal", name)) return false;
    PvsPortal& portal = m_out.pvs.addPortal();
    // Added in step with addPortal; finish and box() rely on the two lists having the same length
    // and order.
    m_portalHasBox.push_back(false);
    portal.name = name;
    bool between = false;
    std::string option;
    while (line.option(option)) {
      if (option == "between") {
        // Takes two area indexes, side A first: "between 0 2" joins areas 0 and 2. Their range is
        // not tested here because the areas may be listed further down.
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
        // Needs one whole number for each element of `carried`. After a failure the remaining
        // elements are skipped, so nothing more is read from a line that is already refused.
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
    // An area collects as many boxes as are listed, but a portal holds a single one, which a
    // second line would overwrite. The last flag belongs to the current portal.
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
        // Four numbers, the centre and then the radius. Only a complete sphere sets the flag that
        // switches buildBox to the stored fields.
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
    // Without a sphere buildBox ignores these axes, so they are refused instead of being dropped
    // silently. Testing after the loop allows either order of the two options.
    if (line.seen("sphere_axes") && !spec.hasSphere) return line.fail("sphere_axes needs sphere");
    IntersectionOBBox built;
    if (!buildBox(spec, built)) return line.fail("the box cannot be made");
    PvsAreas& pvs = m_out.pvs;
    if (m_last == Last::Area) {
      pvs.area(pvs.areaCount() - 1).boxes.push_back(built);
    } else {
      // The box is built in full before it is stored, so a refused line changes neither the portal
      // nor its flag.
      pvs.portal(pvs.portalCount() - 1).box = built;
      m_portalHasBox.back() = true;
    }
    return true;
  }

  SceneData& m_out;
  // The keys made by unique(), one for each named record so far.
  std::set<std::string> m_names;
  std::vector<bool> m_portalHasBox;
  Last m_last = Last::None;
  bool m_nameSeen = false;
};

}  // namespace

// Returns true only when each line and the checks across lines have passed. After false, `out` may
// hold the records read before the error and should not be used.
bool parseSceneDescription(const std::string& text, const std::string& label,
                           const std::string& defaultName, SceneData& out, std::ostream& err) {
  // The reset comes first, so nothing from an earlier use of `out` mixes in. The default name is
  // set before parsing, which lets a name line replace it.
  out.clear();
  out.name = defaultName;
  SceneParser parser(out);
  if (!parseDescriptionLines(text, label, err,
                             [&](const std::vector<std::string>& words, std::string& error) {
                               return parser.parseLine(words, error);
                             })) {
    return false;
  }
  // Reached only when the lines themselves passed, so the index checks work on complete lists.
  return parser.finish(label, err);
}
