// The buffers' play cursors on an audio output: they move with the frames
// the output has taken, not with the clock, so a refill keyed to them keeps
// the pace of what is really played; the mixer hands the output what the
// cursors passed. The output here is a stand-in whose taken frames the test
// sets, on the fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/dsound/dsound.h"
#include "platform/dsound/sound_output.h"
#include "tests/platform/dsound/dsound_fixture.h"

using namespace platform;

namespace {

// An output that starts with `lead` frames of silence and takes what the
// test tells it to, never more than it was given.
class SteppedOutput : public SoundOutput {
 public:
  explicit SteppedOutput(uint64_t lead) : m_lead(lead) {}
  bool open(uint32_t rate, std::string*) override {
    m_rate = rate;
    m_written = m_lead;
    m_taken = 0;
    ++opens;
    return true;
  }
  uint32_t rate() const override { return m_rate; }
  void write(const int16_t* samples, size_t frames) override {
    received.insert(received.end(), samples, samples + frames * 2);
    m_written += frames;
  }
  uint64_t framesTaken() const override { return m_taken; }
  void take(uint64_t frames) { m_taken = std::min(m_taken + frames, m_written); }

  std::vector<int16_t> received;
  int opens = 0;

 private:
  uint64_t m_lead;
  uint32_t m_rate = 0;
  uint64_t m_written = 0;
  uint64_t m_taken = 0;
};

class DsoundPacingTest : public DsoundTestBase {
 protected:
  DsoundPacingTest() : DsoundTestBase("DsoundPacingTestWindow") {}

  void SetUp() override {
    DsoundTestBase::SetUp();
    output = std::make_shared<SteppedOutput>(4410);
    test::useSoundOutput(output);
  }

  // A playing buffer of `frames` stereo frames at 44.1 kHz whose frame i is
  // (i, -i) (wrapping at 16 bits).
  IDirectSoundBuffer* playRamp(uint32_t frames, bool loop = false) {
    const WAVEFORMATEX f = pcm(2, 44100);
    IDirectSoundBuffer* b =
        createBuffer(f, frames * f.nBlockAlign, DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2);
    if (!b) return nullptr;
    void* p = nullptr;
    uint32_t n = 0;
    EXPECT_EQ(DS_OK, b->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER));
    std::vector<int16_t> data(frames * 2);
    for (uint32_t i = 0; i < frames; ++i) {
      data[i * 2] = int16_t(i);
      data[i * 2 + 1] = int16_t(-int32_t(i));
    }
    std::memcpy(p, data.data(), n);
    EXPECT_EQ(DS_OK, b->Unlock(p, n, nullptr, 0));
    EXPECT_EQ(DS_OK, b->Play(0, 0, loop ? DSBPLAY_LOOPING : 0));
    return b;
  }

  std::shared_ptr<SteppedOutput> output;
};

TEST_F(DsoundPacingTest, ThePlayCursorMovesWithTheFramesTheOutputTook) {
  IDirectSoundBuffer* b = playRamp(44100, true);
  ASSERT_NE(nullptr, b);
  // Time passing on the clock alone moves nothing.
  test::advanceFakeClock(0.5);
  EXPECT_EQ(0u, playCursor(b));
  output->take(441);
  uint32_t write = 0;
  EXPECT_EQ(441u * 4, playCursor(b, &write));
  // The write cursor keeps its lead of 10 ms ahead of the play cursor.
  EXPECT_EQ((441u + 441u) * 4, write);
  output->take(1000);
  test::advanceFakeClock(2.0);
  EXPECT_EQ(1441u * 4, playCursor(b));
}

TEST_F(DsoundPacingTest, ABufferDoesNotEndWhileTheOutputTakesNothing) {
  IDirectSoundBuffer* b = playRamp(2205);
  ASSERT_NE(nullptr, b);
  test::advanceFakeClock(1.0);
  uint32_t status = 0;
  ASSERT_EQ(DS_OK, b->GetStatus(&status));
  EXPECT_EQ(DSBSTATUS_PLAYING, status);
  output->take(2204);
  ASSERT_EQ(DS_OK, b->GetStatus(&status));
  EXPECT_EQ(DSBSTATUS_PLAYING, status);
  EXPECT_EQ(2204u * 4, playCursor(b));
  // Its last frame taken, the buffer has ended with the cursor back at 0.
  output->take(1);
  ASSERT_EQ(DS_OK, b->GetStatus(&status));
  EXPECT_EQ(0u, status);
  EXPECT_EQ(0u, playCursor(b));
}

TEST_F(DsoundPacingTest, TheMixHandsTheOutputWhatTheCursorsPassed) {
  IDirectSoundBuffer* b = playRamp(44100, true);
  ASSERT_NE(nullptr, b);
  test::advanceFakeClock(0.25);
  mixSoundOutput();
  EXPECT_TRUE(output->received.empty());
  // Frames 0..999, then 1000..1499: the buffer's own samples in order, each
  // stretch as the output took it.
  const struct {
    uint64_t take;
    uint32_t from;
  } steps[] = {{1000, 0}, {500, 1000}, {1, 1500}};
  for (const auto& step : steps) {
    output->received.clear();
    output->take(step.take);
    mixSoundOutput();
    ASSERT_EQ(step.take * 2, output->received.size()) << "from frame " << step.from;
    for (uint32_t i = 0; i < step.take; ++i) {
      ASSERT_EQ(int16_t(step.from + i), output->received[i * 2]) << i;
      ASSERT_EQ(int16_t(-int32_t(step.from + i)), output->received[i * 2 + 1]) << i;
    }
  }
  EXPECT_EQ(1501u * 4, test::bufferBytesMixed(b));
}

TEST_F(DsoundPacingTest, AnOutputOpenedAgainAtAnotherRateGoesOnFromWhereTheTimeStood) {
  IDirectSoundBuffer* b = playRamp(44100, true);
  ASSERT_NE(nullptr, b);
  output->take(441);
  mixSoundOutput();
  EXPECT_EQ(441u * 4, playCursor(b));
  // The primary buffer at 22.05 kHz: the next mix opens the output again.
  IDirectSoundBuffer* primary = createPrimary();
  ASSERT_NE(nullptr, primary);
  ASSERT_EQ(DS_OK, device->SetCooperativeLevel(makeWindow(), DSSCL_PRIORITY));
  WAVEFORMATEX half = pcm(2, 22050);
  ASSERT_EQ(DS_OK, primary->SetFormat(&half));
  output->take(100);  // taken before the new open: lost with it
  test::advanceFakeClock(0.1);
  mixSoundOutput();
  EXPECT_EQ(2, output->opens);
  EXPECT_EQ(22050u, output->rate());
  const uint32_t before = playCursor(b);
  EXPECT_GE(before, 441u * 4);
  // A tenth of a second at the new rate is a tenth of a second of the
  // 44.1 kHz buffer.
  output->take(2205);
  EXPECT_EQ(before + 4410u * 4, playCursor(b));
}

}  // namespace
