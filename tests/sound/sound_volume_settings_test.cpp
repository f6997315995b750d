// The volume record's options section and the default volumes of the sound
// settings reader.
#include <gtest/gtest.h>

#include <string>

#include "core/config_store.h"
#include "platform/mixer/mixer.h"
#include "sound/sound_system.h"
#include "sound/sound_volume_settings.h"
#include "tests/support/test_support.h"

namespace {

// The system mixer's presence, set before the sound system looks for it.
struct VolumeMixerPresence {
  // Resets before setting the presence, so nothing an earlier test left in the mixer counts.
  explicit VolumeMixerPresence(bool present) {
    platform::test::resetMixer();
    platform::test::setMixerDevicesPresent(present);
  }
  ~VolumeMixerPresence() { platform::test::resetMixer(); }
};

class SoundVolumeSettingsTest : public ::testing::Test {
 protected:
  // The members are already built when this body runs, so both globals point at finished objects;
  // SoundSystem's own constructor ran before g_config was set here.
  SoundVolumeSettingsTest() {
    g_config = &config;
    g_sound = &sound;
  }
  // Clears the globals before the members are destroyed, so neither is left pointing at a dead
  // object.
  ~SoundVolumeSettingsTest() override {
    g_sound = nullptr;
    g_config = nullptr;
  }
  // Feeds config one entry per line. Only text ended by a newline is taken: a last line without
  // one is dropped, so each literal passed here ends in \n.
  void text(const std::string& lines) {
    std::vector<std::string> split;
    size_t at = 0;
    for (size_t end; (end = lines.find('\n', at)) != std::string::npos; at = end + 1) {
      split.push_back(lines.substr(at, end - at));
    }
    config.parseText(split, false, false);
  }

  ConfigStore config;
  // Without the system mixer the record's master is the only one.
  VolumeMixerPresence mixer{false};
  // Declared after mixer, so it is built once the devices are gone and destroyed before the mixer
  // is reset.
  SoundSystem sound;
};

}  // namespace

TEST_F(SoundVolumeSettingsTest, ReadKeepsAbsoluteVolumesInRangeAndMissingKeysAsTheyWere) {
  // Covers a plain value, a negative one (-0.25 reads as 0.25), one above the range (3 becomes 1),
  // a word, and a decimal comma. There is no ambient_loop key.
  text("[sound]\nmaster = 0.5\neffect = -0.25\nvoice = 3\nambient = loud\nmusic = 0,75\n");
  SoundVolumeSettings v;
  // Neither preset equals a value in the text: 0.3 has to be replaced, while 0.35 has to survive
  // for want of a key.
  v.channels[SOUND_CHANNEL_AMBIENT].volume = 0.3f;
  v.channels[SOUND_CHANNEL_AMBIENT_LOOP].volume = 0.35f;
  v.read("sound");
  EXPECT_EQ(1u, v.loaded);
  EXPECT_FLOAT_EQ(0.5f, v.master.volume);
  EXPECT_FLOAT_EQ(0.25f, v.channels[SOUND_CHANNEL_EFFECT].volume);
  EXPECT_FLOAT_EQ(1.0f, v.channels[SOUND_CHANNEL_VOICE].volume);
  EXPECT_FLOAT_EQ(0.75f, v.channels[SOUND_CHANNEL_MUSIC].volume);
  EXPECT_FLOAT_EQ(0.35f, v.channels[SOUND_CHANNEL_AMBIENT_LOOP].volume);
  // A text that is no number reads as -12345: held to the range.
  EXPECT_FLOAT_EQ(1.0f, v.channels[SOUND_CHANNEL_AMBIENT].volume);
}

TEST_F(SoundVolumeSettingsTest, WriteGivesTheSectionItsCommentAndAsksForASave) {
  // Six different volumes, so a value written under the wrong key would show. None needs more than
  // two decimals, so the written text loses nothing.
  SoundVolumeSettings v;
  v.master.volume = 0.8f;
  v.channels[SOUND_CHANNEL_EFFECT].volume = 0.6f;
  v.channels[SOUND_CHANNEL_VOICE].volume = 0.7f;
  v.channels[SOUND_CHANNEL_AMBIENT].volume = 0.5f;
  v.channels[SOUND_CHANNEL_AMBIENT_LOOP].volume = 0.25f;
  v.channels[SOUND_CHANNEL_MUSIC].volume = 0.0f;
  v.write("sound");
  EXPECT_EQ(1, config.saveRequest);
  EXPECT_EQ(
      "\r\n\r\n;Set sound channels volumes in range 0..1\r\n"
      "[sound]\r\n"
      "ambient      = 0.50\r\n"
      "ambient_loop = 0.25\r\n"
      "effect       = 0.60\r\n"
      "master       = 0.80\r\n"
      "music        = 0.00\r\n"
      "voice        = 0.70\r\n"
      "\r\n",
      config.iniText(0));
  SoundVolumeSettings back;
  back.read("sound");
  // read marks its record as loaded, but v was filled by hand, so the flag is matched before
  // comparing.
  v.loaded = 1;
  EXPECT_TRUE(back == v);
}

TEST_F(SoundVolumeSettingsTest, TheReaderKeepsTheDefaultsAndFillsAnUnloadedRecord) {
  text("[setup-defaults]\ndef_volume_efect = 0.1\ndef_volume_ambient = 0.2\n"
       "def_volume_voice = 0.3\n");
  readSoundConfig();
  const SoundDefaultVolumes& d = soundDefaultVolumes();
  EXPECT_FLOAT_EQ(0.1f, d.effect);
  EXPECT_FLOAT_EQ(0.2f, d.ambient);
  EXPECT_FLOAT_EQ(0.3f, d.voice);
  EXPECT_FLOAT_EQ(0.4f, d.music);   // code default
  EXPECT_FLOAT_EQ(0.8f, d.master);  // code default
  // The record was not loaded, so it takes the defaults; the one ambient default of 0.2 serves
  // both ambient channels.
  const SoundVolumeSettings& v = sound.volumes;
  EXPECT_FLOAT_EQ(0.1f, v.channels[SOUND_CHANNEL_EFFECT].volume);
  EXPECT_FLOAT_EQ(0.2f, v.channels[SOUND_CHANNEL_AMBIENT].volume);
  EXPECT_FLOAT_EQ(0.2f, v.channels[SOUND_CHANNEL_AMBIENT_LOOP].volume);
  EXPECT_FLOAT_EQ(0.3f, v.channels[SOUND_CHANNEL_VOICE].volume);
  EXPECT_FLOAT_EQ(0.4f, v.channels[SOUND_CHANNEL_MUSIC].volume);
  EXPECT_FLOAT_EQ(0.8f, v.master.volume);

  // A loaded record keeps its volumes.
  sound.volumes.loaded = 1;
  // Differs from the 0.1 default, so a second fill would show.
  sound.volumes.channels[SOUND_CHANNEL_EFFECT].volume = 0.9f;
  readSoundConfig();
  EXPECT_FLOAT_EQ(0.9f, sound.volumes.channels[SOUND_CHANNEL_EFFECT].volume);
  EXPECT_FALSE(sound.hasSystemVolume());
}

TEST_F(SoundVolumeSettingsTest, WhileTheSystemMixerHoldsTheMasterItReadsAndWritesAsOne) {
  platform::test::setMixerDevicesPresent(true);
  // The fixture's sound was built without devices, so a second system is built now that they are
  // present.
  SoundSystem withMixer;
  ASSERT_TRUE(withMixer.hasSystemVolume());
  // The record is not handed a sound system, so the test swaps the global one around read and
  // write.
  g_sound = &withMixer;
  text("[sound]\nmaster = 0.5\nmusic = 0.25\n");
  SoundVolumeSettings v;
  v.read("sound");
  EXPECT_EQ(1u, v.loaded);
  EXPECT_FLOAT_EQ(1.0f, v.master.volume);
  EXPECT_FLOAT_EQ(0.25f, v.channels[SOUND_CHANNEL_MUSIC].volume);
  v.master.volume = 0.3f;
  v.write("sound");
  EXPECT_NE(std::string::npos, config.iniText(0).find("master       = 1.00\r\n"))
      << config.iniText(0);
  // The channels are written as they are.
  EXPECT_NE(std::string::npos, config.iniText(0).find("music        = 0.25\r\n"));
  // withMixer ends with this body, so the global goes back to the fixture's system first.
  g_sound = &sound;
}
