// The readable model description of the content writer: good statements
// fill the description, bad lines stop the parse with their line named.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "geometry/model_property.h"
#include "tests/support/stream_mutator.h"
#include "tools/contentgen/model_description.h"

namespace {

// The checks are EXPECT, so one call reports each wrong component. The label is needed because a
// failure is otherwise located here and not at the vector being checked.
void expectVector(const Vector3& v, float x, float y, float z, const std::string& what) {
  EXPECT_FLOAT_EQ(x, v.x) << what;
  EXPECT_FLOAT_EQ(y, v.y) << what;
  EXPECT_FLOAT_EQ(z, v.z) << what;
}

}  // namespace

// Each row pairs a text with the check for its parsed result. The rows also fix the defaults: an
// option left out of a text is checked for the value the parser fills in.
TEST(ModelDescription, GoodStatementsFillTheDescription) {
  struct Case {
    const char* text;
    // An ASSERT inside one of these functions leaves only that function, so the loop below goes on
    // to the next row.
    std::function<void(const ModelDescription&)> check;
  } cases[] = {
      {"", [](const ModelDescription& d) {
         EXPECT_TRUE(d.elements.empty());
         EXPECT_EQ(0u, d.textureSet);
       }},
      {"# a comment\n\n   \t\n  #another\r\n", [](const ModelDescription& d) {
         // Comments, blank lines, lines of blanks and tabs, an indented "#" and a carriage return
         // before the newline all count as nothing.
         EXPECT_TRUE(d.elements.empty());
       }},
      {"source_position 1 -2.5 3e1\ntexture_set 7\n", [](const ModelDescription& d) {
         // Numbers may have a sign, a fraction or an exponent: 3e1 is read as 30.
         expectVector(d.sourcePosition, 1, -2.5f, 30, "source position");
         EXPECT_EQ(7u, d.textureSet);
       }},
      {"lightrule day sample_day\r\nlightrule nighttime dark\n", [](const ModelDescription& d) {
         // The slots run by time of day. "day" fills 1 and "nighttime" fills 3, and the light row
         // further down shows "morning" in 0. Slots without a lightrule line stay empty strings.
         EXPECT_EQ("", d.lightRules[0]);
         EXPECT_EQ("sample_day", d.lightRules[1]);
         EXPECT_EQ("", d.lightRules[2]);
         EXPECT_EQ("dark", d.lightRules[3]);
       }},
      {"element box size 1 2 3 texture wood", [](const ModelDescription& d) {
         ASSERT_EQ(1u, d.elements.size());
         const ElementDescription& e = d.elements[0];
         EXPECT_EQ("box", e.name);
         EXPECT_EQ(3, e.lods) << "three levels unless told";
         expectVector(e.size, 1, 2, 3, "size");
         expectVector(e.at, 0, 0, 0, "centre");
         EXPECT_EQ("wood", e.texture);
         EXPECT_TRUE(e.bones.empty());
         EXPECT_FALSE(e.castsShadow);
         EXPECT_FALSE(e.receivesShadow);
         EXPECT_EQ(3u, e.materialType) << "the plain diffuse kind unless told";
       }},
      {"element pond size 8 0.02 8 texture water material 26\n"
       "element deep size 1 1 1 texture water material 60",
       [](const ModelDescription& d) {
         // The second statement ends without a newline, so the last line must be taken even when
         // the text stops right after it.
         ASSERT_EQ(2u, d.elements.size());
         EXPECT_EQ(26u, d.elements[0].materialType);
         EXPECT_EQ(60u, d.elements[1].materialType) << "the last row of the feature table";
       }},
      {"element\tLid_hide receive texture t lods 1 at 0 1 0 shadow size 1 0.1 1 bones root,hinge,arm skin hinge\n"
       "bone arm at 1 2 3\nbone hinge at 0 1 -0.5\n",
       [](const ModelDescription& d) {
         ASSERT_EQ(1u, d.elements.size());
         const ElementDescription& e = d.elements[0];
         // This row gives the options in a mixed order and uses a tab after the keyword, since
         // neither may change the result. The flag words "shadow" and "receive" take no value and
         // can stand between options that do.
         EXPECT_EQ("Lid_hide", e.name) << "names keep their case";
         EXPECT_EQ(1, e.lods);
         EXPECT_TRUE(e.castsShadow);
         EXPECT_TRUE(e.receivesShadow);
         // The bones keep the order of the "bones" list. The bone lines come in another order, arm
         // before hinge, and are matched by name. Root has no bone line and so stays at 0 0 0.
         ASSERT_EQ(3u, e.bones.size());
         EXPECT_EQ("root", e.bones[0].name);
         EXPECT_EQ("hinge", e.bones[1].name);
         EXPECT_EQ("arm", e.bones[2].name);
         expectVector(e.bones[0].at, 0, 0, 0, "root");
         expectVector(e.bones[1].at, 0, 1, -0.5f, "hinge");
         expectVector(e.bones[2].at, 1, 2, 3, "arm");
         EXPECT_EQ("hinge", e.skin);
       }},
      {"element a size 1 1 1 texture t bones one,two", [](const ModelDescription& d) {
         ASSERT_EQ(1u, d.elements.size());
         EXPECT_EQ("two", d.elements[0].skin) << "the last bone carries the skin unless told";
       }},
      {"light point lamp colour 1 0.8 0.5 radius 4 at 0 1.2 0 lightset day sample_day "
       "lightset morning dawn bone hinge attenuated",
       [](const ModelDescription& d) {
         ASSERT_EQ(1u, d.lights.size());
         const LightDescription& l = d.lights[0];
         EXPECT_EQ("lamp", l.name);
         expectVector(l.colour, 1, 0.8f, 0.5f, "colour");
         EXPECT_FLOAT_EQ(4.0f, l.radius);
         expectVector(l.at, 0, 1.2f, 0, "light position");
         EXPECT_EQ("hinge", l.bone);
         // "lightset" is an option that may be repeated, once for each time of day. Here day is
         // given before morning, yet each name lands in its own slot: morning in 0, day in 1, and
         // nighttime, not given, stays empty in 3.
         EXPECT_EQ("dawn", l.lightSets[0]);
         EXPECT_EQ("sample_day", l.lightSets[1]);
         EXPECT_EQ("", l.lightSets[3]);
         EXPECT_TRUE(l.attenuated);
       }},
      {"light point glow colour 0 0 1 radius 0.5", [](const ModelDescription& d) {
         ASSERT_EQ(1u, d.lights.size());
         EXPECT_FALSE(d.lights[0].attenuated);
         EXPECT_EQ("", d.lights[0].bone);
       }},
      {"attachment bg_sparks effect sparks bone hinge", [](const ModelDescription& d) {
         ASSERT_EQ(1u, d.attachments.size());
         const AttachmentDescription& a = d.attachments[0];
         EXPECT_EQ("bg_sparks", a.name);
         EXPECT_EQ("sparks", a.effect);
         EXPECT_EQ("hinge", a.bone);
         // An attachment without "at" and "size" sits at its bone's origin at full size, so the
         // default size is 1 1 1 and not 0.
         expectVector(a.at, 0, 0, 0, "attachment place");
         expectVector(a.size, 1, 1, 1, "attachment size");
       }},
      {"attachment Fire bone Hand effect Smoke at 1 2 3 size 2 2 2", [](const ModelDescription& d) {
         ASSERT_EQ(1u, d.attachments.size());
         EXPECT_EQ("Fire", d.attachments[0].name) << "the engine lower-cases on reading";
         expectVector(d.attachments[0].at, 1, 2, 3, "attachment place");
         expectVector(d.attachments[0].size, 2, 2, 2, "attachment size");
       }},
      {"action use_box size 0.6 0.5 0.6 at 0 0.5 0.8 spot 0 0 0.4 bone root", [](const ModelDescription& d) {
         ASSERT_EQ(1u, d.actions.size());
         const ActionDescription& a = d.actions[0];
         EXPECT_EQ("use_box", a.name);
         expectVector(a.size, 0.6f, 0.5f, 0.6f, "action size");
         // "at" and "spot" are kept as two separate vectors. The parser does not add the spot to
         // the place.
         expectVector(a.at, 0, 0.5f, 0.8f, "action place");
         expectVector(a.spot, 0, 0, 0.4f, "action spot");
         EXPECT_EQ("root", a.bone);
       }},
      {"rule idle\nanimation stand speed 1.5 flags loop,restore\nanimation look speed 0\nrule run\n",
       [](const ModelDescription& d) {
         // An animation line belongs to the rule opened last, so both animations go to "idle" and
         // "run" stays empty. A rule without animations is valid, and so is a speed of 0. The
         // comma list of flags is joined into one bit mask.
         ASSERT_EQ(2u, d.rules.size());
         EXPECT_EQ("idle", d.rules[0].id);
         ASSERT_EQ(2u, d.rules[0].animations.size());
         EXPECT_EQ("stand", d.rules[0].animations[0].name);
         EXPECT_FLOAT_EQ(1.5f, d.rules[0].animations[0].speed);
         EXPECT_EQ(ModelRuleAnimation::kLoop | ModelRuleAnimation::kRestore, d.rules[0].animations[0].flags);
         EXPECT_EQ(0u, d.rules[0].animations[1].flags);
         EXPECT_TRUE(d.rules[1].animations.empty());
       }},
  };
  for (const Case& c : cases) {
    ModelDescription d;
    std::ostringstream err;
    // The text goes into the message here because the trace that labels failures is only set up
    // two lines below. A row that does not parse ends the whole test.
    ASSERT_TRUE(parseModelDescription(c.text, "m.txt", d, err)) << c.text << "\n" << err.str();
    // A good text must leave the error stream empty, so a warning on success would fail here too.
    EXPECT_EQ("", err.str());
    SCOPED_TRACE(c.text);
    c.check(d);
  }
}

TEST(ModelDescription, BadLinesNameTheirLineAndProblem) {
  // The longest name allowed has 127 characters, so 128 is the shortest one that must be refused.
  const std::string name128(128, 'n');
  // The list runs from b0 to b255, which makes 256 names, one more than an element may have.
  const std::string manyBones = [] {
    std::string list = "b0";
    for (int i = 1; i < 256; ++i) list += ",b" + std::to_string(i);
    return list;
  }();
  struct Case {
    // The text is a std::string because some rows are joined from the two long values above. A
    // pointer into such a temporary would dangle once the row was built.
    std::string text;
    const char* message;
  } cases[] = {
      {"model crate", "line 1: unknown statement [model]"},
      {"# fine\n\nelement", "line 3: the element name is missing"},
      {"element " + name128 + " size 1 1 1 texture t", "is not 1 to 127 characters"},
      {"element box size 1 1 texture t", "[texture] is not a number (for size)"},
      {"element box size 1 1", "[size] needs a number"},
      {"element box size 1 1 1e99 texture t", "[1e99] is not a number"},
      {"element box size 1 1 nan texture t", "[nan] is not a number"},
      {"element box texture t", "element [box] needs a size"},
      {"element box size 1 0 1 texture t", "the size of element [box] is not above 0"},
      {"element box size 1 1 1", "element [box] needs a texture"},
      {"element box size 1 1 1 texture t lods 4", "lods 4 is not 1 to 3"},
      {"element box size 1 1 1 texture t lods 0", "lods 0 is not 1 to 3"},
      {"element box size 1 1 1 texture t material 61", "material 61 is not a material type (0 to 60)"},
      {"element box size 1 1 1 texture t material -1", "[-1] is not a whole number (for material)"},
      {"element box size 1 1 1 texture t material 26 material 27", "the option [material] is given twice"},
      {"element box size 1 1 1 texture t lods -1", "[-1] is not a whole number (for lods)"},
      {"element box size 1 1 1 texture t size 2 2 2", "the option [size] is given twice"},
      {"element box size 1 1 1 texture t colour 1 1 1", "unknown option [colour] for element"},
      {"element box size 1 1 1 texture t bones a,,b", "the name [] is not 1 to 127 characters"},
      {"element box size 1 1 1 texture t bones a,b,a", "the bone [a] is listed twice"},
      {"element box size 1 1 1 texture t bones " + manyBones, "an element has at most 255 bones"},
      {"element box size 1 1 1 texture t bones a,b skin c", "the skin bone [c] is not a bone of [box]"},
      {"element box size 1 1 1 texture t skin c", "skin needs bones"},
      {"element box size 1 1 1 texture t\nelement box size 1 1 1 texture t",
       "line 2: element [box] is listed twice"},
      {"bone hinge at 0 0 0", "bone comes before any element"},
      {"element box size 1 1 1 texture t bones a\nbone b at 0 0 0", "element [box] has no bone [b]"},
      {"element box size 1 1 1 texture t bones a\nbone a", "a bone line is: bone BONE at X Y Z"},
      {"element box size 1 1 1 texture t bones a\nbone a at 1 2 3 4", "unexpected [4] after bone"},
      {"light spot lamp colour 1 1 1 radius 1", "unknown light kind [spot] (only point)"},
      {"light point lamp radius 1", "light [lamp] needs a colour"},
      {"light point lamp colour 1 1 1", "light [lamp] needs a radius above 0"},
      {"light point lamp colour 1 1 1 radius -2", "light [lamp] needs a radius above 0"},
      {"light point lamp colour 1 1 1 radius 1 lightset noon x", "unknown time of day [noon]"},
      {"light point lamp colour 1 1 1 radius 1 lightset day a lightset day b",
       "the light set of day is given twice"},
      {"light point a colour 1 1 1 radius 1\nlight point a colour 1 1 1 radius 1",
       "line 2: light [a] is listed twice"},
      {"attachment sparks bone hinge", "attachment [sparks] needs an effect"},
      {"attachment sparks effect fire", "attachment [sparks] needs a bone"},
      {"action use size 1 1", "[size] needs a number"},
      {"action use at 1 1 1", "action [use] needs a size"},
      {"lightrule noon x", "unknown time of day [noon]"},
      {"lightrule day a\nlightrule day b", "line 2: the light rule of day is given twice"},
      {"lightrule day", "the light set is missing"},
      {"texture_set 1.5", "[1.5] is not a whole number (for texture_set)"},
      {"texture_set 1 2", "unexpected [2] after texture_set"},
      {"texture_set 1\ntexture_set 2", "line 2: texture_set is given twice"},
      {"source_position 0 0 0\nsource_position 0 0 0", "source_position is given twice"},
      {"animation walk speed 1", "animation comes before any rule"},
      {"rule idle\nanimation walk", "animation [walk] needs a speed"},
      {"rule idle\nanimation walk speed 1 flags loop,fly", "unknown animation flag [fly]"},
      {"rule idle\nrule idle", "line 2: rule [idle] is listed twice"},
      {"element box\x01 size 1 1 1 texture t", "line 1: a control character"},
  };
  for (const Case& c : cases) {
    ModelDescription d;
    std::ostringstream err;
    EXPECT_FALSE(parseModelDescription(c.text, "m.txt", d, err)) << c.text;
    // The expected part may stand anywhere in the message. The next check is stricter: position 0
    // means that the error begins with the tool's name, the source name passed in and the word
    // "line".
    EXPECT_NE(std::string::npos, err.str().find(c.message)) << c.text << "\n" << err.str();
    EXPECT_EQ(0u, err.str().find("contentgen: m.txt line ")) << err.str();
  }
}

TEST(ModelDescription, MutatedDescriptionsParseOrFailCleanly) {
  const std::string seed =
      "lightrule day sample_day\n"
      "element box lods 3 size 1 1 1 at 0 0.5 0 texture sample_checker shadow\n"
      "element lid_hide size 1 0.1 1 texture t bones root,hinge skin hinge\n"
      "bone hinge at 0 1 -0.5\n"
      "light point lamp colour 1 0.8 0.5 radius 4 at 0 1.2 0 lightset day sample_day\n"
      "attachment bg_sparks effect sparks bone hinge\n"
      "action use_box size 0.6 0.5 0.6 spot 0 0 0.4\n"
      "rule idle\nanimation stand speed 1 flags loop\n";
  // The fixed seed makes the run repeatable, so a failing round turns up again at the same number
  // as long as the seed text and the mutator stay the same.
  StreamMutator mutator(4407);
  for (int round = 0; round < 3000; ++round) {
    // The second argument is far beyond the length of the seed, so it matches no place in the
    // text. The header test in the model tests passes a real offset there.
    const std::string text = mutator.mutate(seed, size_t(-1) / 2);
    ModelDescription d;
    std::ostringstream err;
    // Many mutants are refused, and that is a good result as long as the error still names its
    // line. What a failed parse leaves in the description is not looked at, hence the continue.
    if (!parseModelDescription(text, "m.txt", d, err)) {
      EXPECT_EQ(0u, err.str().find("contentgen: m.txt line ")) << err.str();
      continue;
    }
    // An accepted mutant has to keep the limits that the bad-line rows test one by one. The
    // comparisons are written so that a NaN fails them as well, because NaN > 0 is false.
    for (const ElementDescription& e : d.elements) {
      EXPECT_TRUE(e.size.x > 0 && e.size.y > 0 && e.size.z > 0);
      EXPECT_TRUE(e.lods >= 1 && e.lods <= 3);
      EXPECT_LE(e.name.size(), 127u);
      // 127 characters and 255 bones are the highest values allowed, so the checks include them.
      EXPECT_LE(e.bones.size(), 255u);
      EXPECT_FALSE(e.texture.empty());
    }
    for (const LightDescription& l : d.lights) EXPECT_GT(l.radius, 0.0f);
  }
}
