// A 3D effect is heard where it stands: the sound's world position reaches
// its buffer, which the device places against the listener (here the
// device's, facing +z), so a sound to the right is louder
// on the right by the side law of the device (the far side scaled by one
// less the sine of the angle), and, with the soft attenuation off, it falls
// off with DirectSound's inverse distance from its minimum distance of 1.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/clock.h"
#include "platform/dsound/dsound.h"
#include "tests/sound/sound_object_fixture.h"

namespace {

class SoundPlacementTest : public soundtest::SoundObjectFixture {
 protected:
  void TearDown() override {
    if (listener) listener->Release();
    if (primary) primary->Release();
    SoundObjectFixture::TearDown();
  }

  // Puts the device's listener at `x` on the x axis, facing +z.
  void listenAt(float x) {
    platform::DSBUFFERDESC desc;
    desc.dwSize = platform::kDsBufferDescSize;
    desc.dwFlags = platform::DSBCAPS_PRIMARYBUFFER | platform::DSBCAPS_CTRL3D;
    ASSERT_EQ(platform::DS_OK, sound->device()->CreateSoundBuffer(&desc, &primary, nullptr));
    void* found = nullptr;
    ASSERT_EQ(platform::DS_OK, primary->QueryInterface(platform::IID_IDirectSound3DListener, &found));
    listener = static_cast<platform::IDirectSound3DListener*>(found);
    platform::DS3DLISTENER at;
    at.dwSize = platform::kDs3DListenerSize;
    at.vPosition = {x, 0.0f, 0.0f};
    ASSERT_EQ(platform::DS_OK, listener->SetAllParameters(&at, platform::DS3D_IMMEDIATE));
  }

  // The root mean square of each side over the last 0.1 s the device put
  // out, after a sound at `at` played for that long.
  std::vector<double> heard(const Vector3& at) {
    // The soft attenuation measures from the sound system's listener
    // position, which no camera moves here: the origin.
    auto s = make(SOUND_CHANNEL_Effect, "hum3d", "placed", false, true);
    EXPECT_TRUE(s->setPosition(at, true));
    EXPECT_TRUE(s->play(true, false));
    platform::test::advanceFakeClock(0.1);
    platform::test::mixDirectSound();
    EXPECT_TRUE(s->stopSound(false));
    uint32_t frames = 0;
    const int16_t* out = platform::test::sinkSamples(&frames);
    std::vector<double> rms(2, 0.0);
    const uint32_t count = 4410;
    EXPECT_GE(frames, count);
    for (uint32_t i = frames - count; i < frames; ++i) {
      for (int c = 0; c < 2; ++c) rms[size_t(c)] += double(out[2 * i + c]) * out[2 * i + c];
    }
    for (double& r : rms) r = std::sqrt(r / count);
    return rms;
  }

  platform::IDirectSoundBuffer* primary = nullptr;
  platform::IDirectSound3DListener* listener = nullptr;
};

TEST_F(SoundPlacementTest, TheSideOfASoundFollowsItsPositionAgainstTheListener) {
  // The listener stands at x = 10: the positions are the world's, so a
  // sound is placed by its offset from there (taken as an offset itself, a
  // sound at x = 13 would be almost fully right).
  listenAt(10.0f);
  struct Case {
    Vector3 at;
    double left, right;  // of the side law, worked out: sine = x / distance
  };
  const Case cases[] = {
      {Vector3(13.0f, 0.0f, 4.0f), 0.4, 1.0},  // sine 0.6 to the right
      {Vector3(7.0f, 0.0f, 4.0f), 1.0, 0.4},   // and to the left
      {Vector3(10.0f, 0.0f, 5.0f), 1.0, 1.0},  // ahead
      {Vector3(10.0f, 0.0f, -5.0f), 1.0, 1.0}, // behind
      {Vector3(14.0f, 0.0f, 0.0f), 0.0, 1.0},  // full right
  };
  // The same sound straight ahead gives the level both sides are held to
  // (the soft attenuation keeps it whole within 35 units).
  const std::vector<double> whole = heard(Vector3(10.0f, 0.0f, 1.0f));
  ASSERT_GT(whole[0], 1000.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at.x << ", " << c.at.z);
    const std::vector<double> rms = heard(c.at);
    EXPECT_NEAR(c.left, rms[0] / whole[0], 0.02);
    EXPECT_NEAR(c.right, rms[1] / whole[1], 0.02);
  }
}

TEST_F(SoundPlacementTest, WithoutTheSoftCurveTheDeviceAttenuatesByDistance) {
  sound->attenuation.soft = false;  // minimum distance 1, the device's rolloff 1
  const std::vector<double> whole = heard(Vector3(0.0f, 0.0f, 1.0f));
  ASSERT_GT(whole[0], 1000.0);
  for (float d : {2.0f, 4.0f, 8.0f}) {
    SCOPED_TRACE(d);
    const std::vector<double> rms = heard(Vector3(0.0f, 0.0f, d));
    EXPECT_NEAR(1.0 / d, rms[0] / whole[0], 0.01);
    EXPECT_NEAR(1.0 / d, rms[1] / whole[1], 0.01);
  }
}

}  // namespace
