// Animation files for the animation manager tests: ".ani4" bytes written
// field by field, and a run-time folder whose package holds them, with the
// resource services' fakes connected.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/field_io.h"
#include "core/game_time.h"
#include "core/memory_stream.h"
#include "tests/files/database_fixture.h"
#include "tests/render/resource_fixture.h"

namespace animation_fixture {

// An ".ani4" of `frames` frames with one track "root" whose channels are all
// absent, and no keys, records, events or attachments.
inline std::string ani4Bytes(int32_t frames) {
  MemoryStream s;
  FieldWriter w(s);
  w.i32(frames).i32(0).i32(1);
  for (int channel = 0; channel < 10; ++channel) w.i32(0).i32(-1).i32(-1);
  w.i32(0).i32(0).i32(frames - 1).text16("root").u16(0);
  for (int list = 0; list < 5; ++list) w.i32(0);
  return bytesOf(s);
}

}  // namespace animation_fixture

// A package of animations (section ".ani4", any group) and the fakes that
// record loading progress and the debug exit.
class AnimationDataTest : public DatabaseTest {
 protected:
  void setUpPackage(const std::vector<FixtureSection>& sections) {
    writePackage("game.dat", sections);
    ASSERT_TRUE(db.init(false));
    g_fileDatabase = &db;
  }
  void SetUp() override {
    DatabaseTest::SetUp();
    savedTime = g_gameTime;
    g_gameTime = &time;
    savedServices = resourceServices();
    resourceServices() = ResourceServices{&application, &gameCore};
  }
  void TearDown() override {
    resourceServices() = savedServices;
    g_gameTime = savedTime;
    DatabaseTest::TearDown();
  }

  FileDatabase db;
  GameTime time;
  FakeGameCore gameCore;
  FakeApplication application;

 private:
  GameTime* savedTime = nullptr;
  ResourceServices savedServices;
};
