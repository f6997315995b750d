// The scene camera's saved record: its items in order with their widths, a
// record holding one shot on its stack, the byte-exact round trip, the
// refusals of a corrupt record and a mutation loop over it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "camera/camera_visibility.h"
#include "camera/game_camera.h"
#include "camera/scene_camera.h"
#include "core/memory_stream.h"
#include "input/input_system.h"
#include "render/render_settings.h"
#include "tests/camera/scene_camera_fixture.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

// Little-endian field appenders for the expected bytes.
struct RecordBytes {
  std::string bytes;
  void raw(const void* p, size_t n) { bytes.append(static_cast<const char*>(p), n); }
  void f32(float v) { raw(&v, 4); }
  void i32(int32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    raw(b, 4);
  }
  void u32(uint32_t v) { i32(int32_t(v)); }
  void name(const char* text) {
    char field[128] = {};
    std::strncpy(field, text, 127);
    raw(field, 128);
  }
  void matrix34(const Matrix34& m) {
    for (const Vector3& row : m.axes.row) {
      f32(row.x), f32(row.y), f32(row.z);
    }
    f32(m.t.x), f32(m.t.y), f32(m.t.z);
  }
  void matrix4(const platform::D3DMATRIX& m) {
    for (const auto& row : m.m) {
      for (float v : row) f32(v);
    }
  }
  template <typename Part>
  void part(const Part& p) {
    MemoryStream s;
    ASSERT_GT(p.write(s), 0);
    bytes += streamBytes(s);
  }
  template <typename Volume>
  void volume(const Volume& v) {
    MemoryStream s;
    ASSERT_GT(v.save(s), 0);
    bytes += streamBytes(s);
  }
};

class SceneCameraRecordTest : public ::testing::Test {
 protected:
  SceneCameraRecordTest() : savedInput(g_input) {
    renderSettings() = RenderSettings();
    g_input = &input;
    Matrix34 waypoint(1.0f);
    waypoint.t = Vector3(2.0f, 1.5f, -3.0f);
    host.world.waypoints["cam1"] = waypoint;
  }
  ~SceneCameraRecordTest() override { g_input = savedInput; }

  // A camera with a shot on its stack, its effect, hover values and sizes
  // set apart from their defaults.
  void prepare(SceneCamera& camera, bool crazy = false) {
    CameraShotList shots;
    ASSERT_TRUE(shots.parse("b0.5:2[3 !.cam1 p10,-20 t90]"));
    ASSERT_TRUE(camera.blender().pushShots(shots, cameraTestFrame(1.0, 0.0)));
    ASSERT_EQ(1u, camera.blender().itemCount());
    if (crazy) {
      ASSERT_TRUE(camera.setEffectByName("crazy"));
    }
    camera.applyPose(cameraLookingAlong(Vector3(1.0f, 2.0f, 3.0f), Vector3(1.0f, 0.0f, 0.0f)),
                     cameraTestFrame(1.0, 0.0));
    camera.setReachBox(2.5f, 0.4f);
    camera.setSourceOverride(kCameraSourceFixedRig);
  }

  std::string recordOf(const SceneCamera& camera) {
    MemoryStream s;
    const int32_t n = camera.write(s);
    EXPECT_EQ(int32_t(s.size()), n);
    return streamBytes(s);
  }

  SceneCameraHostScope scope;
  TestSceneCameraHost& host = scope.host;
  InputSystem* savedInput;
  InputSystem input;
  LogCapture log;
};

TEST_F(SceneCameraRecordTest, TheRecordHoldsItsItemsInOrderAndRoundTrips) {
  SceneCamera camera(nullptr, "main");
  prepare(camera);
  const std::string record = recordOf(camera);

  RecordBytes expected;
  expected.name("main");
  expected.matrix34(camera.view());
  expected.matrix34(camera.pose());
  platform::D3DMATRIX world4 = platform::identityMatrix();
  platform::D3DMATRIX view4 = platform::identityMatrix();
  for (int r = 0; r < 3; ++r) {
    world4.m[r][0] = camera.pose().axes.row[r].x;
    world4.m[r][1] = camera.pose().axes.row[r].y;
    world4.m[r][2] = camera.pose().axes.row[r].z;
    view4.m[r][0] = camera.view().axes.row[r].x;
    view4.m[r][1] = camera.view().axes.row[r].y;
    view4.m[r][2] = camera.view().axes.row[r].z;
  }
  world4.m[3][0] = camera.pose().t.x, world4.m[3][1] = camera.pose().t.y;
  world4.m[3][2] = camera.pose().t.z;
  view4.m[3][0] = camera.view().t.x, view4.m[3][1] = camera.view().t.y;
  view4.m[3][2] = camera.view().t.z;
  expected.matrix4(view4);
  expected.matrix4(world4);
  expected.matrix4(camera.projection());
  expected.matrix4(camera.viewProjection());
  expected.i32(0);  // no effect
  expected.volume(camera.reachBox());
  expected.volume(camera.viewSphere());
  expected.volume(camera.viewFrustum());
  expected.u32(camera.hoverCandidateValue());
  expected.u32(camera.hoverTargetValue());
  expected.f32(0.2f);  // view sphere radius
  expected.f32(1.8f);  // reach length
  expected.f32(0.6f);  // reach width
  expected.part(camera.blender());
  expected.part(camera.gameCamera());
  expected.part(camera.visibility());
  expected.i32(kCameraSourceFixedRig);
  expected.i32(kCameraSourceByMode);
  EXPECT_EQ(hexOf(expected.bytes), hexOf(record));
  // The fixed part alone is what the scene's loader sizes cameras by.
  EXPECT_LE(size_t(SceneCamera::kFixedRecordBytes), record.size());

  SceneCamera loaded(nullptr, "other");
  MemoryStream in;
  fillStream(in, record);
  EXPECT_EQ(int32_t(record.size()), loaded.read(in));
  EXPECT_STREQ("main", loaded.cameraName());
  EXPECT_EQ(1u, loaded.blender().itemCount());
  EXPECT_EQ(kCameraSourceFixedRig, loaded.sourceOverride());
  EXPECT_EQ(hexOf(record), hexOf(recordOf(loaded)));

  // Pushed with its scene, a camera with shots taken back plays them on in
  // the forced player mode.
  host.forced = false;
  loaded.onScenePush();
  EXPECT_TRUE(host.forced);

  // The effect comes back; the crazy lens itself follows the clock.
  SceneCamera crazy(nullptr, "crazy");
  prepare(crazy, true);
  MemoryStream again;
  fillStream(again, recordOf(crazy));
  SceneCamera back(nullptr, "back");
  EXPECT_GT(back.read(again), 0);
  EXPECT_EQ(SceneCamera::kEffectCrazy, back.effect());
}

TEST_F(SceneCameraRecordTest, ACorruptRecordIsRefusedAndLeavesTheCameraAsItWas) {
  SceneCamera camera(nullptr, "main");
  prepare(camera);
  const std::string record = recordOf(camera);
  const struct {
    const char* what;
    size_t at;
    std::string bytes;
  } cases[] = {
      {"a name without its end", 0, std::string(128, 'x')},
      {"an unknown effect", 128 + 48 * 2 + 64 * 4, std::string("\x07\0\0\0", 4)},
  };
  for (const auto& c : cases) {
    std::string bad = record;
    bad.replace(c.at, c.bytes.size(), c.bytes);
    SceneCamera target(nullptr, "kept");
    MemoryStream in;
    fillStream(in, bad);
    EXPECT_LT(target.read(in), 0) << c.what;
    EXPECT_STREQ("kept", target.cameraName()) << c.what;
    EXPECT_EQ(SceneCamera::kEffectNone, target.effect()) << c.what;
  }
}

TEST_F(SceneCameraRecordTest, CutAndMutatedRecordsReadWithoutHarm) {
  SceneCamera camera(nullptr, "main");
  prepare(camera);
  const std::string record = recordOf(camera);
  for (size_t length = 0; length < record.size(); length += 7) {
    SceneCamera target(nullptr, "cut");
    MemoryStream in;
    fillStream(in, record.substr(0, length));
    EXPECT_LT(target.read(in), 0) << length;
  }
  // The blender's item count follows the fixed part and the three volumes.
  StreamMutator mutator(72);
  for (int i = 0; i < 400; ++i) {
    SceneCamera target(nullptr, "mutated");
    MemoryStream in;
    fillStream(in, mutator.mutate(record, 0));
    target.read(in);
    // Whatever was taken back, the camera keeps working.
    target.update(cameraTestFrame(2.0, 0.04));
    MemoryStream out;
    EXPECT_GT(target.write(out), 0);
  }
}

}  // namespace
