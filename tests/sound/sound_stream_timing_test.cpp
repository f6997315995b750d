// A streamed tune is heard in time: a music sound of three notes at known
// onsets streams through its 1 s ring while the decoding cycle refills it
// and then the device puts out what played, once a period, as the thread
// does; the captured output holds each note from its onset (within 50 ms)
// and silence after the last.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/capture/capture.h"
#include "platform/clock.h"
#include "platform/dsound/dsound.h"
#include "tests/sound/sound_object_fixture.h"
#include "tests/support/tone_power.h"

namespace {

constexpr double kRate = 44100.0;

const std::vector<oggtest::Note>& tune() {
  static const std::vector<oggtest::Note> notes = {
      {262.0, 0.0, 0.7}, {330.0, 0.7, 1.1}, {392.0, 1.8, 1.4}};
  return notes;
}

class SoundStreamTimingTest : public soundtest::SoundObjectFixture {
 protected:
  std::vector<FixtureSection> soundSections() const override {
    return {{".ogg@music", {{"notes", oggtest::encodeNotes(44100, 2, tune())}}}};
  }
  void TearDown() override {
    platform::capture::test::configure("", 0);
    SoundObjectFixture::TearDown();
  }
};

TEST_F(SoundStreamTimingTest, EachNoteIsHeardFromItsOnset) {
  TempDir dir;
  platform::capture::test::configure(dir.host(), 0);
  auto music = make(SOUND_CHANNEL_Music, "notes", "music");
  ASSERT_TRUE(music->play(true, false));
  ASSERT_NE(nullptr, music->voice());
  ASSERT_TRUE(music->voice()->buffer().is(SoundBuffer::kStreaming));
  ASSERT_EQ(176400, music->voice()->buffer().bufferBytes);  // a ring of 1 s

  // The thread's cycle: the refill first, then the device's output step.
  double t = 0.0;
  while (t < 3.6) {
    platform::test::advanceFakeClock(0.05);
    t += 0.05;
    sound->spinEnter();
    packages().update(frameAt(t));
    sound->leave();
    platform::mixSoundOutput();
  }
  EXPECT_TRUE(music->stopSound(false));

  const std::string wav = readHostFile(dir.host() + "/sound.wav");
  ASSERT_GT(wav.size(), 44u);
  std::vector<int16_t> out((wav.size() - 44) / 2);
  std::memcpy(out.data(), wav.data() + 44, out.size() * 2);
  const size_t frames = out.size() / 2;
  ASSERT_GE(frames, size_t(3.55 * kRate));

  // Which note sounds in 40 ms around each 10 ms step (-1: none).
  const size_t span = size_t(0.04 * kRate);
  auto noteAt = [&](double centre) {
    const size_t first = size_t((centre - 0.02) * kRate);
    int best = -1;
    double most = 0.0;
    for (size_t k = 0; k < tune().size(); ++k) {
      const double p = tonePower(out, first, span, tune()[k].hertz, kRate);
      if (p > most) {
        most = p;
        best = int(k);
      }
    }
    // A tone of amplitude A gives about (A * span / 4)^2; silence nothing.
    const double floor = std::pow(1000.0 * double(span) / 4.0, 2.0);
    return most > floor ? best : -1;
  };
  std::vector<double> onsets(tune().size(), -1.0);
  for (double c = 0.02; c < 3.5; c += 0.01) {
    const int k = noteAt(c);
    // A note counts from the first of three steps in a row that hear it.
    if (k >= 0 && onsets[size_t(k)] < 0.0 && noteAt(c + 0.01) == k && noteAt(c + 0.02) == k) {
      onsets[size_t(k)] = c;
    }
  }
  for (size_t k = 0; k < tune().size(); ++k) {
    SCOPED_TRACE(tune()[k].hertz);
    EXPECT_NEAR(tune()[k].start, onsets[k], 0.05);
  }
  EXPECT_EQ(0, noteAt(0.35));  // the first note well inside itself
  EXPECT_EQ(1, noteAt(1.25));
  EXPECT_EQ(2, noteAt(2.5));
  EXPECT_EQ(-1, noteAt(3.35));  // past the end the ring plays zeros
}

}  // namespace
