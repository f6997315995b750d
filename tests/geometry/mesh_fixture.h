// Meshes on the software device: a device with its declarations made, an
// injected clock, small meshes built from a list of parts, and a fake model
// object that joins instancing groups.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/game_time.h"
#include "geometry/mesh_instance_member.h"
#include "geometry/model_render_settings.h"
#include "geometry/zelk_mesh.h"
#include "geometry/zelk_mesh_stream_layouts.h"
#include "render/render_cache_settings.h"
#include "tests/geometry/geometry_device_fixture.h"

// One part: its stream, vertex count, first index and index count.
struct PartSpec {
  uint32_t stream;
  uint32_t vertices;
  uint32_t first;
  uint32_t indices;
};

class FakeMember : public MeshInstanceMember {
 public:
  explicit FakeMember(std::string n, MeshInstanceKey k = MeshInstanceKey{7, 1, "body"})
      : name(std::move(n)), key(std::move(k)) {}
  MeshInstanceKey instanceKey(int32_t) const override { return key; }
  Matrix34 meshWorldTransform(const Matrix34& meshTransform) const override {
    Matrix34 m = meshTransform;
    world.transform(m);
    return m;
  }
  void setElementFlag(int32_t element, uint32_t flag, bool on) override {
    uint32_t& f = elementFlags[element];
    f = on ? (f | flag) : (f & ~flag);
  }
  const char* memberName() const override { return name.c_str(); }
  const char* elementName(int32_t) const override { return "hull"; }

  std::string name;
  MeshInstanceKey key;
  Matrix34 world{1.0f};
  std::map<int32_t, uint32_t> elementFlags;
};

class MeshDeviceTest : public GeometryDeviceTest {
 public:
  // A mesh whose streams of `layout` hold `vertices[s]` vertices, with the
  // parts given; each part's indices run through its vertex count, so each
  // part draws within its own range. Data loaded, not prepared.
  static std::unique_ptr<ZelkMesh> makeMesh(const std::vector<PartSpec>& parts,
                                            const std::vector<int32_t>& vertices, uint32_t layout = 4);

 protected:
  MeshDeviceTest() {
    savedClock = g_gameTime;
    g_gameTime = &clock;
    clock.real1.total = 100.0;
  }
  ~MeshDeviceTest() override {
    g_gameTime = savedClock;
    renderCacheSettings() = RenderCacheSettings();
    modelRenderSettings() = ModelRenderSettings();
  }

  // The device with its declarations, inside a scene so draws are taken.
  void open(int details = 2) {
    start(details);
    ASSERT_TRUE(table->create());
    ASSERT_EQ(platform::D3D_OK, device()->BeginScene());
    inScene = true;
    platform::test::clearD3D9Calls();
    log.clear();
  }
  void TearDown() override {
    if (inScene && video && device()) device()->EndScene();
  }

  static std::vector<platform::test::D3D9Draw> draws() { return platform::test::d3d9Draws(); }

  // Lets go of the buffers the device holds bound, so that released ones
  // leave the count of live resources.
  void unbind() {
    device()->SetStreamSource(0, nullptr, 0, 0);
    device()->SetIndices(nullptr);
    core.stateCache->forgetBuffers();
  }

  // The 16-bit indices the device holds for a buffer.
  static std::vector<uint16_t> indicesOf(const DxIndexBuffer& buffer) {
    const std::vector<uint8_t>& bytes = bytesOf(buffer.buffer);
    std::vector<uint16_t> out(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) out[i] = uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return out;
  }

  GameTime clock;
  GameTime* savedClock = nullptr;
  bool inScene = false;
};

inline std::unique_ptr<ZelkMesh> MeshDeviceTest::makeMesh(const std::vector<PartSpec>& parts,
                                                          const std::vector<int32_t>& vertices,
                                                          uint32_t layout) {
  auto mesh = std::make_unique<ZelkMesh>();
  for (int32_t n : vertices) {
    mesh->streams.push_back(createMeshStream(layout, n));
    ZelkMeshStream& s = *mesh->streams.back();
    for (int32_t i = 0; i < n; ++i) s.setPosition(i, Vector3(float(i), float(2 * i), float(3 * i)));
  }
  for (const PartSpec& spec : parts) {
    auto part = std::make_unique<MeshPart>();
    part->range.stream = spec.stream;
    part->range.vertexCount = spec.vertices;
    part->range.firstIndex = spec.first;
    part->range.indexCount = spec.indices;
    part->range.triangleCount = spec.indices / 3;
    if (mesh->indices.size() < spec.first + spec.indices) mesh->indices.resize(spec.first + spec.indices);
    for (uint32_t j = 0; j < spec.indices; ++j) mesh->indices[spec.first + j] = j % spec.vertices;
    mesh->parts.push_back(std::move(part));
  }
  mesh->flags |= ZelkMesh::kDataLoaded;
  return mesh;
}
