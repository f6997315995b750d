// Model data on the software device: allocation, size, light registration
// in the render core's light data, release and the resource manager's use
// of the model files.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/memory_stream.h"
#include "geometry/light_resource.h"
#include "geometry/model_files.h"
#include "geometry/zelk_light.h"
#include "geometry/zelk_model.h"
#include "render/render_core.h"
#include "render/render_resources.h"
#include "tests/geometry/mesh_fixture.h"
#include "tests/support/test_streams.h"

namespace {

// Builds models in memory from the fixture's meshes, so that the tests need no model files.
class ZelkModelTest : public MeshDeviceTest {
 protected:
  // An element whose LOD 0 is a one-part mesh centred at `centre` with the
  // half sizes given; LODs 1 and 2 stay empty.
  static std::unique_ptr<ModelElementData> element(const char* name, const Vector3& centre,
                                                   const Vector3& half) {
    auto e = std::make_unique<ModelElementData>();
    e->name = name;
    std::unique_ptr<ZelkMesh> mesh = makeMesh({{0, 4, 0, 6}}, {4});
    ZelkMesh& lod0 = e->meshes[0];
    // The element holds its three meshes by value, so the mesh from makeMesh cannot be handed over
    // whole. Its streams and parts are moved and the rest copied, after which the temporary mesh
    // is an empty shell.
    lod0.streams = std::move(mesh->streams);
    lod0.indices = mesh->indices;
    lod0.parts = std::move(mesh->parts);
    lod0.flags = mesh->flags;
    // The box has no centre of its own here; its place comes from the translation of the mesh
    // transform.
    lod0.transform.t = centre;
    lod0.box.halfSize = half;
    // The LODs left without parts are marked empty, and this flag is what makes allocation and the
    // size computation pass over them.
    for (ZelkMesh& empty : e->meshes) {
      if (empty.parts.empty()) empty.flags |= ZelkMesh::kEmptyOrBad;
    }
    return e;
  }

  static void addLight(ZelkModelDefault& model, const char* name) {
    model.lights.emplace_back(createZelkLight(0));
    model.lights.back()->name = name;
  }

  LightResource* lightHolder(const char* name) { return findLightResource(core.lightData(), name); }
};

TEST_F(ZelkModelTest, EmptyModelHasTheNegativeSizeAndAllocates) {
  ZelkModelDefault model;
  const Vector3 size = model.computeSize();
  // With no box to cover, each axis comes out as -20000. A negative size therefore marks an empty
  // model, and callers must not use it as an extent.
  EXPECT_EQ(Vector3(-20000.0f, -20000.0f, -20000.0f), size);
  EXPECT_TRUE(model.allocate("crate"));
  EXPECT_TRUE(model.allocated);
  // This log hides the fixture's and starts after the first allocate, so the message found in it
  // belongs to the second one.
  LogCapture log;
  EXPECT_FALSE(model.allocate("crate"));
  EXPECT_TRUE(log.has(" model data already allocated. Deallocate first"));
  EXPECT_TRUE(model.deallocate(0));
  EXPECT_FALSE(model.allocated);
  EXPECT_TRUE(model.release());
}

TEST_F(ZelkModelTest, SizeCoversTheNonEmptyMeshBoxes) {
  // The first box spans -1 to 1, 0 to 2 and -2 to 2; the second 2 to 4, 1.5 to 2.5 and -0.5 to
  // 0.5. The size is that of the box around both.
  ZelkModelDefault model;
  model.elements.push_back(element("box", Vector3(0.0f, 1.0f, 0.0f), Vector3(1.0f, 1.0f, 2.0f)));
  model.elements.push_back(element("lid", Vector3(3.0f, 2.0f, 0.0f), Vector3(1.0f, 0.5f, 0.5f)));
  // An empty mesh far away does not count.
  model.elements[1]->meshes[2].transform.t = Vector3(100.0f, 100.0f, 100.0f);
  // element() flagged this LOD as empty. Were it counted, x would run from -1 to 105 and give 106
  // instead of 5.
  model.elements[1]->meshes[2].box.halfSize = Vector3(5.0f, 5.0f, 5.0f);
  const Vector3 size = model.computeSize();
  EXPECT_FLOAT_EQ(5.0f, size.x);  // -1 .. 4
  EXPECT_FLOAT_EQ(2.5f, size.y);  // 0 .. 2.5
  EXPECT_FLOAT_EQ(4.0f, size.z);  // -2 .. 2
  model.release();
}

TEST_F(ZelkModelTest, AllocationSkipsEmptyMeshesAndReleaseLogsOnce) {
  open();
  ZelkModelDefault model;
  model.elements.push_back(element("box", Vector3(), Vector3(1.0f, 1.0f, 1.0f)));
  ASSERT_TRUE(model.allocate("crate"));
  // The pointer leads into the element, so it is good only until release() empties the model's
  // elements, and it is not used after that.
  ZelkMesh* meshes = model.elements[0]->meshes;
  EXPECT_FALSE(meshes[1].prepared());
  EXPECT_FALSE(meshes[2].prepared());
  // Data stays in memory: the data release leaves every mesh as it is.
  model.releaseData();
  EXPECT_TRUE(meshes[0].dataLoaded());
  EXPECT_EQ(6u, meshes[0].indices.size());

  log.clear();
  // Releasing an allocated model returns false and logs one line, yet still frees everything. The
  // false result reports a missed deallocate; it does not mean that the model is still there.
  EXPECT_FALSE(model.release());
  EXPECT_EQ(1, log.count(" ZelkModel is allocated at this time. Can't release. Deallocate first."));
  EXPECT_FALSE(model.allocated);
  EXPECT_TRUE(model.elements.empty());
  EXPECT_TRUE(model.lights.empty());
  EXPECT_TRUE(model.actionItems.empty());
}

TEST_F(ZelkModelTest, DestroyedUnreleasedModelSaysWhatRemains) {
  {
    // The inner scope runs the destructor while the log is still listening. The log is cleared
    // after the model is built, so the messages come from its end.
    ZelkModelDefault model;
    model.elements.push_back(element("box", Vector3(), Vector3()));
    addLight(model, "lamp");
    log.clear();
  }
  EXPECT_TRUE(log.has(" ZelkModel not all elements released"));
  EXPECT_TRUE(log.has(" ZelkModel not all lights released"));

  int context = 0;
  log.clear();
  {
    ZelkModelDefault model;
    // Any non-null pointer will do as a context. release() reports it but does not clear it, which
    // is why the destructor complains about it a second time.
    model.gameContext = &context;
    EXPECT_FALSE(model.release());
    EXPECT_TRUE(log.has(" ZelkModel:release() -> first deattach from render context"));
  }
  EXPECT_TRUE(log.has(" ZelkModel  game context not released"));
}

TEST_F(ZelkModelTest, LightsRegisterUnderTheModelName) {
  ZelkModelDefault first;
  // Registered as "Lamp" and found as "crate.lamp": the full name is the model's name, a dot and
  // the light's name, with case evened out.
  addLight(first, "Lamp");
  addLight(first, "glow");
  EXPECT_TRUE(first.registerLights("crate"));
  LightResource* lamp = lightHolder("crate.lamp");
  ASSERT_NE(nullptr, lamp);
  ASSERT_NE(nullptr, lightHolder("crate.glow"));
  EXPECT_TRUE(lamp->holder.headerLoaded());
  EXPECT_STREQ("ZelkLight", lamp->holder.title());
  auto* data = dynamic_cast<ModelLightData*>(lamp->holder.resource);
  ASSERT_NE(nullptr, data);
  // The addresses are compared because the holder refers to the model's own light, not to a copy.
  // A model must therefore release its lights before it goes, or the holder would point at freed
  // memory.
  EXPECT_EQ(first.lights[0].get(), &data->light());

  // A second model of that name shares the holder and leaves it alone.
  ZelkModelDefault second;
  addLight(second, "lamp");
  EXPECT_TRUE(second.registerLights("crate"));
  // Two holders, lamp and glow: the second model's lamp found its name taken and added none.
  // registerLights still returned true, so its result does not tell whose light is in the holder.
  EXPECT_EQ(2, core.lightData().count());
  EXPECT_EQ(first.lights[0].get(), &static_cast<ModelLightData*>(lamp->holder.resource)->light());

  // Released, the first model's lights leave their holders; an allocated
  // holder takes the next model's light allocated at once.
  lamp->holder.flags |= ResourceHolderBase::kAllocated;
  first.release();
  EXPECT_FALSE(lamp->holder.headerLoaded());
  EXPECT_EQ(nullptr, lamp->holder.resource);
  EXPECT_TRUE(second.registerLights("crate"));
  EXPECT_EQ(second.lights[0].get(), &static_cast<ModelLightData*>(lamp->holder.resource)->light());
  EXPECT_TRUE(lamp->holder.isAllocated());
  EXPECT_NE(0u, second.lights[0]->flags & ZelkLight::kAllocated);
  // The model lets go of its lights first, then the holders are destroyed.
  second.release();
  core.lightData().destroyItems();
}

TEST_F(ZelkModelTest, ModelDataManagerReadsTheModelFiles) {
  installModelHeaderReader();
  ZelkModelDefault source;
  source.elements.push_back(element("box", Vector3(), Vector3(1.0f, 1.0f, 1.0f)));
  addLight(source, "lamp");
  MemoryStream header;
  ASSERT_GE(writeModelHeader(source, header), 0);
  MemoryStream data;
  ASSERT_GE(source.write(data, false), 0);
  source.release();
  // Both streams stand at their end after writing and must be rewound before they can be read.
  header.seekTo(0);
  data.seekTo(0);

  auto* item = new ModelDataManager::Item(kModelResourceKind, "crate");
  ASSERT_TRUE(core.modelData().insert(item));
  ASSERT_TRUE(item->holder.loadHeader(&header));
  auto* model = dynamic_cast<ZelkModelDefault*>(item->holder.resource);
  ASSERT_NE(nullptr, model);
  // Loading the header already registers the lights, before any mesh data has been read.
  EXPECT_NE(nullptr, lightHolder("crate.lamp"));
  EXPECT_EQ(data.size(), model->readData(data, "crate"));
  EXPECT_TRUE(model->elements[0]->meshes[0].dataLoaded());
  core.modelData().destroyItems();
  // Destroying the models empties the light's holder but leaves the holder itself in the light
  // data, so the lookup still finds it.
  EXPECT_FALSE(lightHolder("crate.lamp")->holder.headerLoaded());
  ZelkModelData::headerReader() = nullptr;
}

TEST_F(ZelkModelTest, AnimInstanceOnlyForBonedMeshes) {
  ZelkModelDefault model;
  model.elements.push_back(element("box", Vector3(), Vector3()));
  // Null for three reasons: the mesh has no bones, there is no element 1, and LOD 3 is past the
  // last one, 2.
  EXPECT_EQ(nullptr, model.createAnimInstance(0, 0));
  EXPECT_EQ(nullptr, model.createAnimInstance(1, 0));
  EXPECT_EQ(nullptr, model.createAnimInstance(0, 3));
  model.release();
}

}  // namespace
