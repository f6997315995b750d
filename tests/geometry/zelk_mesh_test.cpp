// Meshes on the software device: lazy preparation under render caching,
// one draw for a stream's run of parts, a refused index buffer that makes
// the mesh bad, a failed stream that is dropped alone, ageing on the frame
// clock, and release by mode.
#include <gtest/gtest.h>

#include "geometry/mesh_anim_instance.h"
#include "geometry/mesh_instance.h"
#include "tests/geometry/mesh_fixture.h"

using ZelkMeshTest = MeshDeviceTest;

namespace {

// The count runs from the start of the device's call record or the last clearD3D9Calls, so a test
// that never clears it compares running totals, not the calls of its latest step.
int created(const char* method) { return int(platform::test::d3d9Calls(method).size()); }

}  // namespace

TEST_F(ZelkMeshTest, WithCachingOnAllocateWaitsForTheFirstDraw) {
  open();
  ASSERT_TRUE(renderCacheSettings().meshCaching);
  // Each part is written as stream, vertex count, first index and index count. The second list
  // holds one vertex count per stream, so this is a single triangle on stream 0.
  auto mesh = makeMesh({{0, 3, 0, 3}}, {3});
  EXPECT_TRUE(mesh->allocate("crate", "box"));
  // allocate has reported success although the device has nothing yet. Under caching its true
  // result is no sign that buffers exist; prepared() is.
  EXPECT_FALSE(mesh->prepared());
  EXPECT_EQ(0, created("CreateVertexBuffer"));
  EXPECT_EQ(0, created("CreateIndexBuffer"));

  EXPECT_TRUE(mesh->drawPart(0, "crate", "box"));
  EXPECT_TRUE(mesh->prepared());
  EXPECT_EQ(1, created("CreateVertexBuffer"));
  EXPECT_EQ(1, created("CreateIndexBuffer"));
  ASSERT_EQ(1u, draws().size());
  // The draw stamps lastUse with the frame clock, which stands at 100 in these tests. Ageing
  // measures from this stamp.
  EXPECT_DOUBLE_EQ(100.0, mesh->lastUse);
}

TEST_F(ZelkMeshTest, WithCachingOffAllocatePreparesAtOnce) {
  // The key has to be in place before open(), and the assert after it proves that the setting took
  // effect. Without that check the test could pass through the cached path unnoticed.
  setKey("render-cache", "enable_render_caching[CacheRenderTime_MESH]", "0");
  open();
  ASSERT_FALSE(renderCacheSettings().meshCaching);
  auto mesh = makeMesh({{0, 3, 0, 3}}, {3});
  EXPECT_TRUE(mesh->allocate("crate", "box"));
  EXPECT_TRUE(mesh->prepared());
  EXPECT_EQ(1, created("CreateVertexBuffer"));
  EXPECT_TRUE(mesh->drawPart(0, "crate", "box"));
  // The total is still one: the draw found the mesh prepared and used the buffer that allocate had
  // made.
  EXPECT_EQ(1, created("CreateVertexBuffer"));

  // The variants are made with it.
  auto skinned = makeMesh({{0, 3, 0, 3}}, {3}, /*layout=*/5);
  skinned->bones.resize(1);
  MeshAnimInstance* anim = skinned->createAnimInstance();
  FakeMember a("a"), b("b");
  skinned->registerInstance(a, 0);
  // a and b carry the same default key, and the second registration for that key is what turns
  // them into one instance group. The group is then allocated together with its mesh, as is the
  // anim instance.
  skinned->registerInstance(b, 0);
  ASSERT_EQ(1u, skinned->instanceGroups.size());
  EXPECT_TRUE(skinned->allocate("crate", "box"));
  EXPECT_TRUE(anim->allocated());
  EXPECT_TRUE(skinned->instanceGroups[0]->allocated());
  // Members and the anim instance are taken back before the mesh goes, because a full release logs
  // those it still finds registered.
  skinned->unregisterInstance(a, 0);
  skinned->unregisterInstance(b, 0);
  skinned->destroyAnimInstance(anim);
}

// Parts on streams 0, 0, 1, 0: a negative index draws the first run of
// consecutive parts of its stream in one call.
TEST_F(ZelkMeshTest, ANegativeIndexDrawsTheFirstRunOfItsStream) {
  // A negative index means stream -index - 1, so -1 is stream 0 and -3 is stream 2. For -1 the run
  // is parts 0 and 1: it starts at index 3, has (3 + 6) / 3 = 3 triangles, and takes the larger
  // vertex count, 6. Part 3 is also on stream 0 but stands behind the stream 1 part, so the run
  // ends before it; its indices start at 15, not at 12 where the run stops.
  struct Case {
    int32_t index;
    bool drawn;
    uint32_t vertices, first, triangles;
  } cases[] = {
      {-1, true, 6, 3, 3},   // parts 0 and 1: summed triangles, largest count
      {-2, true, 4, 12, 1},  // part 2 alone
      {-3, false, 0, 0, 0},  // no stream 2
      {2, true, 4, 12, 1},
      {3, true, 2, 15, 1},  // the stray part on stream 0 draws on its own
      {4, false, 0, 0, 0},
  };
  open();
  auto mesh = makeMesh({{0, 4, 3, 3}, {0, 6, 6, 6}, {1, 4, 12, 3}, {0, 2, 15, 3}}, {6, 4});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    // Clearing the record for each case lets the size check below speak of this one drawPart
    // alone.
    platform::test::clearD3D9Calls();
    EXPECT_EQ(c.drawn, mesh->drawPart(c.index, "m", "e"));
    const std::vector<platform::test::D3D9Draw> made = draws();
    ASSERT_EQ(c.drawn ? 1u : 0u, made.size());
    if (!c.drawn) continue;
    EXPECT_EQ("DrawIndexedPrimitive", made[0].method);
    EXPECT_EQ(platform::D3DPT_TRIANGLELIST, made[0].type);
    // Base vertex and minimum index stay 0 for single parts and runs alike, so a part's indices
    // count from the start of its stream, and the vertex count has to be given from there too.
    EXPECT_EQ(0, made[0].baseVertexIndex);
    EXPECT_EQ(0u, made[0].minVertexIndex);
    EXPECT_EQ(c.vertices, made[0].numVertices);
    EXPECT_EQ(c.first, made[0].start);
    EXPECT_EQ(c.triangles, made[0].primitiveCount);
  }
}

TEST_F(ZelkMeshTest, ARefusedIndexBufferMakesTheMeshBadForGood) {
  // The second case has null names: a null model prints as NULL and a null element as nothing,
  // which leaves the dot before the closing bracket.
  struct Case {
    const char* model;
    const char* element;
    const char* message;
  } cases[] = {
      {"tower", "roof", "Create BAD mesh [tower.roof]"},
      {nullptr, nullptr, "Create BAD mesh [NULL.]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Each case opens its own device, because the end of the loop body takes the previous one
    // down.
    open();
    auto mesh = makeMesh({{0, 3, 0, 3}}, {3});
    platform::test::d3d9Script().failures["CreateIndexBuffer"] = platform::test::D3D9Failure{};
    EXPECT_FALSE(mesh->drawPart(0, c.model, c.element));
    ASSERT_TRUE(log.has(c.message));
    for (const LogMessage& m : log.messages()) {
      // The loop checks the level of the matching line. It would pass silently if no line matched,
      // which is why the presence of the message is asserted first.
      if (m.text == c.message) {
        EXPECT_EQ(LOG_SYSERROR, m.level);
      }
    }
    EXPECT_TRUE(mesh->emptyOrBad());
    EXPECT_FALSE(mesh->prepared());
    EXPECT_FALSE(mesh->streams[0]->deviceBuffer.allocated());

    // With the scripted refusal gone the device would accept the buffers, so the failures that
    // follow come from the mesh's own bad flag. They come before any device work, as the zero
    // count of vertex buffers shows.
    platform::test::d3d9Script().failures.clear();
    platform::test::clearD3D9Calls();
    EXPECT_FALSE(mesh->drawPart(0, c.model, c.element));
    EXPECT_FALSE(mesh->drawPart(-1, c.model, c.element));
    EXPECT_FALSE(mesh->prepareDevice(c.model, c.element));
    EXPECT_TRUE(draws().empty());
    EXPECT_EQ(0, created("CreateVertexBuffer"));
    // The order matters: the mesh goes while its device still exists, an open scene is ended, and
    // then the device is dropped and the global pointer cleared, so the next open() starts from
    // nothing.
    mesh.reset();
    if (inScene) device()->EndScene();
    inScene = false;
    video.reset();
    g_video = nullptr;
  }
}

TEST_F(ZelkMeshTest, AStreamThatFailsToUploadIsDroppedAlone) {
  open();
  auto mesh = makeMesh({{0, 3, 0, 3}, {1, 3, 3, 3}}, {3, 3});
  platform::test::D3D9Failure fail;
  // Three refusals use up the attempts for stream 0, so the creation for stream 1 within the same
  // preparation meets a willing device and succeeds.
  fail.times = 3;  // every pool of the first stream
  platform::test::d3d9Script().failures["CreateVertexBuffer"] = fail;
  EXPECT_FALSE(mesh->drawPart(0, "cart", "wheel"));
  EXPECT_TRUE(log.has("Can't allocate mesh stream [cart:0] : Removed"));
  // Losing one stream leaves the mesh prepared and usable, unlike a refused index buffer, which
  // the parts share. The lost stream's slot becomes null but keeps its place, so stream 1 keeps
  // its number.
  EXPECT_TRUE(mesh->prepared());
  EXPECT_EQ(nullptr, mesh->streams[0]);
  EXPECT_TRUE(mesh->drawPart(1, "cart", "wheel"));
  // Index -1 asks for stream 0, whose slot is now null, so it is refused; the single recorded draw
  // is the one for part 1.
  EXPECT_FALSE(mesh->drawPart(-1, "cart", "wheel"));
  EXPECT_EQ(1u, draws().size());
}

TEST_F(ZelkMeshTest, IdleDeviceDataAgesOutAndTheNextDrawRebuildsIt) {
  open();
  auto mesh = makeMesh({{0, 3, 0, 3}}, {3});
  ASSERT_TRUE(mesh->drawPart(0, "m", "e"));
  // A Direct3D 9 device holds a reference to whatever is bound to it. Without unbinding, the
  // buffers would outlive their release and the resource count below would be wrong.
  unbind();
  const int live = platform::test::liveD3D9ResourceCount();

  // The mesh was drawn at 100, so its age here is 30, and an age equal to the limit is kept. At
  // 130.5 the age is 30.5 and the data goes.
  clock.real1.total = 130.0;  // exactly the cache time: kept
  mesh->releaseUnusedDeviceData();
  EXPECT_TRUE(mesh->prepared());
  clock.real1.total = 130.5;
  mesh->releaseUnusedDeviceData();
  EXPECT_FALSE(mesh->prepared());
  EXPECT_FALSE(mesh->streams[0]->deviceBuffer.allocated());
  EXPECT_FALSE(mesh->indexBuffer.allocated());
  // The two resources that went are the vertex buffer and the index buffer. The vertices in memory
  // remain, which is what makes a rebuild by the next draw possible.
  EXPECT_EQ(live - 2, platform::test::liveD3D9ResourceCount());
  EXPECT_EQ(3, mesh->streams[0]->vertexCount());

  platform::test::clearD3D9Calls();
  EXPECT_TRUE(mesh->drawPart(0, "m", "e"));
  EXPECT_TRUE(mesh->prepared());
  EXPECT_EQ(1, created("CreateVertexBuffer"));
  EXPECT_FALSE(log.contains("already allocated"));
}

TEST_F(ZelkMeshTest, AgeingStartsTheClockOfDataNeverDrawnAndRespectsTheSettings) {
  setKey("render-cache", "render_cache_time[CacheRenderTime_MESH]", "5");
  open();
  auto mesh = makeMesh({{0, 3, 0, 3}}, {3});
  ASSERT_TRUE(mesh->prepareDevice("m", "e"));
  // The mesh is prepared but was never drawn, so it has no time of last use. The first ageing pass
  // gives it the current time, 100, instead of treating it as 100 seconds old and dropping it
  // before its first draw. At 105.5 its age is 5.5, beyond the limit of 5 set above.
  ASSERT_LE(mesh->lastUse, 0.0);
  mesh->releaseUnusedDeviceData();
  EXPECT_DOUBLE_EQ(100.0, mesh->lastUse);
  EXPECT_TRUE(mesh->prepared());
  clock.real1.total = 105.5;
  mesh->releaseUnusedDeviceData();
  EXPECT_FALSE(mesh->prepared());

  // Without caching nothing ages.
  renderCacheSettings().meshCaching = false;
  // This draw stamps 105.5, so at 1000 the data is far older than 5 seconds; it stays because the
  // caching switch is consulted as well as the age.
  ASSERT_TRUE(mesh->drawPart(0, "m", "e"));
  clock.real1.total = 1000.0;
  mesh->releaseUnusedDeviceData();
  EXPECT_TRUE(mesh->prepared());
}

TEST_F(ZelkMeshTest, EmptyMeshesNeitherPrepareNorDraw) {
  open();
  ZelkMesh noStreams;
  EXPECT_FALSE(noStreams.prepareDevice("m", "e"));
  auto bad = makeMesh({{0, 3, 0, 3}}, {3});
  // The flag is set by hand on a mesh with good data, which shows that the flag alone stops the
  // draw before a buffer is made.
  bad->flags |= ZelkMesh::kEmptyOrBad;
  EXPECT_FALSE(bad->drawPart(0, "m", "e"));
  EXPECT_EQ(0, created("CreateVertexBuffer"));
}

TEST_F(ZelkMeshTest, ReleaseByMode) {
  open();
  auto mesh = makeMesh({{0, 3, 0, 3}}, {3});
  mesh->bones.resize(1);
  ASSERT_TRUE(mesh->drawPart(0, "m", "e"));

  // Mode 1 leaves the device data alone, mode 2 drops it but keeps the loaded data, and mode 3
  // drops both along with parts, bones and anim instances.
  mesh->release(1);
  EXPECT_TRUE(mesh->prepared());
  mesh->release(2);
  EXPECT_FALSE(mesh->prepared());
  EXPECT_TRUE(mesh->dataLoaded());
  EXPECT_EQ(1, mesh->partCount());

  // Drawing again gives the mesh device data once more, so that mode 3 has buffers as well as
  // memory to let go.
  ASSERT_TRUE(mesh->drawPart(0, "m", "e"));
  ASSERT_NE(nullptr, mesh->createAnimInstance());
  log.clear();
  mesh->release(3);
  EXPECT_TRUE(log.has("ZelkMesh:release() -> first release mesh anim_instances"));
  EXPECT_FALSE(log.has("Vertex stream in mesh anim_instance is allocated, deallocate first"));
  EXPECT_FALSE(mesh->prepared());
  EXPECT_FALSE(mesh->dataLoaded());
  EXPECT_EQ(0, mesh->partCount());
  EXPECT_EQ(0, mesh->streamCount());
  EXPECT_TRUE(mesh->indices.empty());
  EXPECT_TRUE(mesh->bones.empty());
  EXPECT_TRUE(mesh->animInstances.empty());
  EXPECT_FALSE(mesh->indexBuffer.allocated());
}

TEST_F(ZelkMeshTest, ReleaseReportsGroupsAndRequestsLeftBehind) {
  open();
  auto mesh = makeMesh({{0, 3, 0, 3}}, {3});
  // c has a key of its own and finds no partner, so it stays a pending request while a and b form
  // the one group. The release below thus meets both kinds of leftover and reports each with its
  // own line.
  FakeMember a("a"), b("b"), c("c", MeshInstanceKey{1, 1, "other"});
  mesh->registerInstance(a, 0);
  mesh->registerInstance(b, 0);
  mesh->registerInstance(c, 0);
  ASSERT_EQ(1u, mesh->instanceGroups.size());
  // Drawing the group gives it device buffers of its own, which the resource count at the end
  // watches.
  ASSERT_TRUE(mesh->instanceGroups[0]->drawPart(0));
  unbind();
  log.clear();
  const int before = platform::test::liveD3D9ResourceCount();
  mesh->release(3);
  EXPECT_TRUE(log.has("Not all mesh instance requests deleted"));
  EXPECT_TRUE(log.has("ZelkMesh:release() -> first release mesh instances"));
  EXPECT_FALSE(log.contains("before destructor"));
  EXPECT_TRUE(mesh->instanceGroups.empty());
  EXPECT_TRUE(mesh->pendingInstances.empty());
  // The group's stream and indices went with it.
  EXPECT_EQ(before - 2, platform::test::liveD3D9ResourceCount());
}

TEST_F(ZelkMeshTest, DeallocateReportsAnimInstancesThatWereNeverAllocated) {
  open();
  auto mesh = makeMesh({{0, 3, 0, 3}}, {3});
  mesh->bones.resize(1);
  ASSERT_NE(nullptr, mesh->createAnimInstance());
  // The result is true although the anim instance could not be deallocated. The failure shows only
  // in the log, whose full text is compared, so one extra line would fail the test.
  EXPECT_TRUE(mesh->deallocate(0));
  EXPECT_EQ((std::vector<std::string>{"Can't deallocate mesh anim_instance: allocate first",
                                      "Fail to deallocate mesh anim_instance"}),
            log.texts());
}

TEST_F(ZelkMeshTest, ValidTexturesWithoutNamedSources) {
  // No device is opened here, so the check has to manage with the mesh data alone.
  auto mesh = makeMesh({{0, 3, 0, 3}, {0, 3, 0, 3}}, {3});
  EXPECT_TRUE(mesh->validateTextures());
}
