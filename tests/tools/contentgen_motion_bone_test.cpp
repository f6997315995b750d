// The model description's motion bone: the bone whose animation carries
// the whole model is marked in every mesh that holds it, and the statement
// is refused before the elements that list the bone and when repeated.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "animation/mesh_skeleton.h"
#include "geometry/zelk_model.h"
#include "tests/support/test_support.h"
#include "tools/contentgen/model_builder.h"
#include "tools/contentgen/model_description.h"

namespace {

const char* const kTwoElements =
    "element box size 1 1 1 texture t bones root\n"
    "element lid size 1 0.1 1 texture t bones root,hinge skin hinge\n"
    "bone hinge at 0 1 -0.5\n";

TEST(ContentgenMotionBone, TheNamedBoneIsMarkedInEveryMeshThatHoldsIt) {
  ModelDescription description;
  std::ostringstream err;
  ASSERT_TRUE(parseModelDescription(std::string(kTwoElements) + "motion_bone root\n", "m.txt",
                                    description, err))
      << err.str();
  EXPECT_EQ("root", description.motionBone);
  for (const ElementDescription& element : description.elements) {
    SCOPED_TRACE(element.name);
    ZelkMesh mesh;
    ASSERT_TRUE(buildBoxMesh(element, mesh, description.motionBone));
    ASSERT_FALSE(mesh.bones.empty());
    for (const MeshBone& bone : mesh.bones) {
      const uint32_t expected = bone.name == "root" ? mesh_skeleton::kMotionBoneBit : 0u;
      EXPECT_EQ(expected, mesh_skeleton::flagBits(bone)) << bone.name;
      // The mark leaves the parent and the palette slot as they were.
      EXPECT_EQ(bone.name == "root" ? -1 : 1, mesh_skeleton::parentPosition(bone)) << bone.name;
    }
  }
  // Without the statement no bone is marked.
  ZelkMesh plain;
  ASSERT_TRUE(buildBoxMesh(description.elements[0], plain));
  EXPECT_EQ(0u, mesh_skeleton::flagBits(plain.bones[0]));
}

TEST(ContentgenMotionBone, RefusesABoneNoEarlierElementListsAndARepeat) {
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {"motion_bone root\n" + std::string(kTwoElements), "line 1: no element listed before has a bone [root]"},
      {std::string(kTwoElements) + "motion_bone spine\n", "line 4: no element listed before has a bone [spine]"},
      {std::string(kTwoElements) + "motion_bone root\nmotion_bone hinge\n",
       "line 5: motion_bone is given twice"},
      {std::string(kTwoElements) + "motion_bone\n", "line 4: the motion bone is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ModelDescription description;
    std::ostringstream err;
    EXPECT_FALSE(parseModelDescription(c.text, "m.txt", description, err));
    EXPECT_NE(std::string::npos, err.str().find(c.message)) << err.str();
  }
}

// The sample's crate carries the visitor by its root.
TEST(ContentgenMotionBone, TheSampleCrateMovesByItsRoot) {
  const std::string text =
      readHostFile(std::string(testSourceDir()) + "/sample/source/.model/crate.txt");
  ASSERT_FALSE(text.empty());
  ModelDescription description;
  std::ostringstream err;
  ASSERT_TRUE(parseModelDescription(text, "crate.txt", description, err)) << err.str();
  EXPECT_EQ("root", description.motionBone);
}

}  // namespace
