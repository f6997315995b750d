// The model object apart from push and pop: creation, names, texture sets,
// the visibility registry, validation, attachments, sequences, lip-sync,
// transforms and release.
#include <gtest/gtest.h>

#include "geometry/zelk_light.h"
#include "tests/objects/model_fixture.h"

namespace {

// Takes a model from creation to release in a fake scene and compares flags, log lines and the
// scene's own records with exact results. Tests edit the resource data through dataOf() before the
// model is created, since creation reads it. model() gives a finished model; tests that need their
// own placement or a half-made model call createModel() and createModelObject() in turn and hand
// the pointer to owned. State carries over between the steps of a test, so their order matters.
class ModelObjectTest : public ModelTest {};

TEST_F(ModelObjectTest, ConstructionState) {
  ModelResource& r = resource("crate", {"box", "lid"});
  // Slot 2 of the light rules matches the scene's rule 2 set below, so this name is the one
  // picked. It is written with a capital to show that the model hands it back in lower case.
  dataOf(r).property.lightRules[2] = "Dusk";
  scene.rule = 2;
  Model* m = model(r, "crate_1");
  EXPECT_EQ(GameObjectType_MODEL, m->objectType());
  EXPECT_STREQ("crate", m->resourceName());
  EXPECT_STREQ("crate_1", m->instanceName());
  EXPECT_TRUE(m->shownAndPresent());
  EXPECT_FALSE(m->flags & Model::kVisible);
  EXPECT_FALSE(m->flags & Model::kTextureSetDue);
  EXPECT_EQ(2u, m->elements.size());
  EXPECT_EQ(-1, m->areaIndex);
  EXPECT_FLOAT_EQ(4.0f, m->lookDistance);
  // -1 means that the model follows nobody; 0 would be an order to stop.
  EXPECT_FLOAT_EQ(-1.0f, m->walkDistance);
  // The time of day's light-rule name of the model data.
  EXPECT_STREQ("dusk", m->currentLightSet());
  EXPECT_EQ(std::vector<Model*>{m}, scene.visible);
  // Creation already computes a pose. The check is a lower bound, so further poses during creation
  // do not break it.
  EXPECT_GE(animationOf(*m).poses, 1);
}

TEST_F(ModelObjectTest, PlacementScaleIsKeptApart) {
  ModelResource& r = resource("crate", {"box"});
  Model* m = r.createModel(&scene, "crate_1", false);
  owned.emplace_back(m);
  // The value fills the diagonal and the z row is then replaced, so the placement scales by (2, 2,
  // 3). Creation has to move that into scale() and leave unit axes in the world transform.
  Matrix34 placement(2.0f);
  placement.axes.row[2] = Vector3(0.0f, 0.0f, 3.0f);
  placement.t = Vector3(1.0f, 2.0f, 3.0f);
  ASSERT_TRUE(m->createModelObject(placement, 0));
  EXPECT_FLOAT_EQ(2.0f, m->scale().x);
  EXPECT_FLOAT_EQ(3.0f, m->scale().z);
  EXPECT_FLOAT_EQ(1.0f, m->worldTransform().axes.row[0].x);
  EXPECT_FLOAT_EQ(1.0f, m->worldTransform().axes.row[2].z);
  EXPECT_FLOAT_EQ(2.0f, m->worldTransform().t.y);
  // With unit axes the inverse translation is just the negated position, -3. A z scale of 3 left
  // in the matrix would give -1 instead.
  EXPECT_FLOAT_EQ(-3.0f, m->inverseWorldTransform().t.z);
}

TEST_F(ModelObjectTest, SetWorldTransformTolerance) {
  ModelResource& r = resource("crate", {"box"});
  Model* m = model(r, "crate_1");
  // A real move has to raise these three requests together, because lights, light set and bounds
  // all depend on the position.
  const uint64_t refresh = Model::kLightsDue | Model::kLightSetDue | Model::kBoundsChanged;
  struct Case {
    float step;
    bool moved;
  } cases[] = {{0.0005f, false}, {0.002f, true}};
  // The two steps lie on either side of the tolerance without fixing its exact value.
  for (const Case& c : cases) {
    // Creation or the case before may have left these bits set, so they are cleared to show what
    // this one call raises.
    m->flags &= ~(refresh | Model::kMoved);
    Matrix34 next = m->worldTransform();
    next.t.x += c.step;
    EXPECT_EQ(c.moved, m->setWorldTransform(next)) << c.step;
    EXPECT_EQ(c.moved, (m->flags & Model::kMoved) != 0) << c.step;
    // Comparing the whole mask demands all three bits or none; a single missing bit fails.
    EXPECT_EQ(c.moved ? refresh : 0u, m->flags & refresh) << c.step;
    // Stored either way.
    EXPECT_FLOAT_EQ(next.t.x, m->worldTransform().t.x);
  }
}

TEST_F(ModelObjectTest, InvalidTextureSetFallsBackToZero) {
  ModelResource& r = resource("crate", {"box", "lid"});
  Model* m = model(r, "crate_1");
  ASSERT_TRUE(m->push());
  LogCapture log;
  m->selectTextureSet(7);
  EXPECT_EQ(7u, m->property.textureSet);
  EXPECT_EQ(7, m->elements[1]->textureSet());
  // Changing the set must not leave an element of a pushed model unpushed.
  EXPECT_TRUE(m->elements[1]->pushed());
  // A number out of range does not keep the previous set 7. The model and each of its elements go
  // to 0 together, so they cannot disagree.
  m->selectTextureSet(100);
  EXPECT_TRUE(log.has("Invalid texture set [100] for model [crate_1]: Choice default value"));
  EXPECT_EQ(0u, m->property.textureSet);
  EXPECT_EQ(0, m->elements[0]->textureSet());
  EXPECT_EQ(0, m->elements[1]->textureSet());
}

TEST_F(ModelObjectTest, RenameRefusesANameOfTheScene) {
  ModelResource& r = resource("crate", {"box"});
  Model* a = model(r, "crate_1");
  model(r, "crate_2");
  LogCapture log;
  // A model may take its own name again; the search for a clash must not count the model itself.
  EXPECT_TRUE(a->rename("crate_1"));
  EXPECT_FALSE(a->rename("crate_2"));
  EXPECT_TRUE(log.has("Model with name [crate_1] already exist in this scene"));
  // A refused rename leaves the old name in place.
  EXPECT_STREQ("crate_1", a->instanceName());
  EXPECT_TRUE(a->rename("crate_3"));
  EXPECT_STREQ("crate_3", a->instanceName());
  // Names keep at most 127 characters.
  EXPECT_TRUE(a->rename(std::string(200, 'n').c_str()));
  EXPECT_EQ(std::string(127, 'n'), a->instanceName());
}

TEST_F(ModelObjectTest, GridDebugModelsStayOutOfTheVisibilityRegistry) {
  ModelResource& r = resource("grid", {"cells"});
  LogCapture log;
  // The test sets no flag itself: creation alone recognises the grid, marks it with kGridDebug and
  // logs it.
  Model* grid = model(r, "grid_main");
  EXPECT_TRUE(log.has("Registered path finding grid debug render object [grid_main] in scene"));
  EXPECT_TRUE(grid->flags & Model::kGridDebug);
  EXPECT_TRUE(scene.visible.empty());
  Model* crate = model(r, "crate_1");
  EXPECT_EQ(std::vector<Model*>{crate}, scene.visible);
  // The grid was never in the registry, so its release must cope with that, while the crate's
  // release has to take its entry out.
  grid->release();
  crate->release();
  EXPECT_TRUE(scene.visible.empty());
}

TEST_F(ModelObjectTest, ValidateWantsANameElementsAndLodsUpToTwo) {
  ModelResource& r = resource("crate", {"box"});
  ModelResource& empty = resource("nothing", {});
  Model* m = model(r, "crate_1");
  LogCapture log;
  EXPECT_TRUE(m->validate());
  // Levels run from 0 to 2, so 2 is the last valid index and 3 the first refused one.
  m->elements[0]->currentLod = 2;
  EXPECT_TRUE(m->validate());
  m->elements[0]->currentLod = 3;
  EXPECT_FALSE(m->validate());
  EXPECT_TRUE(log.has("Object element lod index is invalid"));
  // Puts the element back in range before the model is used or torn down any further.
  m->elements[0]->currentLod = 0;

  // Creation accepts a model without elements, and below one without a name. Only validate()
  // refuses them, so code that needs a usable model has to call it.
  Model* bare = model(empty, "bare");
  EXPECT_FALSE(bare->validate());
  EXPECT_TRUE(log.has("Fail to validate object: Object must has at least 1 element"));
  Model* unnamed = model(r, "");
  EXPECT_FALSE(unnamed->validate());
  EXPECT_TRUE(log.has("Fail to validate object: Object must have a name"));
}

TEST_F(ModelObjectTest, MissingDataLeavesNoElements) {
  ModelResource& r = resource("ghost", {"body"});
  // The header step of a resource whose file is missing leaves it busy.
  r.holder.flags |= ResourceHolderBase::kBusy;
  LogCapture log;
  // A busy resource gives no model at all, so there is nothing to hand to owned.
  EXPECT_EQ(nullptr, r.createModel(&scene, "ghost_1", false));
  EXPECT_TRUE(log.has("Resource for model [ghost] is invalid"));
  // The bit is lifted just long enough to create the model and then set again. That way the data
  // is unavailable only when createModelObject() asks for it, which is a different failure from
  // the one above.
  r.holder.flags &= ~ResourceHolderBase::kBusy;
  Model* m = r.createModel(&scene, "ghost_1", false);
  owned.emplace_back(m);
  r.holder.flags |= ResourceHolderBase::kBusy;
  // Missing data does not fail this call. It logs the problem and leaves a model with no elements,
  // so success here does not promise that there is anything to draw.
  EXPECT_TRUE(m->createModelObject(Matrix34(1.0f), 0));
  EXPECT_TRUE(log.has("Can't create model [ghost]: resource not found"));
  EXPECT_TRUE(m->elements.empty());
  // Each later builder checks for the data itself and fails, instead of relying on the earlier
  // step.
  EXPECT_FALSE(m->buildElements(-1));
  EXPECT_FALSE(m->attachments.createParticles(Matrix34(1.0f)));
  EXPECT_TRUE(log.has("Can't create model [ghost_1] particles: Allocate model data first"));
  EXPECT_FALSE(m->attachments.createLights(Matrix34(1.0f)));
  EXPECT_TRUE(log.has("Can't create model [ghost_1] lights: Allocate model data first"));
  // The resource is made usable again before the fixture tears the model down.
  r.holder.flags &= ~ResourceHolderBase::kBusy;
}

TEST_F(ModelObjectTest, ElementCountMustMatchWhenExpected) {
  ModelResource& r = resource("crate", {"box", "lid"});
  Model* m = model(r, "crate_1");
  LogCapture log;
  // The resource has two elements, so an expected count of 3 is refused.
  EXPECT_FALSE(m->buildElements(3));
  EXPECT_TRUE(log.has("Elements count in model [crate_1] is Invalid. Expected 3, but found 2"));
  // The model was already built once with two elements. The count stays 2 rather than growing to
  // 4, so a rebuild replaces the old elements.
  EXPECT_TRUE(m->buildElements(2));
  EXPECT_EQ(2u, m->elements.size());
}

TEST_F(ModelObjectTest, AttachmentsAskTheScene) {
  ModelResource& r = resource("lamp", {"pole"});
  ZelkModelDefault& data = dataOf(r);
  ParticleAttachment smoke;
  smoke.name = "smoke";
  smoke.particle = "fx_smoke";
  // The copy differs from smoke in its name alone, so the name must be what makes one request
  // paused and the other running.
  ParticleAttachment background = smoke;
  background.name = "bg_smoke";
  data.attachments = {smoke, background};
  // The result is not needed, because the requests are sent while the model is being created.
  model(r, "lamp_1");
  // The seam scene makes no particles yet; the requests carry the names and
  // whether the effect waits for an animation event.
  EXPECT_EQ((std::vector<std::string>{"lamp_1.smoke paused", "lamp_1.bg_smoke running"}),
            scene.particleRequests);
}

TEST_F(ModelObjectTest, AttachedParticlesAndLightsFollowTheModel) {
  // Makes the scene create real objects, so that links, handles and deletion can be checked and
  // not just the requests.
  scene.makeObjects = true;
  ModelResource& r = resource("lamp", {"pole"});
  ZelkModelDefault& data = dataOf(r);
  ParticleAttachment smoke;
  smoke.name = "smoke";
  smoke.particle = "fx_smoke";
  smoke.bone = "lamp";  // the model itself
  smoke.size = Vector3(1.0f, 2.0f, 3.0f);
  ParticleAttachment spark = smoke;
  spark.name = "spark";
  spark.bone = "tip";
  spark.local.t = Vector3(0.0f, 0.5f, 0.0f);
  data.attachments = {smoke, spark};
  auto bulb = std::make_unique<ZelkLight_POINT>();
  bulb->name = "bulb";
  bulb->bone = "tip";
  bulb->baseTransform.t = Vector3(0.0f, 1.0f, 0.0f);
  // The move leaves bulb empty, so it must be filled in completely before this line.
  data.lights.push_back(std::move(bulb));

  Model* m = r.createModel(&scene, "lamp_1", false);
  owned.emplace_back(m);
  // The uniform scale of 2 enlarges the particle size, 3 x 2 = 6 in z, while the link offsets of
  // 0.5 and 1 checked below stay in unscaled local units.
  ASSERT_TRUE(m->createModelObject(Matrix34(2.0f), 0));

  ASSERT_EQ(2u, scene.particles.size());
  // This reference is valid only until the particle is detached below, so nothing after that may
  // use it.
  TestObject& smokeObject = *scene.particles[0];
  EXPECT_EQ("lamp_1.smoke", smokeObject.instance);
  EXPECT_STREQ("fx_smoke", smokeObject.resourceName());
  EXPECT_EQ(m->handle(), smokeObject.link().target());
  // The attachment names the model's own resource as its bone, which becomes a link to the model
  // itself with an empty bone name.
  EXPECT_STREQ("", smokeObject.link().boneName());
  EXPECT_STREQ("tip", scene.particles[1]->link().boneName());
  EXPECT_FLOAT_EQ(0.5f, scene.particles[1]->link().local().t.y);
  // The size takes the model's scale.
  EXPECT_FLOAT_EQ(6.0f, scene.particleSizes[0].z);
  // Handles are kept in the order of the attachments in the data.
  EXPECT_EQ((std::vector<ObjectHandle>{smokeObject.handle(), scene.particles[1]->handle()}),
            m->attachments.particleHandles);

  // The light's resource is named after the model's resource and its instance after the model's
  // instance, so two lamps share one light resource but have separate lights.
  EXPECT_EQ(std::vector<std::string>{"lamp.bulb as lamp_1.bulb"}, scene.lightRequests);
  ASSERT_EQ(1u, scene.lights.size());
  EXPECT_EQ(std::vector<ObjectHandle>{scene.lights[0]->handle()}, m->attachments.lightHandles);
  EXPECT_STREQ("tip", scene.lights[0]->link().boneName());
  EXPECT_FLOAT_EQ(1.0f, scene.lights[0]->link().local().t.y);

  // Detaching deletes the particle; attaching again reuses what exists.
  m->attachments.detachParticle("smoke");
  EXPECT_EQ(1u, scene.particles.size());
  // The spark has moved up to index 0. Comparing handles shows that the right particle went and
  // that the model dropped its handle too.
  EXPECT_EQ(std::vector<ObjectHandle>{scene.particles[0]->handle()}, m->attachments.particleHandles);
  // Forgets the requests made at creation, so the next check sees only new ones.
  scene.particleRequests.clear();
  ASSERT_TRUE(m->attachments.createParticles(m->worldTransform()));
  // Only the missing smoke is asked for again. The spark still exists and is kept, which makes a
  // repeated call harmless.
  EXPECT_EQ(std::vector<std::string>{"lamp_1.smoke paused"}, scene.particleRequests);
  EXPECT_EQ(2u, m->attachments.particleHandles.size());

  // The model takes its attached particles and lights out of the scene with it.
  m->release();
  EXPECT_TRUE(scene.particles.empty());
  EXPECT_TRUE(scene.lights.empty());
}

TEST_F(ModelObjectTest, SequencesThroughTheAnimation) {
  ModelResource& r = resource("person", {"body"});
  Model* m = model(r, "hero");
  FakeModelAnimation& animation = animationOf(*m);
  LogCapture log;
  EXPECT_TRUE(m->playSequence("walk"));
  EXPECT_TRUE(m->playFaceSequence("smile"));
  // Two different animations make a real idle, recorded below with 2 as its second number.
  EXPECT_TRUE(m->playIdleSequence("[stand ,1] [look ,1]"));
  // A single-animation idle is played as a plain sequence.
  EXPECT_TRUE(m->playIdleSequence("[stand ,1] [stand ,2]"));
  EXPECT_TRUE(log.has(
      "Animation idle must be at least 2 different animations or more. Don't use idle in case of "
      "single animation. (object [hero], model [person]), animation {[stand ,1] [stand ,2]}"));
  // A lone face idle is reported in the same way but still played, on the face, as a plain
  // sequence.
  EXPECT_TRUE(m->playFaceIdleSequence("blink"));
  EXPECT_TRUE(log.contains("Face idle must be at least 2 different animations or more."));
  // The first number is 1 for the face calls and 0 for the others. The second is 2 only for the
  // idle that was accepted, so the rejected idles show up as plain sequences.
  EXPECT_EQ((std::vector<std::string>{"0:0:walk", "1:0:smile", "0:2:[stand ,1] [look ,1]",
                                      "0:0:[stand ,1] [stand ,2]", "1:0:blink"}),
            animation.played);

  // The leading $ asks for a group instead of a sequence. No group called crowd can be mapped, so
  // the call fails and names the group without the $.
  EXPECT_FALSE(m->playSequence("$crowd"));
  EXPECT_TRUE(
      log.has("Can't map object [hero] model [person] to group [crowd]: Animation play failed"));
  // From here the animation refuses to play, and the model must pass that failure on to its
  // caller.
  animation.playResult = false;
  EXPECT_FALSE(m->playSequence("run"));
  EXPECT_TRUE(log.has("Fail to play animation sequence for object [hero]"));
  // A negative slot does nothing.
  EXPECT_TRUE(m->playRule(-1));
}

TEST_F(ModelObjectTest, LipSyncNeedsAVisibleModelAndAPlayer) {
  ModelResource& r = resource("person", {"body"});
  Model* m = model(r, "hero");
  LogCapture log;
  // The return value is a length, so failure shows as 0 and not as false.
  EXPECT_FLOAT_EQ(0.0f, m->playVoice("hello"));
  EXPECT_TRUE(log.has("Fail to create morph [hello] for object [hero]"));
  EXPECT_FALSE(m->voicePlaying());
  // The same calls now fail for another reason. The different messages show that visibility is
  // checked before any attempt to create the morph.
  m->setShown(false);
  EXPECT_FALSE(m->createMorph("hello"));
  EXPECT_TRUE(log.has("Can't create morph for invisible object [hero]"));
  EXPECT_FLOAT_EQ(0.0f, m->playVoice("hello"));
  EXPECT_TRUE(log.has("Can't play voice [hello] invisible object [hero]"));
}

TEST_F(ModelObjectTest, MainCharacterSelection) {
  ModelResource& r = resource("person", {"body"});
  Model* m = model(r, "hero");
  // Starts out following at distance 3. Becoming the main character has to cancel this, since
  // followers walk after that very model.
  m->walkDistance = 3.0f;
  LogCapture log;
  m->setMainCharacter(true);
  EXPECT_TRUE(m->flags & Model::kMainCharacter);
  EXPECT_TRUE(log.has("Select main character [hero]"));
  EXPECT_FLOAT_EQ(-1.0f, m->walkDistance);
  EXPECT_TRUE(log.has("Disable follow mode for object [hero] before set to main character! "
                      "(model.walk_distance = -1;)"));
  m->setMainCharacter(false);
  EXPECT_FALSE(m->flags & Model::kMainCharacter);
}

TEST_F(ModelObjectTest, BonesAndControllers) {
  skeleton() = {"bip01", "bip01 head"};
  ModelResource& r = resource("person", {"body"});
  Model* m = r.createModel(&scene, "hero", false);
  owned.emplace_back(m);
  Matrix34 placement(1.0f);
  placement.axes.row[1] = Vector3(0.0f, 2.0f, 0.0f);  // y scale 2
  placement.t = Vector3(10.0f, 0.0f, 0.0f);
  ASSERT_TRUE(m->createModelObject(placement, 0));
  // An unknown bone gives -1, so callers must test the index before using it.
  EXPECT_EQ(1, m->findBone("bip01 head"));
  EXPECT_EQ(-1, m->findBone("tail"));
  Matrix34 out;
  // The fake bone 1 sits 2 units up in model space: 4 in the world.
  ASSERT_TRUE(m->getBoneWorldTransform(out, 1));
  EXPECT_FLOAT_EQ(10.0f, out.t.x);
  EXPECT_FLOAT_EQ(4.0f, out.t.y);
  // No controller kind answers while characters are not connected.
  EXPECT_FALSE(m->createController(ModelControllerType_CHARACTER));
  // A failed creation must not leave the bit set, or later steps would expect a controller that
  // does not exist.
  EXPECT_FALSE(m->flags & Model::kHasController);
}

TEST_F(ModelObjectTest, MotionStepChoosesLevelsByCameraDistance) {
  ModelResource& r = resource("crate", {"box"});
  r.ranges[ModelResource::kHide] = 100.0f;  // 10 units, squared
  r.rangesApply = true;
  Model* m = model(r, "crate_1");
  // The model stands at the origin, so the camera's z is the distance. Squared it is 25, 100 or
  // 400 against the range of 100, and 100 itself already counts as beyond.
  FakeSceneCamera& camera = scene.ownCamera;
  struct Case {
    const char* name;
    float cameraZ;
    bool withCamera;
    uint64_t extraFlags;
    bool beyondHide;
  } cases[] = {
      {"inside", 5.0f, true, 0, false},
      {"at the range counts as beyond", 10.0f, true, 0, true},
      {"beyond", 20.0f, true, 0, true},
      {"no camera keeps the choice", 5.0f, false, 0, true},
      {"back inside", 5.0f, true, 0, false},
      {"off view skips the step", 20.0f, true, Model::kUpdateInViewOnly, false},
  };
  TimeFrame frame;
  // The rows share one model and depend on their order. The row without a camera expects the
  // beyond result of the row before it, and the last row keeps the inside result although its
  // camera is 20 units away.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    camera.placement.t = Vector3(0.0f, 0.0f, c.cameraZ);
    scene.camera = c.withCamera ? &camera : nullptr;
    // Clearing kInView each time means that the row which adds kUpdateInViewOnly really is off
    // view.
    m->flags = (m->flags & ~(Model::kUpdateInViewOnly | Model::kInView)) | c.extraFlags;
    // Set afresh for each row to show that the step uses the bit up even when it skips the rest.
    m->flags |= Model::kMoved;
    EXPECT_TRUE(m->updateStep(frame, 0));
    EXPECT_FALSE(m->flags & Model::kMoved);
    EXPECT_EQ(c.beyondHide, (m->elements[0]->flags & ModelElement::kBeyondHide) != 0);
  }
}

TEST_F(ModelObjectTest, PrepareRenderSpendsTheRefreshRequests) {
  ModelResource& r = resource("crate", {"box"});
  Model* m = model(r, "crate_1");
  ASSERT_TRUE(m->push());
  TimeFrame frame;
  // Materials wait for a visible frame; skinning and lighting do not.
  m->flags |= Model::kSkinningDue | Model::kLightSetDue;
  ASSERT_TRUE(m->prepareRender(frame, 0));
  // The test never sets this bit. It is already pending after creation and push, and must survive
  // a frame in which the model is not visible.
  EXPECT_TRUE(m->flags & Model::kMaterialsDue);
  EXPECT_FALSE(m->flags & (Model::kSkinningDue | Model::kLightSetDue));
  m->flags |= Model::kVisible;
  ASSERT_TRUE(m->prepareRender(frame, 0));
  EXPECT_FALSE(m->flags & (Model::kMaterialsDue | Model::kApplyingMaterials));
  // A hidden model prepares nothing.
  m->setShown(false);
  m->flags |= Model::kSkinningDue;
  // Doing nothing still counts as success, and the request stays pending until the model is shown
  // again.
  ASSERT_TRUE(m->prepareRender(frame, 0));
  EXPECT_TRUE(m->flags & Model::kSkinningDue);
}

TEST_F(ModelObjectTest, ReleasingAPushedModelPopsItFirst) {
  ModelResource& r = resource("crate", {"box"});
  Model* m = model(r, "crate_1");
  ASSERT_TRUE(m->push());
  LogCapture log;
  // Releasing without a pop is tolerated: the model logs the complaint, pops itself and goes on.
  EXPECT_TRUE(m->release());
  EXPECT_TRUE(log.has("Model Destructor: Object [crate_1] is registered: Unregister before release"));
  EXPECT_FALSE(m->pushed());
  // The resource no longer counts the instance. These checks still read the model, so release()
  // must not destroy the object itself.
  EXPECT_EQ(0, r.instanceCount());
  EXPECT_TRUE(m->elements.empty());
  EXPECT_TRUE(scene.visible.empty());
}

}  // namespace
