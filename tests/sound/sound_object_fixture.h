// The sound fixture with what the sound object tests share: unit volumes,
// resources by channel and file, sounds made from them and the volume a
// voice's platform buffer holds.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "sound/sound.h"
#include "sound/sound_buffer.h"
#include "sound/sound_resource.h"
#include "sound/sound_script.h"
#include "sound/sound_voice.h"
#include "tests/sound/sound_fixture.h"

namespace soundtest {

class SoundObjectFixture : public SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    setUnitVolumes();
  }

  // Every master and channel factor 1.
  void setUnitVolumes() {
    sound->volumes.master.volume = 1.0f;
    sound->volumes.master.factor = 1.0f;
    for (SoundChannelVolume& c : sound->volumes.channels) c = SoundChannelVolume{1.0f, 1.0f};
  }

  SoundResource& resource(int32_t channel, const char* file) {
    SoundResource* found = packages().get(channel, file);
    EXPECT_NE(nullptr, found) << file;
    return *found;
  }

  std::unique_ptr<Sound> make(int32_t channel, const char* file, const char* name,
                              bool loop = false, bool is3D = false) {
    return std::make_unique<Sound>(resource(channel, file), name, loop, is3D);
  }

  // The DirectSound volume of the sound's voice buffer; 1 (never a volume)
  // when it has none.
  static int32_t bufferVolume(const Sound& s) {
    if (!s.voice() || !s.voice()->buffer().dsBuffer) return 1;
    int32_t volume = 1;
    s.voice()->buffer().dsBuffer->GetVolume(&volume);
    return volume;
  }
};

}  // namespace soundtest
