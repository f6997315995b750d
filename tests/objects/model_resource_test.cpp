// Model resources: the detail ranges read from "levelofdetails", the
// render context made by the first push and deleted by the last pop, and
// the refusals of push and pop.
#include <gtest/gtest.h>

#include <cmath>

#include "objects/model_context.h"
#include "render/render_core.h"
#include "render/render_lists.h"
#include "tests/objects/model_fixture.h"
#include "tests/script/variable_fixture.h"

namespace {

class ModelResourceTest : public ModelTest {
 protected:
  ~ModelResourceTest() override {
    script_test::overrideDefaultsBlock(VAR_GLOBALS, nullptr);
    script_test::overrideDefaultsBlock(VAR_LOCALES, nullptr);
    g_scriptVariables = savedVariables;
  }
  // Globals of this source form (empty: none), the built-in ones replaced.
  void globals(const std::string& source) {
    vars = std::make_unique<ScriptVariables>();
    const std::string g = blockOf(source.c_str()), l = blockOf("");
    script_test::overrideDefaultsBlock(VAR_GLOBALS, &g);
    script_test::overrideDefaultsBlock(VAR_LOCALES, &l);
    ASSERT_TRUE(vars->loadDefaults());
    g_scriptVariables = vars.get();
  }

  std::unique_ptr<ScriptVariables> vars;
  ScriptVariables* savedVariables = g_scriptVariables;
};

TEST_F(ModelResourceTest, RangesFromTheGlobals) {
  struct Case {
    const char* name;
    std::string source;
    float ranges[6];
    bool apply;
  } cases[] = {
      {"no table", "other.value = 1\n", {-1, -1, -1, -1, -1, -1}, false},
      {"no child names the model",
       "levelofdetails.people.range.lod1.villager = 5\n",
       {-1, -1, -1, -1, -1, -1},
       false},
      {"lod1 squared, hide absent",
       "levelofdetails.props.range.lod1.crate = 12\n"
       "levelofdetails.props.range.lod2.crate = 20\n",
       {144, 400, -1, -1, -1, -1},
       true},
      {"zero stays zero; texture_lod 0 applies",
       "levelofdetails.props.range.lod1.crate = 0\n"
       "levelofdetails.props.range.texture_lod.crate = 0\n",
       {0, -1, -1, -1, -1, 0},
       true},
      {"fill_light and no_light alone do not apply",
       "levelofdetails.props.range.lod1.crate = 0\n"
       "levelofdetails.props.range.fill_light.crate = 30\n"
       "levelofdetails.props.range.no_light.crate = 40\n",
       {0, -1, -1, 900, 1600, -1},
       false},
      {"the first child that has the model wins",
       "levelofdetails.a.range.lod1.other = 1\n"
       "levelofdetails.b.range.lod1.crate = 3\n"
       "levelofdetails.c.range.lod1.crate = 4\n",
       {9, -1, -1, -1, -1, -1},
       true},
      {"a ranged text gives a value between its ends",
       "levelofdetails.props.range.hide.crate = 1\n"
       "levelofdetails.props.range.lod1.crate = \"5;5\"\n",
       {25, -1, 1, -1, -1, -1},
       true},
  };
  ModelResource& r = resource("crate", {"box"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    globals(c.source);
    r.rangesApply = !c.apply;
    r.loadLodRanges();
    for (int j = 0; j < ModelResource::kLodRangeCount; ++j) {
      EXPECT_FLOAT_EQ(c.ranges[j], r.ranges[j]) << j;
    }
    EXPECT_EQ(c.apply, r.rangesApply);
  }
}

TEST_F(ModelResourceTest, FixedFunctionDevicesReadTheirOwnKeys) {
  globals(
      "levelofdetails.props.range.lod1.crate = 10\n"
      "levelofdetails.props.range.ffp_lod1.crate = 2\n");
  ModelResource& r = resource("crate", {"box"});
  setDetails(0);
  r.loadLodRanges();
  EXPECT_FLOAT_EQ(4.0f, r.ranges[ModelResource::kLod1]);
  setDetails(2);
  r.loadLodRanges();
  EXPECT_FLOAT_EQ(100.0f, r.ranges[ModelResource::kLod1]);
}

TEST_F(ModelResourceTest, TheLastPopDeletesTheContextAndTheNextPushRereads) {
  RenderLists lists;
  RenderLists* savedLists = g_renderLists;
  g_renderLists = &lists;
  globals("levelofdetails.props.range.lod1.crate = 12\n");
  ModelResource& r = resource("crate", {"box"});
  Model* a = model(r, "crate_1");
  Model* b = model(r, "crate_2");

  ASSERT_TRUE(a->push());
  ModelContext* context = static_cast<ModelContext*>(r.link.context());
  ASSERT_NE(nullptr, context);
  EXPECT_EQ(ObjectContextKind_MODEL, context->contextKind());
  EXPECT_STREQ("crate", r.link.name());
  EXPECT_TRUE(r.link.linked());
  EXPECT_FLOAT_EQ(144.0f, r.ranges[ModelResource::kLod1]);
  ASSERT_TRUE(b->push());
  EXPECT_EQ(context, r.link.context());
  EXPECT_EQ(2, context->instances.count());
  {
    LogCapture log;
    EXPECT_FALSE(context->checkReleased());
    EXPECT_EQ((std::vector<std::string>{"Not all model references release for model [crate]",
                                        " 0) crate_1", " 1) crate_2"}),
              log.texts());
  }

  // A change of the globals waits until every instance has been popped.
  globals("levelofdetails.props.range.lod1.crate = 5\n");
  ASSERT_TRUE(a->pop(true));
  EXPECT_EQ(context, r.link.context());
  EXPECT_EQ(b, context->instances[0]);
  ASSERT_TRUE(b->pop(true));
  EXPECT_EQ(nullptr, r.link.context());
  EXPECT_FALSE(r.link.linked());
  EXPECT_FLOAT_EQ(144.0f, r.ranges[ModelResource::kLod1]);
  ASSERT_TRUE(b->push());
  EXPECT_NE(nullptr, r.link.context());
  EXPECT_FLOAT_EQ(25.0f, r.ranges[ModelResource::kLod1]);
  ASSERT_TRUE(b->pop(true));
  g_renderLists = savedLists;
}

TEST_F(ModelResourceTest, RefusedPushesAndPops) {
  RenderLists lists;
  RenderLists* savedLists = g_renderLists;
  g_renderLists = &lists;
  ModelResource& r = resource("crate", {"box"});
  Model* m = model(r, "crate_1");
  LogCapture log;

  lists.lock();
  EXPECT_FALSE(r.pushModel(*m));
  EXPECT_TRUE(log.has("Can't push model [crate_1] (crate): render context locked"));
  lists.unlock();

  ASSERT_TRUE(r.pushModel(*m));
  EXPECT_FALSE(r.pushModel(*m));
  EXPECT_TRUE(log.has("Can't push model [crate_1] twice"));
  EXPECT_EQ(1, static_cast<ModelContext*>(r.link.context())->instances.count());
  EXPECT_EQ(1, r.instanceCount());

  lists.lock();
  EXPECT_FALSE(r.popModel(*m));
  EXPECT_TRUE(log.has("Can't pop model [crate_1] (crate): render context locked"));
  lists.unlock();
  ASSERT_TRUE(r.popModel(*m));
  EXPECT_FALSE(r.popModel(*m));
  EXPECT_TRUE(log.has("Can't pop model [crate_1]: push first"));

  // A model marked pushed that the resource does not list.
  m->flags |= Model::kPushed;
  EXPECT_FALSE(r.popModel(*m));
  EXPECT_TRUE(log.has("Can't delete object [crate_1] from model references list [crate]"));
  EXPECT_TRUE(log.has("Can't pop model instance from object resources repository"));
  m->flags &= ~Model::kPushed;

  // A resource whose file was not found refuses; a placeholder does not.
  r.holder.flags |= ResourceHolderBase::kBusy;
  EXPECT_FALSE(r.pushModel(*m));
  EXPECT_TRUE(log.has("Can't push model: resourse [crate] is invalid"));
  EXPECT_TRUE(log.has("Can't push model instance to object resource repository"));
  r.holder.flags |= ModelResource::kPlaceholder;
  EXPECT_TRUE(r.pushModel(*m));
  EXPECT_TRUE(r.popModel(*m));
  r.holder.flags &= ~(ResourceHolderBase::kBusy | ModelResource::kPlaceholder);
  g_renderLists = savedLists;
}

// The globals come from content: cells of any type and text are read
// without fault, and the flag follows the ranges read.
TEST_F(ModelResourceTest, OddCellsAreReadWithoutFault) {
  const char* const values[] = {"12",         "-3",      "0",          "\"abc\"", "\"1;\"",
                                "\";\"",     "\"#2;4\"", "true",       "\"\"",    "empty",
                                "[]",         "1000000", "L\"7\"",     "\"3;-3\""};
  const char* const levels[] = {"lod1", "lod2", "hide", "fill_light", "no_light", "texture_lod"};
  uint32_t seed = 20261217u;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  ModelResource& r = resource("crate", {"box"});
  for (int round = 0; round < 60; ++round) {
    std::string source = "levelofdetails.first.range.lod1.other = 1\n";
    const char* child = next(2) ? "props" : "more";
    for (const char* level : levels) {
      if (next(3) == 0) continue;
      source += std::string("levelofdetails.") + child + ".range." + level + ".crate = " +
                values[next(sizeof(values) / sizeof(values[0]))] + "\n";
    }
    SCOPED_TRACE(source);
    globals(source);
    r.loadLodRanges();
    for (float range : r.ranges) EXPECT_FALSE(std::isnan(range));
    const bool apply = r.ranges[0] > 0.0f || r.ranges[1] > 0.0f || r.ranges[2] > 0.0f ||
                       r.ranges[5] >= 0.0f;
    EXPECT_EQ(apply, r.rangesApply);
  }
}

TEST_F(ModelResourceTest, AResourceWithoutItsFileCreatesNoModels) {
  ModelResource missing("nowhere");
  LogCapture log;
  EXPECT_EQ(nullptr, missing.data());
  EXPECT_TRUE(log.contains("nowhere"));
  EXPECT_EQ(nullptr, missing.createModel(&scene, "nowhere_1", false));
  EXPECT_TRUE(log.has("Resource for model [nowhere] is invalid"));
}

}  // namespace

namespace {

TEST_F(ModelResourceTest, RequestFindsOrEntersTheResource) {
  RenderCore core;
  RenderCore* savedCore = g_renderCore;
  g_renderCore = &core;
  LogCapture log;
  // No file database: the header is not found and the resource is invalid.
  ModelResource* crate = requestModelResource("Crate");
  ASSERT_NE(nullptr, crate);
  EXPECT_STREQ("crate", crate->name());
  EXPECT_TRUE(crate->holder.isBusy());
  EXPECT_EQ(crate, requestModelResource("crate"));
  EXPECT_EQ(1, core.modelData().count());
  EXPECT_EQ(nullptr, crate->createModel(&scene, "crate_1", false));
  EXPECT_TRUE(log.has("Resource for model [crate] is invalid"));

  // An entry of the manager that is not a model resource is not taken.
  ASSERT_TRUE(core.modelData().insert(new ModelDataManager::Item(kModelResourceKind, "plain")));
  EXPECT_EQ(nullptr, requestModelResource("plain"));
  EXPECT_TRUE(log.has("Model data [plain] is not a model resource"));
  core.modelData().destroyItems();
  g_renderCore = savedCore;
}

}  // namespace
