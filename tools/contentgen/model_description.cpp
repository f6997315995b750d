// The parser of the readable model description.
#include "tools/contentgen/model_description.h"

#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>

#include "animation/face_bones.h"
#include "animation/lip_sync_track.h"
#include "geometry/model_property.h"
#include "render/material_tables.h"
#include "tools/contentgen/description_lines.h"
#include "tools/contentgen/time_of_day.h"

namespace {

// The palette slot of a bone is one byte, 1-based.
constexpr size_t kMaxBones = 255;

// Cuts at every comma and keeps empty parts: "a,,b" gives "a", "" and "b", and an empty text gives
// one empty part. The result therefore has at least one entry, which lets element() take the last
// bone without a check.
std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return parts;
    start = comma + 1;
  }
}

using LineReader = DescriptionLine;

// Bone names may hold blanks ("bip01 head"); a description writes them as
// "+" since its words end at blanks.
std::string blanksInBoneName(std::string name) {
  for (char& c : name) {
    if (c == '+') c = ' ';
  }
  return name;
}

// The name is checked while it still has its "+" signs and is converted afterwards. Bone names are
// stored and compared in the form with blanks, so code that looks one up has to convert it first.
bool boneName(LineReader& line, std::string& out, const std::string& what) {
  if (!line.name(out, what)) return false;
  out = blanksInBoneName(out);
  return true;
}

// One parser serves a whole description, since lines depend on earlier ones: "bone" changes the
// last element, "animation" adds to the last rule, and the two sets remember what was already
// given. Results go straight into the caller's description, which must outlive the parser.
class DescriptionParser {
 public:
  explicit DescriptionParser(ModelDescription& out) : m_out(out) {}

  // False with the line's message in `error`.
  bool parseLine(const std::vector<std::string>& words, std::string& error) {
    // `words` must hold at least the statement word, as words[0] is read unchecked.
    LineReader line(words);
    const std::string& statement = words[0];
    bool ok = false;
    if (statement == "source_position") {
      // once() is evaluated first, so a repeated statement fails before it can overwrite the value
      // read earlier.
      ok = once(line, "source_position") && line.vector(m_out.sourcePosition, statement);
    } else if (statement == "texture_set") {
      ok = once(line, "texture_set") && line.whole(m_out.textureSet, statement);
    } else if (statement == "lightrule") {
      ok = lightRule(line);
    } else if (statement == "element") {
      ok = element(line);
    } else if (statement == "bone") {
      ok = bone(line);
    } else if (statement == "motion_bone") {
      ok = once(line, statement) && motionBone(line);
    } else if (statement == "viseme") {
      ok = viseme(line);
    } else if (statement == "light") {
      ok = light(line);
    } else if (statement == "attachment") {
      ok = attachment(line);
    } else if (statement == "action") {
      ok = action(line);
    } else if (statement == "rule") {
      ok = rule(line);
    } else if (statement == "animation") {
      ok = animation(line);
    } else {
      line.fail("unknown statement [" + statement + "]");
    }
    line.finish(ok, statement);
    // The error text decides the result, not `ok`: an empty text means the line was accepted.
    error = line.error();
    return error.empty();
  }

 private:
  // Relies on insert() reporting whether the statement was new. The statement counts as seen even
  // if the rest of its line turns out bad.
  bool once(LineReader& line, const std::string& statement) {
    if (!m_statementsSeen.insert(statement).second) return line.fail(statement + " is given twice");
    return true;
  }

  // The kind is part of the key, so an element and a light may share a name ("element\nlamp" and
  // "light\nlamp"), while two elements may not.
  bool uniqueName(LineReader& line, const std::string& kind, const std::string& name) {
    if (!m_names.insert(kind + "\n" + name).second) {
      return line.fail(kind + " [" + name + "] is listed twice");
    }
    return true;
  }

  bool lightRule(LineReader& line) {
    std::string time, set;
    if (!line.word(time, "the time of day") || !line.name(set, "the light set")) return false;
    const int index = timeOfDayIndex(time);
    if (index < 0) return line.fail("unknown time of day [" + time + "]");
    // An empty slot means that the time of day has no rule yet. The index is known to be 0 or more
    // here, because the line above returns for an unknown time.
    if (!m_out.lightRules[index].empty()) return line.fail("the light rule of " + time + " is given twice");
    m_out.lightRules[index] = set;
    return true;
  }

  // Collects everything in a local element and appends it at the very end, so a bad line leaves no
  // half-filled element in the description. Checks that involve several options wait until the
  // loop is over, because the options may come in any order.
  bool element(LineReader& line) {
    ElementDescription e;
    if (!line.name(e.name, "the element name") || !uniqueName(line, "element", e.name)) return false;
    std::string option, boneList;
    while (line.option(option)) {
      if (option == "size") {
        // The result of the read is not tested here or in the branches below. A failure is kept in
        // `line`, and the failed() test at the end of each round stops on it.
        line.vector(e.size, option);
      } else if (option == "at") {
        line.vector(e.at, option);
      } else if (option == "texture") {
        line.name(e.texture, "the texture name");
      } else if (option == "lods") {
        uint32_t lods = 0;
        if (line.whole(lods, option) && (lods < 1 || lods > 3)) {
          line.fail("lods " + std::to_string(lods) + " is not 1 to 3");
        }
        // An out-of-range number is stored too, but it goes no further: the failure just recorded
        // makes the function return before the element is appended.
        e.lods = int(lods);
      } else if (option == "bones") {
        // The list is kept as text and split after the loop, since "skin" may stand before or
        // after "bones" on the line.
        line.word(boneList, "the bone list");
      } else if (option == "skin") {
        boneName(line, e.skin, "the skin bone");
      } else if (option == "material") {
        uint32_t type = 0;
        // The value is unsigned, so the upper bound is the one check needed.
        if (line.whole(type, option) && type >= material_tables::kTypes) {
          line.fail("material " + std::to_string(type) + " is not a material type (0 to " +
                    std::to_string(material_tables::kTypes - 1) + ")");
        }
        e.materialType = type;
      } else if (option == "shadow") {
        e.castsShadow = true;
      } else if (option == "receive") {
        e.receivesShadow = true;
      } else {
        line.unknownOption(option, "element");
      }
      if (line.failed()) return false;
    }
    // A false return from option() ends the loop as well, so failure is tested once more before
    // the values are used.
    if (line.failed()) return false;
    if (!line.seen("size")) return line.fail("element [" + e.name + "] needs a size");
    // Written as a negated "above 0" test so that a NaN is refused along with zero and negative
    // sizes.
    if (!(e.size.x > 0.0f && e.size.y > 0.0f && e.size.z > 0.0f)) {
      return line.fail("the size of element [" + e.name + "] is not above 0");
    }
    if (e.texture.empty()) return line.fail("element [" + e.name + "] needs a texture");
    if (!boneList.empty()) {
      std::set<std::string> names;
      for (const std::string& word : splitList(boneList)) {
        if (!line.checkName(word)) return false;
        const std::string b = blanksInBoneName(word);
        // Duplicates are looked for after the conversion to blanks, in the same form that the skin
        // bone and later "bone" lines use.
        if (!names.insert(b).second) return line.fail("the bone [" + b + "] is listed twice");
        // The bone gets a default position, which stands unless a later "bone" line places it.
        e.bones.push_back(BoneDescription{b, Vector3()});
      }
      // With slots counted from 1, a byte can number bones 1 to 255; a 256th would not fit.
      if (e.bones.size() > kMaxBones) return line.fail("an element has at most 255 bones");
      if (e.skin.empty()) e.skin = e.bones.back().name;
      if (!names.count(e.skin)) {
        return line.fail("the skin bone [" + e.skin + "] is not a bone of [" + e.name + "]");
      }
    } else if (!e.skin.empty()) {
      return line.fail("skin needs bones");
    }
    m_out.elements.push_back(std::move(e));
    return true;
  }

  // Applies to the most recently added element, so "bone" lines must follow their element before
  // the next one starts. Names are unique within an element, so at most one bone matches.
  bool bone(LineReader& line) {
    if (m_out.elements.empty()) return line.fail("bone comes before any element");
    ElementDescription& e = m_out.elements.back();
    std::string name, option;
    if (!boneName(line, name, "the bone name")) return false;
    BoneDescription* found = nullptr;
    for (BoneDescription& b : e.bones) {
      if (b.name == name) found = &b;
    }
    if (!found) return line.fail("element [" + e.name + "] has no bone [" + name + "]");
    // This statement takes exactly one option, so there is no loop: a missing option and any
    // option but "at" get the same message.
    if (!line.option(option) || option != "at") {
      return line.fail("a bone line is: bone BONE at X Y Z");
    }
    return line.vector(found->at, option);
  }

  // The bone must already be listed, so this line has to come after the element that holds it.
  bool motionBone(LineReader& line) {
    std::string name;
    if (!boneName(line, name, "the motion bone")) return false;
    if (!hasBone(name)) return line.fail("no element listed before has a bone [" + name + "]");
    m_out.motionBone = name;
    return true;
  }

  // Searches all elements read so far. The comparison is exact, so letter case must match the
  // element's bone list even where the face bone names themselves allow any case.
  bool hasBone(const std::string& name) const {
    for (const ElementDescription& e : m_out.elements) {
      for (const BoneDescription& b : e.bones) {
        if (b.name == name) return true;
      }
    }
    return false;
  }

  // Checks the bone first, then the viseme name, then that the pair is new, and reads the pose
  // last. Without "turn" or "move" the pose keeps its defaults, which are no rotation and no
  // shift.
  bool viseme(LineReader& line) {
    VisemePoseDescription v;
    std::string visemeName, option;
    if (!boneName(line, v.bone, "the bone name") || !line.word(visemeName, "the viseme")) return false;
    if (!hasBone(v.bone)) return line.fail("no element listed before has a bone [" + v.bone + "]");
    if (!isFaceBone(v.bone.c_str())) {
      return line.fail("the bone [" + v.bone + "] is not a face bone: lip-sync moves face bones only");
    }
    while (v.viseme < kVisemeCount && visemeName != kVisemeNames[v.viseme]) ++v.viseme;
    // The search leaves the index of the matching name, or kVisemeCount when none matches. It
    // tests the bound before reading the table, so it does not run past the end.
    if (v.viseme == kVisemeCount) {
      return line.fail("unknown viseme [" + visemeName + "] (A, Z, U, TH, E, MBP, VF or SH)");
    }
    // Shares the set with uniqueName(). No other kind is called "viseme", so the three-part key
    // cannot clash with another entry.
    if (!m_names.insert("viseme\n" + v.bone + "\n" + visemeName).second) {
      return line.fail("the viseme " + visemeName + " of bone [" + v.bone + "] is given twice");
    }
    Vector3 axis;
    float degrees = 0.0f;
    while (line.option(option)) {
      if (option == "turn") {
        // "turn" takes four numbers: the axis, then the angle, which is read only if the axis was
        // good.
        if (line.vector(axis, option)) line.number(degrees, option);
      } else if (option == "move") {
        line.vector(v.move, option);
      } else {
        line.unknownOption(option, "viseme");
      }
      if (line.failed()) return false;
    }
    if (line.failed()) return false;
    if (line.seen("turn")) {
      // In double: the axis may be long enough for its float square to overflow.
      const double x = axis.x, y = axis.y, z = axis.z;
      const double length = std::sqrt(x * x + y * y + z * z);
      // Must come before the division by `length` below; a zero axis has no direction to turn
      // about.
      if (!(length > 0.0)) return line.fail("the turn axis of viseme " + visemeName + " is 0 0 0");
      // A quaternion holds half the angle, hence 360 and not 180. For 90 degrees `half` is about
      // 0.785, which is 45 degrees in radians.
      const double half = double(degrees) * 3.14159265358979323846 / 360.0;
      // Dividing by the length here normalises the axis. For 2 0 0 and 90 degrees, s is 0.7071 / 2
      // = 0.3536, so x becomes 2 * 0.3536 = 0.7071 and w is 0.7071, the same as for the axis 1 0
      // 0.
      const double s = std::sin(half) / length;
      // A zero component of the axis stays a plain 0, whatever the sign of s.
      auto part = [s](double c) { return c == 0.0 ? 0.0f : float(c * s); };
      v.turn[0] = part(x);
      v.turn[1] = part(y);
      v.turn[2] = part(z);
      v.turn[3] = float(std::cos(half));
    }
    m_out.visemes.push_back(std::move(v));
    return true;
  }

  bool light(LineReader& line) {
    LightDescription l;
    std::string kind, option;
    if (!line.word(kind, "the light kind")) return false;
    if (kind != "point") return line.fail("unknown light kind [" + kind + "] (only point)");
    if (!line.name(l.name, "the light name") || !uniqueName(line, "light", l.name)) return false;
    // "lightset" is named here as the option that may be repeated, one for each time of day.
    while (line.option(option, "lightset")) {
      if (option == "colour") {
        line.vector(l.colour, option);
      } else if (option == "radius") {
        line.number(l.radius, option);
      } else if (option == "at") {
        line.vector(l.at, option);
      } else if (option == "bone") {
        boneName(line, l.bone, "the bone name");
      } else if (option == "attenuated") {
        l.attenuated = true;
      } else if (option == "lightset") {
        std::string time, set;
        if (line.word(time, "the time of day") && line.name(set, "the light set")) {
          const int index = timeOfDayIndex(time);
          // The order of these branches matters: the index must be known to be good before it is
          // used on the array.
          if (index < 0) {
            line.fail("unknown time of day [" + time + "]");
          } else if (!l.lightSets[index].empty()) {
            line.fail("the light set of " + time + " is given twice");
          } else {
            l.lightSets[index] = set;
          }
        }
      } else {
        line.unknownOption(option, "light");
      }
      if (line.failed()) return false;
    }
    if (line.failed()) return false;
    // The colour is tested by whether it was given, since 0 0 0 is a possible value. The radius is
    // tested by value: its default of 0 fails, so one check covers a missing radius and a bad one.
    if (!line.seen("colour")) return line.fail("light [" + l.name + "] needs a colour");
    if (!(l.radius > 0.0f)) return line.fail("light [" + l.name + "] needs a radius above 0");
    m_out.lights.push_back(std::move(l));
    return true;
  }

  bool attachment(LineReader& line) {
    AttachmentDescription a;
    std::string option;
    if (!line.name(a.name, "the attachment name") || !uniqueName(line, "attachment", a.name)) return false;
    while (line.option(option)) {
      if (option == "effect") {
        line.name(a.effect, "the effect name");
      } else if (option == "bone") {
        boneName(line, a.bone, "the bone name");
      } else if (option == "at") {
        line.vector(a.at, option);
      } else if (option == "size") {
        line.vector(a.size, option);
      } else {
        line.unknownOption(option, "attachment");
      }
      if (line.failed()) return false;
    }
    if (line.failed()) return false;
    // The effect and the bone have no usable default, so an empty string here means that the
    // option was left out.
    if (a.effect.empty()) return line.fail("attachment [" + a.name + "] needs an effect");
    if (a.bone.empty()) return line.fail("attachment [" + a.name + "] needs a bone");
    m_out.attachments.push_back(std::move(a));
    return true;
  }

  bool action(LineReader& line) {
    ActionDescription a;
    std::string option;
    if (!line.name(a.name, "the action name") || !uniqueName(line, "action", a.name)) return false;
    while (line.option(option)) {
      if (option == "size") {
        line.vector(a.size, option);
      } else if (option == "at") {
        line.vector(a.at, option);
      } else if (option == "spot") {
        line.vector(a.spot, option);
      } else if (option == "bone") {
        boneName(line, a.bone, "the bone name");
      } else {
        line.unknownOption(option, "action");
      }
      if (line.failed()) return false;
    }
    if (line.failed()) return false;
    // Only the size is required; the position, spot and bone keep their defaults when left out.
    if (!line.seen("size")) return line.fail("action [" + a.name + "] needs a size");
    m_out.actions.push_back(std::move(a));
    return true;
  }

  // The rule starts without animations. The "animation" lines that follow fill it until the next
  // "rule" line.
  bool rule(LineReader& line) {
    RuleDescription r;
    if (!line.name(r.id, "the rule id") || !uniqueName(line, "rule", r.id)) return false;
    m_out.rules.push_back(std::move(r));
    return true;
  }

  // The name does not go through uniqueName(), so the same animation may appear in several rules.
  bool animation(LineReader& line) {
    if (m_out.rules.empty()) return line.fail("animation comes before any rule");
    AnimationDescription a;
    std::string option, flagList;
    if (!line.name(a.name, "the animation name")) return false;
    while (line.option(option)) {
      if (option == "speed") {
        line.number(a.speed, option);
      } else if (option == "flags") {
        line.word(flagList, "the flag list");
      } else {
        line.unknownOption(option, "animation");
      }
      if (line.failed()) return false;
    }
    if (line.failed()) return false;
    if (!line.seen("speed")) return line.fail("animation [" + a.name + "] needs a speed");
    if (!flagList.empty()) {
      for (const std::string& flag : splitList(flagList)) {
        int bit = 0;
        while (ruleAnimationFlagName(bit) && flag != ruleAnimationFlagName(bit)) ++bit;
        // The search stops at the matching name or at the null that ends the list, so a null here
        // means that no flag matched.
        if (!ruleAnimationFlagName(bit)) return line.fail("unknown animation flag [" + flag + "]");
        // The position in the name list is the bit number: a match at position 2 adds 1 << 2 = 4.
        // Naming a flag twice changes nothing.
        a.flags |= 1u << bit;
      }
    }
    m_out.rules.back().animations.push_back(std::move(a));
    return true;
  }

  ModelDescription& m_out;
  std::set<std::string> m_names;           // kind, line feed, name
  std::set<std::string> m_statementsSeen;  // statements allowed once
};

}  // namespace

bool parseModelDescription(const std::string& text, const std::string& label,
                           ModelDescription& out, std::ostream& err) {
  // Clears what the caller's description held before. The checks for earlier elements, rules and
  // light sets look into `out`, so old contents would make them give wrong answers.
  out = ModelDescription();
  DescriptionParser parser(out);
  return parseDescriptionLines(text, label, err,
                               [&](const std::vector<std::string>& words, std::string& error) {
                                 // The same parser is called for each line, which is what carries
                                 // the duplicate checks from line to line.
                                 return parser.parseLine(words, error);
                               });
}
