// CPU skinning: the palette built from the bones' slots, the weighted sums
// with their zero-weight stop, normals over at most three weights, the
// guards at the palette's end; anim instances allocated in the layout the
// device draws, refreshed and drawn from their own streams.
#include <gtest/gtest.h>

#include <cstring>

#include "geometry/mesh_anim_instance.h"
#include "tests/geometry/mesh_fixture.h"

namespace {

// Bone k moves by (10^k, 0, 0) and scales by k + 1.
Matrix34 boneMatrix(int k) {
  Matrix34 m(float(k + 1));
  m.t = Vector3(float(k == 0 ? 1 : k == 1 ? 10 : k == 2 ? 100 : 1000), 0.0f, 0.0f);
  return m;
}

// A weighted mesh (layout 5) of one stream with the given vertices' blend
// data; position (1, 2, 3), normal (0, 1, 0), uv (0.25, 0.5); `bones`
// bones, bone i in palette slot i.
using Blend = std::vector<std::pair<uint32_t, VertexWeights>>;

// n vertices that follow bone 0 alone.
Blend rigid(size_t n) { return Blend(n, {0u, VertexWeights{{1.0f, 0.0f, 0.0f, 0.0f}}}); }

std::unique_ptr<ZelkMesh> skinnedMesh(const Blend& blend, int bones) {
  const uint32_t n = uint32_t(blend.size());
  auto mesh = MeshDeviceTest::makeMesh({{0, n, 0, 3}}, {int32_t(n)}, 5);
  ZelkMeshStream& s = *mesh->streams[0];
  for (uint32_t i = 0; i < n; ++i) {
    s.setPosition(int(i), Vector3(1.0f, 2.0f, 3.0f));
    s.setNormal(int(i), Vector3(0.0f, 1.0f, 0.0f));
    s.setUv(int(i), VertexUv{0.25f, 0.5f});
    s.setBlendIndices(int(i), blend[i].first);
    s.setBlendWeights(int(i), blend[i].second);
  }
  mesh->bones.resize(size_t(bones));
  for (int i = 0; i < bones; ++i) mesh->bones[size_t(i)].paletteSlot = uint32_t(i + 1);
  return mesh;
}

std::vector<Matrix34> fourBones() { return {boneMatrix(0), boneMatrix(1), boneMatrix(2), boneMatrix(3)}; }

void expectNear(const Vector3& want, const Vector3& got) {
  EXPECT_NEAR(want.x, got.x, 1e-4);
  EXPECT_NEAR(want.y, got.y, 1e-4);
  EXPECT_NEAR(want.z, got.z, 1e-4);
}

}  // namespace

using MeshAnimInstanceTest = MeshDeviceTest;

TEST_F(MeshAnimInstanceTest, AMeshWithoutBonesGivesNoInstance) {
  auto mesh = makeMesh({{0, 3, 0, 3}}, {3}, 5);
  EXPECT_EQ(nullptr, mesh->createAnimInstance());
  EXPECT_TRUE(mesh->animInstances.empty());
}

TEST_F(MeshAnimInstanceTest, WeightedSumsStopAtTheFirstZeroWeight) {
  // Blend indices 0, 1, 2, 3 in the four bytes.
  const uint32_t all = 0x03020100u;
  struct Case {
    const char* name;
    VertexWeights weights;
    Vector3 position;  // from (1, 2, 3)
    Vector3 normal;    // from (0, 1, 0)
  } cases[] = {
      {"first bone only", {{1.0f, 0.0f, 0.5f, 0.5f}}, {2.0f, 2.0f, 3.0f}, {0.0f, 1.0f, 0.0f}},
      {"two bones", {{0.5f, 0.5f, 0.0f, 0.0f}}, {7.0f, 3.0f, 4.5f}, {0.0f, 1.5f, 0.0f}},
      // The fourth weight moves the position but never the normal, and the
      // normal is not renormalised.
      {"four bones", {{0.25f, 0.25f, 0.25f, 0.25f}}, {280.25f, 5.0f, 7.5f}, {0.0f, 1.5f, 0.0f}},
      {"a zero first weight still counts",
       {{0.0f, 1.0f, 0.0f, 0.0f}},
       {12.0f, 4.0f, 6.0f},
       {0.0f, 2.0f, 0.0f}},
  };
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto mesh = skinnedMesh({{all, c.weights}}, 4);
    MeshAnimInstance* anim = mesh->createAnimInstance();
    ASSERT_NE(nullptr, anim);
    ASSERT_TRUE(anim->update(fourBones()));
    ASSERT_TRUE(anim->allocated());
    ZelkMeshStream& own = *anim->streams[0];
    Vector3 p, n;
    own.getPosition(0, p);
    own.getNormal(0, n);
    expectNear(c.position, p);
    expectNear(c.normal, n);
    EXPECT_TRUE(own.uvEquals(0, VertexUv{0.25f, 0.5f}));
  }
}

TEST_F(MeshAnimInstanceTest, NothingIsReadOrWrittenPastThePalette) {
  open();
  struct Case {
    const char* name;
    uint32_t slotOfBone1;  // the palette-slot word of bone 1
    uint32_t indices;
    VertexWeights weights;
    Vector3 position;
  } cases[] = {
      // Bone 1 names slot 200 of a two-entry palette: skipped, its slot
      // stays zero.
      {"a slot past the palette", 200, 0x0100u, {{0.5f, 0.5f, 0.0f, 0.0f}}, {1.0f, 1.0f, 1.5f}},
      // Only the low byte names the slot: 0x102 is slot 2.
      {"the slot's low byte", 0x102, 0x0100u, {{0.5f, 0.5f, 0.0f, 0.0f}}, {7.0f, 3.0f, 4.5f}},
      {"a blend index past the palette", 2, 0x0700u, {{0.5f, 0.5f, 0.0f, 0.0f}}, {1.0f, 1.0f, 1.5f}},
      {"a bone that moves no vertex", 0, 0x0100u, {{0.5f, 0.5f, 0.0f, 0.0f}}, {1.0f, 1.0f, 1.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto mesh = skinnedMesh({{c.indices, c.weights}}, 2);
    mesh->bones[1].paletteSlot = c.slotOfBone1;
    MeshAnimInstance* anim = mesh->createAnimInstance();
    ASSERT_TRUE(anim->update(fourBones()));
    Vector3 p;
    anim->streams[0]->getPosition(0, p);
    expectNear(c.position, p);
  }
  // Fewer matrices than bones: the missing ones leave their slots zero.
  auto mesh = skinnedMesh({{0x0100u, VertexWeights{{0.5f, 0.5f, 0.0f, 0.0f}}}}, 2);
  MeshAnimInstance* anim = mesh->createAnimInstance();
  const Matrix34 one = boneMatrix(0);
  ASSERT_TRUE(anim->update(&one, 1));
  Vector3 p;
  anim->streams[0]->getPosition(0, p);
  expectNear(Vector3(1.0f, 1.0f, 1.5f), p);
}

TEST_F(MeshAnimInstanceTest, AllocationCopiesTheWeightedStreamsOnly) {
  open();
  auto mesh = skinnedMesh(rigid(3), 1);
  mesh->streams.push_back(createMeshStream(4, 3));  // unweighted
  MeshAnimInstance* anim = mesh->createAnimInstance();
  ASSERT_TRUE(anim->allocate("hero", "body"));
  ASSERT_EQ(2u, anim->streams.size());
  ASSERT_NE(nullptr, anim->streams[0]);
  EXPECT_EQ(nullptr, anim->streams[1]);
  EXPECT_EQ(5, anim->streams[0]->layoutId());
  // The first copy is the mesh's vertices as they are.
  EXPECT_EQ(0, std::memcmp(anim->streams[0]->vertexData(), mesh->streams[0]->vertexData(), 3 * 52));
  EXPECT_TRUE(anim->streams[0]->uploaded);
  EXPECT_EQ(5, anim->streams[0]->deviceBuffer.layoutId);
  // Dynamic: rewritten every frame.
  EXPECT_NE(0u, anim->streams[0]->deviceBuffer.usage & platform::D3DUSAGE_DYNAMIC);

  EXPECT_TRUE(anim->allocate("hero", "body"));
  EXPECT_TRUE(log.has("Mesh anim_instance already allocated. Deallocate first"));
  EXPECT_TRUE(anim->deallocate(0));
  EXPECT_TRUE(anim->streams.empty());
  log.clear();
  EXPECT_FALSE(anim->deallocate(0));
  EXPECT_TRUE(log.has("Can't deallocate mesh anim_instance: allocate first"));
}

TEST_F(MeshAnimInstanceTest, FixedFunctionInstancesSkinIntoTheFallbackLayout) {
  open(/*details=*/0);
  ASSERT_TRUE(video->device.isFixedFunction());
  Blend blend = rigid(3);
  blend[0] = {0x0100u, VertexWeights{{0.5f, 0.5f, 0.0f, 0.0f}}};
  auto mesh = skinnedMesh(blend, 2);
  MeshAnimInstance* anim = mesh->createAnimInstance();
  ASSERT_TRUE(anim->update(fourBones()));
  ZelkMeshStream& own = *anim->streams[0];
  EXPECT_EQ(4, own.layoutId());
  EXPECT_EQ(32, own.stride());
  Vector3 p, n;
  own.getPosition(0, p);
  own.getNormal(0, n);
  expectNear(Vector3(7.0f, 3.0f, 4.5f), p);
  expectNear(Vector3(0.0f, 1.5f, 0.0f), n);
  EXPECT_TRUE(own.uvEquals(0, VertexUv{0.25f, 0.5f}));

  // Allocated from the update: no first copy went up, so the skinned
  // vertices reach the device only through the refresh.
  ASSERT_TRUE(anim->uploadAll());
  const std::vector<uint8_t>& held = bytesOf(own.deviceBuffer.buffer);
  ASSERT_EQ(96u, held.size());
  EXPECT_EQ(0, std::memcmp(held.data(), own.vertexData(), 96));
  EXPECT_EQ(4, own.deviceBuffer.layoutId);

  platform::test::clearD3D9Calls();
  ASSERT_TRUE(anim->drawPart(0));
  const std::vector<platform::test::D3D9Draw> made = draws();
  ASSERT_EQ(1u, made.size());
  EXPECT_EQ(serialOf(own.deviceBuffer.buffer), made[0].state->streams[0].buffer);
  EXPECT_EQ(32u, made[0].state->streams[0].stride);
  EXPECT_EQ(3u, made[0].numVertices);
  EXPECT_EQ(1u, made[0].primitiveCount);
}

TEST_F(MeshAnimInstanceTest, APartOnAnUnweightedStreamDrawsTheMeshsStream) {
  open();
  auto mesh = skinnedMesh(rigid(3), 1);
  mesh->streams.push_back(createMeshStream(4, 3));
  auto part = std::make_unique<MeshPart>();
  part->range = MeshPartRange{1, 0, 3, 0, 3, 1};
  mesh->parts.push_back(std::move(part));
  MeshAnimInstance* anim = mesh->createAnimInstance();
  ASSERT_TRUE(anim->drawPart(1, "hero", "body"));
  const std::vector<platform::test::D3D9Draw> made = draws();
  ASSERT_EQ(1u, made.size());
  EXPECT_EQ(serialOf(mesh->streams[1]->deviceBuffer.buffer), made[0].state->streams[0].buffer);
  EXPECT_DOUBLE_EQ(100.0, anim->lastUse);
  EXPECT_DOUBLE_EQ(100.0, mesh->lastUse);
  EXPECT_FALSE(anim->drawPart(2));
}

TEST_F(MeshAnimInstanceTest, AnInstanceOfAnEmptyMeshStaysRefused) {
  open();
  ZelkMesh mesh;
  mesh.bones.resize(1);
  MeshAnimInstance* anim = mesh.createAnimInstance();
  ASSERT_NE(nullptr, anim);
  EXPECT_TRUE(anim->allocate("m", "e"));
  EXPECT_FALSE(anim->allocated());
  EXPECT_NE(0u, anim->flags & MeshAnimInstance::kAllocating);
  EXPECT_FALSE(anim->drawPart(0));
  EXPECT_TRUE(anim->update(fourBones()));
  mesh.destroyAnimInstance(anim);
  EXPECT_TRUE(mesh.animInstances.empty());
}

TEST_F(MeshAnimInstanceTest, IdleInstancesAgeOutWithTheMesh) {
  open();
  auto mesh = skinnedMesh(rigid(3), 1);
  MeshAnimInstance* anim = mesh->createAnimInstance();
  ASSERT_TRUE(anim->drawPart(0, "m", "e"));
  clock.real1.total = 131.0;
  mesh->releaseUnusedDeviceData();
  EXPECT_FALSE(anim->allocated());
  EXPECT_FALSE(mesh->prepared());
  EXPECT_TRUE(anim->drawPart(0, "m", "e"));
  EXPECT_TRUE(anim->allocated());
}

TEST_F(MeshAnimInstanceTest, TheDestructorReportsStreamsLeftAllocated) {
  open();
  auto mesh = skinnedMesh(rigid(3), 1);
  const int before = platform::test::liveD3D9ResourceCount();
  MeshAnimInstance* anim = mesh->createAnimInstance();
  ASSERT_TRUE(anim->allocate("m", "e"));
  log.clear();
  mesh->destroyAnimInstance(anim);
  unbind();
  EXPECT_TRUE(log.has("Vertex stream in mesh anim_instance is allocated, deallocate first"));
  // The mesh was prepared by the allocation; the instance's own buffer is gone.
  EXPECT_EQ(before + 2, platform::test::liveD3D9ResourceCount());
}
