// The wave parameters of a model's elements: one block read from the
// script variables by the model's names, copied into every material of
// each element's current level.
#include <gtest/gtest.h>

#include <string>

#include "script/script_variables.h"
#include "tests/objects/model_element_fixture.h"
#include "tests/script/variable_fixture.h"

namespace {

// The lists of material "crate" (the resource name); the first names the
// instance and the element it applies to.
const char* const kWaves =
    "materials.mat_crate.wave.wave1_x.1 = \"crate_1:mast\"\n"
    "materials.mat_crate.wave.wave1_x.2 = \"crate_1:deck\"\n"
    "materials.mat_crate.wave.offset_x.1 = 1\n"
    "materials.mat_crate.wave.offset_x.2 = 2\n"
    "materials.mat_crate.wave.offset_y.1 = 0\n"
    "materials.mat_crate.wave.offset_y.2 = 0\n"
    "materials.mat_crate.wave.offset_z.1 = 0\n"
    "materials.mat_crate.wave.offset_z.2 = 0\n"
    "materials.mat_crate.wave.wave1_y.1 = 1\n"
    "materials.mat_crate.wave.wave1_y.2 = 1\n"
    "materials.mat_crate.wave.wave1_z.1 = 0\n"
    "materials.mat_crate.wave.wave1_z.2 = 0\n"
    "materials.mat_crate.wave.wave1_scale.1 = 1\n"
    "materials.mat_crate.wave.wave1_scale.2 = 1\n"
    "materials.mat_crate.wave.wave1_freq.1 = 1\n"
    "materials.mat_crate.wave.wave1_freq.2 = 1\n"
    "materials.mat_crate.wave.wave1_amp.1 = 1\n"
    "materials.mat_crate.wave.wave1_amp.2 = 1\n"
    "materials.mat_crate.wave.wave2_x.1 = 0\n"
    "materials.mat_crate.wave.wave2_x.2 = 0\n"
    "materials.mat_crate.wave.wave2_y.1 = 0\n"
    "materials.mat_crate.wave.wave2_y.2 = 0\n"
    "materials.mat_crate.wave.wave2_z.1 = 0\n"
    "materials.mat_crate.wave.wave2_z.2 = 0\n"
    "materials.mat_crate.wave.wave2_scale.1 = 0\n"
    "materials.mat_crate.wave.wave2_scale.2 = 0\n"
    "materials.mat_crate.wave.wave2_freq.1 = 0\n"
    "materials.mat_crate.wave.wave2_freq.2 = 0\n"
    "materials.mat_crate.wave.wave2_amp.1 = 0\n"
    "materials.mat_crate.wave.wave2_amp.2 = 0\n";

std::vector<ElementRecipe> deckAndHull() {
  ElementRecipe deck;
  deck.name = "deck";
  deck.lods[0].partTypes = {3, 3};
  ElementRecipe hull = deck;
  hull.name = "hull";
  return {deck, hull};
}

}  // namespace

class ModelElementWavesTest : public VariableTreesTest {
 protected:
  void SetUp() override {
    loadTrees(kWaves, "");
    saved = g_scriptVariables;
    g_scriptVariables = &vars;
  }
  void TearDown() override {
    g_scriptVariables = saved;
    VariableTreesTest::TearDown();
  }
  ScriptVariables* saved = nullptr;
};

TEST_F(ModelElementWavesTest, EachElementTakesTheEntryOfItsNames) {
  ModelKit kit(deckAndHull());
  for (auto& element : kit.model->elements) ASSERT_TRUE(element->push());
  kit.model->flags |= Model::kMaterialsDue;

  applyModelMaterialParameters(*kit.model);

  for (auto& part : kit.element(0).current().materials) {
    EXPECT_EQ(1, part->material.waves.count);
    EXPECT_FLOAT_EQ(2.0f, part->material.waves.offset[0]);
  }
  // No entry names the hull: its parts keep no waves.
  for (auto& part : kit.element(1).current().materials) {
    EXPECT_EQ(0, part->material.waves.count);
  }
  EXPECT_EQ(0u, kit.model->flags & (Model::kMaterialsDue | Model::kApplyingMaterials));
}

TEST_F(ModelElementWavesTest, ARunningRefreshIsNotEnteredAgain) {
  ModelKit kit(deckAndHull());
  ASSERT_TRUE(kit.element(0).push());
  kit.model->flags |= Model::kApplyingMaterials | Model::kMaterialsDue;
  applyModelMaterialParameters(*kit.model);
  EXPECT_EQ(0, kit.element(0).current().materials[0]->material.waves.count);
  EXPECT_NE(0u, kit.model->flags & Model::kMaterialsDue);
}
