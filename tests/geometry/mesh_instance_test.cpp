// Instancing groups: when models wait and when they form a group, the full
// bit judged by the largest stream, the combined indices with their winding
// by the sign of each member's determinant, the combined vertices in world
// space, and one draw for all members.
#include <gtest/gtest.h>

#include <cstring>

#include "geometry/mesh_instance.h"
#include "tests/geometry/mesh_fixture.h"

using MeshInstanceTest = MeshDeviceTest;

namespace {

// Two triangles over four vertices (indices 0 1 2, 2 1 3) as part 0, and
// a second part of one triangle (3 2 0) after them, both on stream 0.
std::unique_ptr<ZelkMesh> quadMesh() {
  auto mesh = MeshDeviceTest::makeMesh({{0, 4, 0, 6}, {0, 4, 6, 3}}, {4});
  mesh->indices = {0, 1, 2, 2, 1, 3, 3, 2, 0};
  return mesh;
}

Matrix34 moved(float x) {
  Matrix34 m(1.0f);
  m.t = Vector3(x, 0.0f, 0.0f);
  return m;
}

}  // namespace

TEST_F(MeshInstanceTest, MinimumGroupSizeDecidesWhenModelsWait) {
  struct Case {
    int minimum;
    size_t groupsAfterFirst, pendingAfterFirst;
    size_t groupsAfterSecond, membersOfFirstGroup;
  } cases[] = {
      {2, 0, 1, 1, 2},
      {1, 1, 0, 1, 2},
      {0, 1, 0, 1, 2},
      {-1, 0, 0, 0, 0},
      {3, 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minimum);
    modelRenderSettings().minInstancesPerGroup = c.minimum;
    auto mesh = quadMesh();
    FakeMember a("a"), b("b");
    mesh->registerInstance(a, 0);
    EXPECT_EQ(c.groupsAfterFirst, mesh->instanceGroups.size());
    EXPECT_EQ(c.pendingAfterFirst, mesh->pendingInstances.size());
    mesh->registerInstance(b, 0);
    ASSERT_EQ(c.groupsAfterSecond, mesh->instanceGroups.size());
    if (c.groupsAfterSecond == 0) {
      EXPECT_EQ(0u, a.elementFlags[0] & kElementFlagInstanced);
      mesh->unregisterInstance(a, 0);
      mesh->unregisterInstance(b, 0);
      EXPECT_TRUE(mesh->pendingInstances.empty());
      continue;
    }
    const MeshInstance& group = *mesh->instanceGroups[0];
    EXPECT_EQ(int32_t(c.membersOfFirstGroup), group.memberCount());
    EXPECT_TRUE(mesh->pendingInstances.empty());
    EXPECT_EQ(kElementFlagInstanced, a.elementFlags[0]);
    EXPECT_EQ(kElementFlagInstanced, b.elementFlags[0]);

    mesh->unregisterInstance(a, 0);
    EXPECT_EQ(0u, a.elementFlags[0]);
    mesh->unregisterInstance(b, 0);
    EXPECT_TRUE(mesh->instanceGroups.empty());
  }
}

TEST_F(MeshInstanceTest, OnlyModelsOfOneKeyShareAGroup) {
  auto mesh = quadMesh();
  FakeMember a("a"), other("other", MeshInstanceKey{7, 1, "head"}), lit("lit", MeshInstanceKey{7, 2, "body"}),
      b("b");
  for (FakeMember* m : {&a, &other, &lit, &b}) mesh->registerInstance(*m, 0);
  ASSERT_EQ(1u, mesh->instanceGroups.size());
  EXPECT_TRUE(mesh->instanceGroups[0]->hasMember(&a));
  EXPECT_TRUE(mesh->instanceGroups[0]->hasMember(&b));
  EXPECT_EQ(2u, mesh->pendingInstances.size());
  mesh->unregisterInstance(other, 0);
  mesh->unregisterInstance(lit, 0);
  EXPECT_TRUE(mesh->pendingInstances.empty());
  mesh->unregisterInstance(a, 0);
  mesh->unregisterInstance(b, 0);
}

// 30000-vertex parts: 30000 × 3 > 65534, so two members fill a group and a
// third model waits again.
TEST_F(MeshInstanceTest, AGroupIsFullWhenOneMoreWouldPassTheIndexRange) {
  struct Case {
    const char* name;
    int32_t streamVertices;
    uint32_t partVertices;
    int minimum;
    size_t groups, members, pending;
  } cases[] = {
      {"30000-vertex parts", 30000, 30000, 2, 1, 2, 1},
      // Judged by the stream, not the part: one member already fills a
      // group, so the second waits and the third forms a group of its own.
      {"a small part of a large stream", 40000, 10, 2, 2, 1, 1},
      // A group being formed takes no more than fit; the rest wait.
      {"three waiting for a group of two", 30000, 30000, 3, 1, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    modelRenderSettings().minInstancesPerGroup = c.minimum;
    auto mesh = makeMesh({{0, c.partVertices, 0, 3}}, {c.streamVertices});
    FakeMember a("a"), b("b"), third("third");
    for (FakeMember* m : {&a, &b, &third}) mesh->registerInstance(*m, 0);
    ASSERT_EQ(c.groups, mesh->instanceGroups.size());
    MeshInstance* group = mesh->instanceGroups[0].get();
    EXPECT_TRUE(group->full());
    EXPECT_EQ(int32_t(c.members), group->memberCount());
    EXPECT_EQ(c.pending, mesh->pendingInstances.size());
    EXPECT_FALSE(group->addModel(third, 0));
    for (const auto& g : mesh->instanceGroups) {
      EXPECT_LE(int64_t(g->memberCount()) * c.streamVertices, 65535);
    }

    // Leaving clears the bit again.
    if (group->memberCount() > 1) {
      mesh->unregisterInstance(*group->members[0], 0);
      EXPECT_FALSE(group->full());
    }
    mesh.reset();
  }
}

TEST_F(MeshInstanceTest, CombinedIndicesReverseTheWindingOfOrdinaryMembers) {
  open();
  auto mesh = quadMesh();
  FakeMember plain("plain"), mirrored("mirrored");
  plain.world = moved(10.0f);
  mirrored.world = moved(20.0f);
  mirrored.world.axes.row[0].x = -1.0f;  // determinant -1
  // The model that completes a group is its first member.
  mesh->registerInstance(mirrored, 0);
  mesh->registerInstance(plain, 0);
  ASSERT_EQ(1u, mesh->instanceGroups.size());
  MeshInstance& group = *mesh->instanceGroups[0];
  ASSERT_EQ(&plain, group.members[0]);
  ASSERT_TRUE(group.allocate("yard", "fence"));
  ASSERT_TRUE(group.allocated());

  // Part 0 of both members, then part 1 of both; the second member's
  // indices are moved past the first member's four vertices.
  const std::vector<uint16_t> want = {2, 1, 0, 3, 1, 2, 4, 5, 6, 6, 5, 7,  // part 0
                                      0, 2, 3, 7, 6, 4};                    // part 1
  EXPECT_EQ(want, indicesOf(group.indexBuffer));

  // Vertices in world space, the first member's first.
  ZelkMeshStream& combined = *group.streams[0];
  ASSERT_EQ(8, combined.vertexCount());
  Vector3 p;
  combined.getPosition(1, p);
  EXPECT_FLOAT_EQ(11.0f, p.x);
  EXPECT_FLOAT_EQ(2.0f, p.y);
  combined.getPosition(5, p);
  EXPECT_FLOAT_EQ(19.0f, p.x);
  EXPECT_FLOAT_EQ(2.0f, p.y);
  EXPECT_EQ(0, std::memcmp(bytesOf(combined.deviceBuffer.buffer).data(), combined.vertexData(), 8 * 32));

  EXPECT_TRUE(group.allocate("yard", "fence"));
  EXPECT_TRUE(log.has("Mesh instance already allocated. Deallocate first"));
}

TEST_F(MeshInstanceTest, AGroupDrawsEveryMembersCopyOfAPartInOneCall) {
  open();
  auto mesh = quadMesh();
  FakeMember a("a"), b("b"), c("c");
  modelRenderSettings().minInstancesPerGroup = 3;
  for (FakeMember* m : {&a, &b, &c}) mesh->registerInstance(*m, 0);
  ASSERT_EQ(1u, mesh->instanceGroups.size());
  MeshInstance& group = *mesh->instanceGroups[0];
  struct Case {
    int32_t part;
    uint32_t vertices, first, triangles;
  } cases[] = {{0, 12, 0, 6}, {1, 12, 18, 3}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.part);
    platform::test::clearD3D9Calls();
    ASSERT_TRUE(group.drawPart(k.part, "yard", "fence"));
    const std::vector<platform::test::D3D9Draw> made = draws();
    ASSERT_EQ(1u, made.size());
    EXPECT_EQ(k.vertices, made[0].numVertices);
    EXPECT_EQ(k.first, made[0].start);
    EXPECT_EQ(k.triangles, made[0].primitiveCount);
    EXPECT_EQ(serialOf(group.streams[0]->deviceBuffer.buffer), made[0].state->streams[0].buffer);
  }
  EXPECT_FALSE(group.drawPart(2));
  EXPECT_DOUBLE_EQ(100.0, group.lastUse);

  // A membership change drops the device data; the next draw rebuilds it.
  mesh->unregisterInstance(c, 0);
  EXPECT_FALSE(group.allocated());
  platform::test::clearD3D9Calls();
  ASSERT_TRUE(group.drawPart(0));
  EXPECT_EQ(8u, draws()[0].numVertices);
}

TEST_F(MeshInstanceTest, FixedFunctionGroupsUseTheFallbackLayout) {
  open(/*details=*/0);
  auto mesh = makeMesh({{0, 3, 0, 3}}, {3}, /*layout=*/9);
  FakeMember a("a"), b("b");
  a.world.axes.row[0] = Vector3(0.0f, 1.0f, 0.0f);
  a.world.axes.row[1] = Vector3(-1.0f, 0.0f, 0.0f);
  mesh->streams[0]->setNormal(1, Vector3(1.0f, 0.0f, 0.0f));
  mesh->streams[0]->setUv(1, VertexUv{0.5f, 0.75f});
  mesh->registerInstance(b, 0);
  mesh->registerInstance(a, 0);
  MeshInstance& group = *mesh->instanceGroups[0];
  ASSERT_EQ(&a, group.members[0]);
  ASSERT_TRUE(group.drawPart(0));
  ZelkMeshStream& combined = *group.streams[0];
  EXPECT_EQ(4, combined.layoutId());
  Vector3 n;
  combined.getNormal(1, n);  // rotated by the first member, not moved
  EXPECT_FLOAT_EQ(0.0f, n.x);
  EXPECT_FLOAT_EQ(1.0f, n.y);
  combined.getNormal(4, n);  // the second member's copy
  EXPECT_FLOAT_EQ(1.0f, n.x);
  EXPECT_TRUE(combined.uvEquals(4, VertexUv{0.5f, 0.75f}));
}

TEST_F(MeshInstanceTest, MembershipMessages) {
  auto mesh = quadMesh();
  FakeMember a("a"), b("b"), stranger("stranger");
  mesh->registerInstance(a, 0);
  mesh->registerInstance(b, 0);
  MeshInstance& group = *mesh->instanceGroups[0];
  log.clear();
  EXPECT_FALSE(group.addModel(a, 0));
  EXPECT_TRUE(log.has("Can't PUSH instance model [a] element [hull]: Already instanced"));
  EXPECT_FALSE(group.removeModel(stranger, 0));
  mesh->unregisterInstance(stranger, 0);
  EXPECT_TRUE(log.has(
      "Unregistered mesh instance for model [stranger] element [hull]: Failed POP from instancing list"));
  EXPECT_FALSE(group.deallocate(0));
  EXPECT_TRUE(log.has("Can't deallocate mesh instance: allocate first"));
  mesh->unregisterInstance(a, 0);
  mesh->unregisterInstance(b, 0);
}

TEST_F(MeshInstanceTest, GroupsWithoutLoadedDataOrDeviceDoNotAllocate) {
  auto mesh = quadMesh();
  FakeMember a("a"), b("b");
  mesh->registerInstance(a, 0);
  mesh->registerInstance(b, 0);
  MeshInstance& group = *mesh->instanceGroups[0];
  EXPECT_FALSE(group.allocate("m", "e"));  // no device
  open();
  mesh->flags &= ~uint32_t(ZelkMesh::kDataLoaded);
  EXPECT_FALSE(group.allocate("m", "e"));
  mesh->flags |= ZelkMesh::kDataLoaded;
  EXPECT_TRUE(group.allocate("m", "e"));
  mesh->unregisterInstance(a, 0);
  mesh->unregisterInstance(b, 0);
}

TEST_F(MeshInstanceTest, IdleGroupsAgeOut) {
  open();
  auto mesh = quadMesh();
  FakeMember a("a"), b("b");
  mesh->registerInstance(a, 0);
  mesh->registerInstance(b, 0);
  MeshInstance& group = *mesh->instanceGroups[0];
  ASSERT_TRUE(group.drawPart(0));
  clock.real1.total = 129.0;
  mesh->releaseUnusedDeviceData();
  EXPECT_TRUE(group.allocated());
  clock.real1.total = 131.0;
  mesh->releaseUnusedDeviceData();
  EXPECT_FALSE(group.allocated());
  EXPECT_TRUE(group.streams.empty());
  EXPECT_FALSE(group.indexBuffer.allocated());
  ASSERT_TRUE(group.drawPart(0));
  mesh->unregisterInstance(a, 0);
  mesh->unregisterInstance(b, 0);
}

// Members joined while the stream was small; the data that arrived later
// would carry the combined vertices past 16-bit indices.
TEST_F(MeshInstanceTest, AGroupThatOutgrewTheIndexRangeIsNotBuilt) {
  open();
  auto mesh = makeMesh({{0, 3, 0, 3}}, {3});
  FakeMember a("a"), b("b");
  mesh->registerInstance(a, 0);
  mesh->registerInstance(b, 0);
  MeshInstance& group = *mesh->instanceGroups[0];
  ASSERT_FALSE(group.full());
  mesh->streams[0] = createMeshStream(4, 40000);
  EXPECT_FALSE(group.drawPart(0, "yard", "fence"));
  EXPECT_TRUE(log.has("Mesh instance [body] of 2 models is too large: 80000 vertices"));
  EXPECT_FALSE(group.allocated());
  EXPECT_TRUE(group.streams.empty());
  EXPECT_TRUE(platform::test::d3d9Calls("CreateVertexBuffer").empty());
  mesh->unregisterInstance(a, 0);
  mesh->unregisterInstance(b, 0);
}

TEST_F(MeshInstanceTest, TheMinimumIsReadAtTheConfigurationPass) {
  struct Case {
    const char* value;
    int minimum;
  } cases[] = {{nullptr, 2}, {"-1", -1}, {"5", 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minimum);
    if (c.value) {
      config.parseText({"[render]", std::string("min_instances_per_group = ") + c.value}, true, false);
    }
    loadModelRenderSettings();
    EXPECT_EQ(c.minimum, modelRenderSettings().minInstancesPerGroup);
  }
}
