// Models of shapes the sample lacks, drawn on the shader path (the OpenGL
// device on llvmpipe): four copies of a small model whose lid of four
// triangles is skinned to two bones, with a point light, a shadowing sun
// and particle attachments whose data the root lacks; and models of one
// element whose light rules, lights or normal maps name what is missing or
// empty. Each run ends with its frames drawn and no draw handing the GPU a
// value that is not finite or beyond the bound, at details normal and high.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/memory_stream.h"
#include "geometry/light_set.h"
#include "geometry/zelk_light.h"
#include "geometry/zelk_mesh_stream.h"
#include "tests/app/odd_content_builders.h"
#include "tests/app/odd_content_run.h"
#include "animation/mesh_skeleton.h"

namespace odd_models {

using odd_content::Files;

struct Profile {
  const char* what;
  std::string setup;
};

std::vector<Profile> profiles() {
  return {{"details normal", normalDetailsSetup()},
          {"details high, every effect", everyEffectSetup()}};
}

// The lid's mesh made into two of its faces (four triangles) whose
// vertices hang on both of its bones, the weights changing from corner to
// corner.
void lidOfFourTrianglesOnTwoBones(ZelkMesh& mesh) {
  ASSERT_EQ(1u, mesh.parts.size());
  MeshPart& part = *mesh.parts[0];
  part.range.indexCount = 12;
  part.range.triangleCount = 4;
  mesh.indices.resize(12);
  // The root takes palette slot 0, the hinge slot 1.
  ASSERT_EQ(2u, mesh.bones.size());
  for (MeshBone& bone : mesh.bones) {
    const int32_t slot = bone.name == "root" ? 1 : 2;
    const int32_t parent = mesh_skeleton::parentPosition(bone);
    bone.paletteSlot = mesh_skeleton::boneWord(slot, parent, -1, mesh_skeleton::flagBits(bone));
  }
  ZelkMeshStream& stream = *mesh.streams.at(0);
  for (int i = 0; i < stream.vertexCount(); ++i) {
    VertexWeights weights;
    weights.w[0] = float(i % 4) / 3.0f;
    weights.w[1] = 1.0f - weights.w[0];
    stream.setBlendIndices(i, 0x0100u);  // slots 0 and 1
    stream.setBlendWeights(i, weights);
  }
}

// The sun of the model: a directional light named as a shadow light, with
// the light set of the day.
std::unique_ptr<ZelkLight> shadowSun() {
  std::unique_ptr<ZelkLight> sun(createZelkLight(1));
  sun->name = "shadow_sun";
  sun->colour = Vector3(0.4f, 0.38f, 0.35f);
  sun->lightSets[1].name = "sample_day";
  Matrix34 place(1.0f);
  place.axes.row[0] = Vector3(0.0f, 0.0f, -1.0f);
  place.axes.row[1] = Vector3(0.8f, -0.6f, 0.0f);
  place.axes.row[2] = Vector3(-0.6f, -0.8f, 0.0f);
  place.t = Vector3(6.0f, 8.0f, 0.0f);
  static_cast<ZelkLight_DIRECT*>(sun.get())->setDirectPlacement(place, 6.0f, 20.0f);
  return sun;
}

OddContent fourCopies(const std::string& setup) {
  Files files;
  std::unique_ptr<ZelkModelDefault> crate = odd_content::model(
      "lightrule day sample_day\n"
      "element box lods 1 size 1 1 1 at 0 0.5 0 texture sample_checker shadow\n"
      "element lid lods 1 size 1 0.1 1 at 0 1.05 0 texture sample_checker bones root,hinge "
      "skin hinge\n"
      "bone hinge at 0 1 -0.5\n"
      "light point lamp colour 1 0.8 0.5 radius 4 at 0 1.2 0.8 lightset day sample_day\n"
      "attachment sparks_a effect odd_missing_a bone hinge\n"
      "attachment sparks_b effect odd_missing_b bone root\n");
  EXPECT_EQ(2u, crate->elements.size());
  if (crate->elements.size() == 2) lidOfFourTrianglesOnTwoBones(crate->elements[1]->meshes[0]);
  crate->lights.push_back(shadowSun());
  odd_content::addModel(files, "odd_crate", *crate);
  odd_content::addScene(files, odd_content::fourCopies("c", "odd_crate"));
  return odd_content::content(files, setup);
}

TEST(OddModelFrames, FourCopiesOfASmallModelWithItsLightsAndMissingParticlesDraw) {
  for (const Profile& profile : profiles()) {
    SCOPED_TRACE(profile.what);
    const OddContentRun run = runOddContent("four copies", fourCopies(profile.setup));
    expectOddFramesDrawn(run, 40);
    // Each copy's two attachments are refused, the copies draw without them.
    EXPECT_EQ(8, run.count("Cannot create particle instance [c")) << run.linesWith("particle");
  }
}

// A model of one element (and its scene, which places two copies) given
// the description's extra lines and extra light sets.
struct OneElement {
  const char* what;
  std::string lines;
  const char* expected;  // a line the run must log, or null
  bool emptyLightSet;    // the package holds "odd_empty", a set of no colours
};

OddContent oneElement(const OneElement& c, const std::string& setup) {
  Files files;
  odd_content::addModel(files, "odd_single",
                        "element box lods 1 size 1 1 1 at 0 0.5 0 texture sample_checker" +
                            c.lines);
  odd_content::addScene(files,
                        "model s1 data odd_single at 0 0 -4\n"
                        "model s2 data odd_single at 1.5 0 -5\n");
  if (c.emptyLightSet) odd_content::addLightSet(files, "odd_empty", "");
  return odd_content::content(files, setup);
}

TEST(OddModelFrames, ModelsWhoseLightsAndMaterialsNameWhatIsMissingOrEmptyDraw) {
  const OneElement cases[] = {
      {"light rules naming a light set the root does not have",
       "\nlightrule day odd_no_such_set\n",
       "Cannot find lightset with name [odd_no_such_set]", false},
      {"a type-12 material whose normal map is missing", " material 12\nlightrule day sample_day\n"
       "light point lamp colour 1 1 1 radius 3 at 0 1.2 1 lightset day sample_day\n",
       "Expected compressed normal map for diffuse texture [sample_checker]", false},
      {"a light whose light sets are missing", "\nlightrule day sample_day\n"
       "light point lamp colour 1 1 1 radius 3 at 0 1.2 1 lightset morning odd_no_such_set "
       "lightset day odd_no_such_set lightset evening odd_no_such_set\n",
       "odd_no_such_set", false},
      {"a light whose light set is empty by day and missing at the other times",
       "\nlightrule day odd_empty\n"
       "light point lamp colour 1 1 1 radius 3 at 0 1.2 1 lightset day odd_empty "
       "lightset morning odd_no_such_set lightset nighttime odd_no_such_set\n",
       nullptr, true},
  };
  for (const OneElement& c : cases) {
    for (const Profile& profile : profiles()) {
      SCOPED_TRACE(std::string(c.what) + ", " + profile.what);
      const OddContentRun run = runOddContent(c.what, oneElement(c, profile.setup));
      expectOddFramesDrawn(run, 40);
      if (c.expected) {
        EXPECT_GE(run.count(c.expected), 1) << ::testing::PrintToString(run.texts);
      }
    }
  }
}


// A model of one element with a point light, changed by the case, and a
// shadowing sun; two copies in the scene, drawn at details normal.
TEST(OddModelFrames, ModelLightsOfOddValuesDraw) {
  struct Case {
    const char* what;
    void (*change)(ZelkLight& lamp, ZelkLight& sun);
  };
  const Case cases[] = {
      {"a lamp of no radius", [](ZelkLight& lamp, ZelkLight&) { lamp.setRadius(0.0f); }},
      {"a lamp of a huge radius", [](ZelkLight& lamp, ZelkLight&) { lamp.setRadius(1e30f); }},
      {"a lamp of a negative radius", [](ZelkLight& lamp, ZelkLight&) { lamp.setRadius(-3.0f); }},
      {"colours not numbers",
       [](ZelkLight& lamp, ZelkLight& sun) {
         lamp.colour = Vector3(std::nanf(""), 1.0f, 1.0f);
         sun.colour = Vector3(1.0f, std::nanf(""), 1.0f);
       }},
      {"a lamp placed nowhere",
       [](ZelkLight& lamp, ZelkLight&) {
         Matrix34 place(1.0f);
         place.t = Vector3(std::nanf(""), 1.0f, 0.0f);
         lamp.setWorldMatrix(place);
       }},
      {"a sun of no size and no distance",
       [](ZelkLight&, ZelkLight& sun) {
         sun.setRadius(0.0f);
         sun.setDistance(0.0f);
       }},
      {"a sun without axes",
       [](ZelkLight&, ZelkLight& sun) { sun.setWorldMatrix(Matrix34(0.0f)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Files files;
    std::unique_ptr<ZelkModelDefault> lit = odd_content::model(odd_content::boxDescription(
        " shadow receive",
        "light point lamp colour 1 0.8 0.5 radius 3 at 0 1.2 1 lightset day sample_day\n"));
    lit->lights.push_back(shadowSun());
    c.change(*lit->lights[0], *lit->lights[1]);
    odd_content::addModel(files, "odd_lit", *lit);
    odd_content::addScene(files, odd_content::placed("l1", "odd_lit", 0, -4) +
                                     odd_content::placed("l2", "odd_lit", 1.5f, -5));
    const OddContentRun run =
        runOddContent(c.what, odd_content::content(files, normalDetailsSetup()));
    expectOddFramesDrawn(run, 40);
  }
}


// A light set whose record holds values that are not numbers or are huge,
// named by a model's light rule and its lamp's light set.
TEST(OddModelFrames, ADamagedLightSetDraws) {
  const struct {
    const char* what;
    float value;
  } cases[] = {{"not numbers", std::nanf("")}, {"huge", 1e30f}, {"huge negative", -1e30f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LightSet set("odd_damaged");
    for (LightSetTerms* terms : {&set.exterior, &set.interior}) {
      for (LightSetColour* colour : {&terms->global, &terms->main, &terms->ambient,
                                     &terms->diffuse, &terms->specular, &terms->env}) {
        colour->g = c.value;
      }
    }
    set.shadowPower = set.shadowDensity = set.shadowLength = set.shadowSoft = c.value;
    set.shadowColor.r = c.value;
    MemoryStream record;
    ASSERT_EQ(LightSet::kRecordSize, set.write(record));
    Files files;
    std::unique_ptr<ZelkModelDefault> lit = odd_content::model(
        "lightrule day odd_damaged\n"
        "element box lods 1 size 1 1 1 at 0 0.5 0 texture sample_checker shadow receive\n"
        "light point lamp colour 1 0.8 0.5 radius 3 at 0 1.2 1 lightset day odd_damaged\n");
    odd_content::addModel(files, "odd_lit", *lit);
    odd_content::addScene(files,
                          "model l1 data odd_lit at 0 0 -4 lightrule day odd_damaged\n"
                          "model l2 data odd_lit at 1.5 0 -5 lightrule day odd_damaged\n"
                          "light direct shadow_sun colour 0.4 0.4 0.4 radius 8 distance 30 "
                          "at 6 8 -4 axes 0 0 -1 0.8 -0.6 0 -0.6 -0.8 0 lightset day "
                          "odd_damaged\n");
    files[".ls"]["odd_damaged"] = bytesOf(record);
    const OddContentRun run =
        runOddContent(c.what, odd_content::content(files, everyEffectSetup()));
    expectOddFramesDrawn(run, 40);
  }
}

}  // namespace odd_models
