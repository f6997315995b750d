// Pushing models into the scene and popping them: the NPC rule by video
// details, the refusals, showing and hiding, and what a push registers.
#include <gtest/gtest.h>

#include "objects/model_context.h"
#include "tests/objects/model_fixture.h"

namespace {

class ModelPushTest : public ModelTest {};

TEST_F(ModelPushTest, NpcRuleFollowsTheVideoDetails) {
  struct Case {
    int32_t details;
    const char* name;
    bool pushed;  // otherwise hidden: absent, and the push still succeeds
  } cases[] = {
      {0, "npc_guard", false},    {0, "pb_npc_guard", false}, {0, "npc2_crowd", false},
      {0, "crate_1", true},       {1, "npc_guard", true},     {1, "npc2_crowd", false},
      {1, "pb_npc2_crowd", false}, {2, "npc_guard", true},     {2, "npc2_crowd", true},
  };
  ModelResource& r = resource("person", {"body"});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.details) + " " + c.name);
    setDetails(c.details);
    Model* m = model(r, c.name);
    LogCapture log;
    EXPECT_TRUE(m->push());
    EXPECT_EQ(c.pushed, m->pushed());
    EXPECT_EQ(c.pushed, (m->flags & Model::kPresent) != 0);
    EXPECT_EQ(!c.pushed, log.has("NPC optimization: Hide object [" + std::string(c.name) + "]"));
    EXPECT_EQ(c.pushed, m->elements[0]->pushed());
    if (m->pushed()) {
      EXPECT_TRUE(m->pop(true));
    }
  }
}

TEST_F(ModelPushTest, HighDetailsRestoreAHiddenNpc) {
  ModelResource& r = resource("person", {"body"});
  setDetails(0);
  Model* m = model(r, "npc2_crowd");
  ASSERT_TRUE(m->push());
  ASSERT_FALSE(m->pushed());
  setDetails(2);
  LogCapture log;
  EXPECT_TRUE(m->push());
  EXPECT_TRUE(log.has("NPC optimization: Restore object [npc2_crowd]"));
  EXPECT_TRUE(m->pushed());
  EXPECT_TRUE(m->shownAndPresent());
}

TEST_F(ModelPushTest, RefusalsOfPushAndPop) {
  ModelResource& r = resource("crate", {"box"});
  Model* m = model(r, "crate_1");
  LogCapture log;
  EXPECT_FALSE(m->pop(true));
  EXPECT_TRUE(log.has("Can't pop object [crate_1]: push first"));
  ASSERT_TRUE(m->push());
  EXPECT_FALSE(m->push());
  EXPECT_TRUE(log.has("Can't push object [crate_1] twice"));
  EXPECT_EQ(1, r.instanceCount());
}

TEST_F(ModelPushTest, AHiddenModelIsNotPushedUntilShown) {
  ModelResource& r = resource("crate", {"box"});
  Model* m = model(r, "crate_1", Model::kCreateHidden);
  LogCapture log;
  EXPECT_FALSE(m->push());
  EXPECT_TRUE(log.has("Can't push invisible model: push only at visible phase"));
  EXPECT_FALSE(m->pushed());
  m->setShown(true);
  EXPECT_TRUE(log.has("Show object crate_1"));
  EXPECT_TRUE(m->pushed());
  EXPECT_TRUE(m->flags & Model::kBoundsChanged);
  m->setShown(false);
  EXPECT_TRUE(log.has("Hide object crate_1"));
  EXPECT_FALSE(m->pushed());
  EXPECT_TRUE(m->isHidden());
  EXPECT_FALSE(m->isDisplayed());
}

TEST_F(ModelPushTest, PushRegistersAndPopUndoes) {
  skeleton() = {"bip01", "bip01 head"};
  ModelResource& r = resource("person", {"body", "head"});
  dataOf(r).elements[1]->flags |= ModelElementData::kHidden;
  Model* hero = model(r, "hero");
  Model* npc = model(r, "npc_farmer");
  ASSERT_TRUE(hero->push());
  ASSERT_TRUE(npc->push());

  // Elements the data hides are not pushed.
  EXPECT_TRUE(hero->elements[0]->pushed());
  EXPECT_FALSE(hero->elements[1]->pushed());
  const uint64_t set = Model::kPushed | Model::kLastPushOk | Model::kHasSkeleton |
                       Model::kMaterialsDue | Model::kInView | Model::kLightSetDue |
                       Model::kLightsDue | Model::kBoundsChanged;
  EXPECT_EQ(set, hero->flags & set);
  // A skeleton makes a character unless the name marks an NPC; it casts.
  EXPECT_TRUE(hero->flags & Model::kCharacter);
  EXPECT_FALSE(npc->flags & Model::kCharacter);
  EXPECT_EQ(1, animationOf(*hero).prepared);
  EXPECT_EQ((std::vector<ObjectHandle>{hero->handle(), npc->handle()}), scene.casters);

  // Both share the resource's context.
  EXPECT_EQ(2, r.instanceCount());
  auto* context = static_cast<ModelContext*>(r.link.context());
  ASSERT_NE(nullptr, context);
  EXPECT_EQ(2, context->instances.count());

  hero->flags |= Model::kVisible | Model::kPlacedUnseen;
  ASSERT_TRUE(hero->pop(true));
  EXPECT_FALSE(hero->flags & (Model::kPushed | Model::kLastPushOk | Model::kInView |
                              Model::kVisible | Model::kPlacedUnseen | Model::kShadowCaster));
  EXPECT_FALSE(hero->elements[0]->pushed());
  EXPECT_EQ(1, animationOf(*hero).finished);
  EXPECT_EQ(std::vector<ObjectHandle>{npc->handle()}, scene.casters);
  EXPECT_EQ(1, context->instances.count());
}

TEST_F(ModelPushTest, ShadowReceiversByNameAndData) {
  ModelResource& floor = resource("floor", {"tiles", "rug"});
  dataOf(floor).elements[1]->flags |= ModelElementData::kReceivesShadow;
  Model* partial = model(floor, "floor_1");
  Model* whole = model(floor, "shadow_floor");
  ASSERT_TRUE(partial->push());
  ASSERT_TRUE(whole->push());
  EXPECT_TRUE(partial->flags & Model::kPartialReceiver);
  EXPECT_FALSE(partial->elements[0]->flags & ModelElement::kReceivesShadows);
  EXPECT_TRUE(partial->elements[1]->flags & ModelElement::kReceivesShadows);
  EXPECT_TRUE(whole->elements[0]->flags & ModelElement::kReceivesShadows);
  EXPECT_FALSE(whole->flags & Model::kPartialReceiver);
  EXPECT_EQ((std::vector<ObjectHandle>{partial->handle(), whole->handle()}), scene.receivers);
  ASSERT_TRUE(whole->pop(true));
  EXPECT_EQ(std::vector<ObjectHandle>{partial->handle()}, scene.receivers);
}

TEST_F(ModelPushTest, ShadowRegistrationIsLoggedWhenVerbose) {
  skeleton() = {"body"};
  ModelResource& r = resource("boat", {"hull"});
  Model* m = model(r, "boat_1");
  modelVerboseLog() = true;
  LogCapture log;
  ASSERT_TRUE(m->push());
  ASSERT_TRUE(m->pop(true));
  modelVerboseLog() = false;
  EXPECT_EQ((std::vector<std::string>{"Register shadows caster [boat_1] (boat)",
                                      "Unregister shadows caster [boat_1] (boat)"}),
            log.texts());
}

TEST_F(ModelPushTest, TheInitialRulePlaysAtTheNextPush) {
  skeleton() = {"bip01"};
  ModelResource& r = resource("person", {"body"});
  Model* m = model(r, "hero");
  ModelProperty record;
  record.textureSet = 2;
  ModelAnimationRule idle;
  idle.id = "idle";
  ModelRuleAnimation stand;
  stand.name = "stand";
  stand.speed = 1.5f;
  idle.animations.push_back(stand);
  record.rules.push_back(idle);
  m->applyPoseData(record);
  record.clearEntries();
  EXPECT_EQ(2u, m->property.textureSet);
  EXPECT_TRUE(m->flags & Model::kRuleDue);
  ASSERT_TRUE(m->push());
  EXPECT_FALSE(m->flags & Model::kRuleDue);
  EXPECT_EQ(std::vector<std::string>{"0:0:[stand ,1.500000]"}, animationOf(*m).played);
}

}  // namespace
