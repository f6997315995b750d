// Scenes the sample lacks the shape of, on the shader path (the OpenGL
// device on llvmpipe): models placed where no number is or out of reach,
// and a camera waypoint the view is cut to whose pose is not a number, out
// of reach or without axes. Each run ends with its frames drawn and no draw
// handing the GPU a value that is not finite or beyond the bound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "tests/app/odd_content_builders.h"
#include "tests/app/odd_content_run.h"
#include "tests/world/scene_world_fixture.h"

namespace odd_world {

using odd_content::Files;

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The box model and the scene "odd" placing it where the case says (the
// scene's data file written field by field, with the sky and light sets
// of the other odd scenes).
OddContent boxesPlacedAt(const Vector3& odd) {
  Files files;
  odd_content::addModel(
      files, "odd_box",
      odd_content::boxDescription(
          " shadow",
          "light point lamp colour 1 0.8 0.5 radius 3 at 0 1.2 1 lightset day sample_day\n"));
  odd_content::addScene(files, "");
  files[".ms4"]["odd"] = scene_world::sceneDataBytes(
      "odd", {{"b1", "odd_box", {0, 0, -4}}, {"b2", "odd_box", odd}}, {},
      {{"porch", {0, 2.5f, -4}, 6.0f}});
  return odd_content::content(files, normalDetailsSetup());
}

TEST(OddWorldFrames, ModelsPlacedWhereNoNumberIsOrOutOfReachDraw) {
  // The two copies are drawn as one group: one placed out of reach (held
  // to the limit, a million units up) takes the group out of view.
  const struct {
    const char* what;
    Vector3 at;
    bool picture;
  } cases[] = {
      {"placed as they should be", {1.5f, 0, -5}, true},
      {"a placement not a number", {kNaN, 0, -5}, true},
      {"a placement out of reach", {1.5f, 1e30f, -5}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const OddContentRun run = runOddContent(c.what, boxesPlacedAt(c.at));
    expectOddFramesDrawn(run, 40, c.picture);
  }
}

// The hex text of a pose: three axis rows and the translation.
std::string poseHex(const float (&m)[12]) {
  std::string out;
  char byte[3];
  for (float v : m) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    for (uint8_t x : b) {
      std::snprintf(byte, sizeof byte, "%02X", unsigned(x));
      out += byte;
    }
  }
  return out;
}

TEST(OddWorldFrames, ACameraWaypointOfAPoseThatIsNotANumberOrOutOfReachDraws) {
  // Looking down minus z from in front of the boxes, a little down.
  const float looking[12] = {-1, 0, 0, 0, 0.9659f, -0.2588f, 0, -0.2588f, -0.9659f, 0, 1.7f, 1.5f};
  // A camera out of reach, placed where no number is or with an axis
  // that is not one sees nothing of the scene.
  struct Case {
    const char* what;
    int index;  // of the pose's float the case changes, -1 none
    float value;
    bool picture;
  };
  const Case cases[] = {
      {"a camera as it should be", -1, 0.0f, true},
      {"a position not a number", 10, kNaN, false},
      {"a position out of reach", 11, 1e30f, false},
      {"an axis not a number", 4, kNaN, false},
      {"an axis out of reach", 0, -1e30f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    float pose[12];
    std::memcpy(pose, looking, sizeof pose);
    if (c.index >= 0) pose[c.index] = c.value;
    OddContent content = boxesPlacedAt({1.5f, 0, -5});
    Files files;
    files[".wp"]["odd"] = odd_content::contentgen(
        "type Camera\nid cam_odd\npose " + poseHex(pose) + "\nlimit " + std::string(288, '0') +
            "\nmin_range 0000803F\nmax_range 0000C842\npose2 " + std::string(96, '0') + "\n",
        {"wp", "IN", "OUT/odd.wp"}, "odd.wp");
    for (FixtureSection& s : odd_content::sections(files)) content.sections.push_back(s);
    // The scene's waypoints are read at its first frame: the cut waits a
    // tenth of a second.
    content.script =
        "function odd_cut()\n"
        "  log('odd camera cut: ', tostring(game:camera('[10 !.cam_odd]')))\n"
        "end\n"
        "function odd_loaded()\n"
        "  sendEvent(100, 'odd_cut')\n"
        "end\n";
    const OddContentRun run = runOddContent(c.what, content);
    expectOddFramesDrawn(run, 40, c.picture);
    EXPECT_EQ(1, run.count("odd camera cut: ")) << run.linesWith("camera");
  }
}

}  // namespace odd_world
