// Bone names with blanks in the readable model description: a "+" in a bone
// name stands for a blank wherever a statement names a bone, and nowhere
// else.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tools/contentgen/model_description.h"

TEST(ModelDescriptionBoneNames, APlusStandsForABlankInEveryBoneName) {
  const std::string text =
      "element lid size 1 1 1 texture t+x bones root,bip01+head,eyel skin bip01+head\n"
      "bone bip01+head at 0 1.3 0\n"
      "motion_bone bip01+head\n"
      "light point lamp colour 1 1 1 radius 2 bone bip01+head\n"
      "attachment glow effect sparks bone bip01+head\n"
      "action use size 1 1 1 bone bip01+head\n";
  ModelDescription d;
  std::ostringstream err;
  ASSERT_TRUE(parseModelDescription(text, "m.txt", d, err)) << err.str();
  ASSERT_EQ(1u, d.elements.size());
  const ElementDescription& e = d.elements[0];
  ASSERT_EQ(3u, e.bones.size());
  EXPECT_EQ("root", e.bones[0].name);
  EXPECT_EQ("bip01 head", e.bones[1].name);
  EXPECT_FLOAT_EQ(1.3f, e.bones[1].at.y);
  EXPECT_EQ("bip01 head", e.skin);
  EXPECT_EQ("bip01 head", d.motionBone);
  ASSERT_EQ(1u, d.lights.size());
  EXPECT_EQ("bip01 head", d.lights[0].bone);
  ASSERT_EQ(1u, d.attachments.size());
  EXPECT_EQ("bip01 head", d.attachments[0].bone);
  ASSERT_EQ(1u, d.actions.size());
  EXPECT_EQ("bip01 head", d.actions[0].bone);
  // Other names keep their "+".
  EXPECT_EQ("t+x", e.texture);
}

TEST(ModelDescriptionBoneNames, TheBlankFormIsWhatListsCompare) {
  struct Case {
    const char* text;
    const char* error;  // part of the message, or null for a good text
  } cases[] = {
      // "a+b" and "a b" are the same bone.
      {"element e size 1 1 1 texture t bones a+b,c\nbone a+b at 0 0 0\n", nullptr},
      {"element e size 1 1 1 texture t bones a+b,c\nbone a+c at 0 0 0\n", "has no bone [a c]"},
      {"element e size 1 1 1 texture t bones a+b,a+b\n", "listed twice"},
      {"element e size 1 1 1 texture t bones a,b skin a+\n", "skin bone [a ]"},
      {"element e size 1 1 1 texture t bones a+b\nmotion_bone a_b\n", "a_b"},
  };
  for (const Case& c : cases) {
    ModelDescription d;
    std::ostringstream err;
    const bool ok = parseModelDescription(c.text, "m.txt", d, err);
    EXPECT_EQ(c.error == nullptr, ok) << c.text << err.str();
    if (c.error) {
      EXPECT_NE(std::string::npos, err.str().find(c.error)) << err.str();
    }
  }
}
