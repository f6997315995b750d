// Video profiles: construction and the safe profile, the section video as
// written (golden text) and read, the defaults for the machine's card, the
// desktop resolution and the place of a profile in the mode list.
#include <string>
#include <vector>

#include "render/video_settings.h"
#include "tests/render/video_fixture.h"

namespace {

// Cuts the text at each "\r\n" and drops the separators; a lone "\n" does not split. Two
// separators in a row give an empty string, so the blank lines of a section stay in the list.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(text.substr(at, end - at));
  }
  // A last line without its line end is kept as well. Text that ends in "\r\n", as kVideoSection
  // does, leaves `at` equal to the size, so no extra empty line is added.
  if (at < text.size()) lines.push_back(text.substr(at));
  return lines;
}

// The profile that kVideoSection spells out. Each enumeration field is a zero-based index into the
// value list under its key: aa = 2 is "4x" (none, 2x, 4x) and frequency = 6 is "85". A change here
// needs the same change in the text, because the write test and the read test compare the two.
VideoSettings sampleProfile() {
  VideoSettings s;
  s.windowMode = 1;
  s.resWidth = 800;
  s.resHeight = 600;
  s.adapter = 0;
  // A quarter has an exact binary form, so the "0.25" in the text reads back to the same float and
  // whole profiles can be compared for equality.
  s.gamma = 0.25f;
  s.bits = 1;
  s.aa = 2;
  s.details = 1;
  s.texture = 2;
  s.vSync = 3;
  s.nmap = 0;
  s.water = 1;
  s.waterReflection = 0;
  s.quality = 2;
  s.shadows = 2;
  s.frequency = 6;
  s.sprite = 1;
  s.ppDepth = 1;
  s.ppBloom = 0;
  return s;
}

// The section as the options file holds it, written by hand from the key
// table: names in byte order padded to the longest, each enumeration with
// its comment and the list of its values, the current one starred.
const char* const kVideoSection =
    "[video]\r\n"
    "\r\n;Select fullscreen anti aliasing power\r\n;Possible values is:\r\n"
    ";    none\r\n"
    ";    2x\r\n"
    ";   *4x\r\n"
    ";    8x\r\n"
    "aa              = 4x\r\n"
    "adapter         = 0\r\n"
    "\r\n;Change depth buffer precision (old PC support purpose)\r\n;Possible values is:\r\n"
    ";    16\r\n"
    ";   *32\r\n"
    "bits            = 32\r\n"
    "\r\n;Change graphic details\r\n;Possible values is:\r\n"
    ";    minimum\r\n"
    ";   *normal\r\n"
    ";    high\r\n"
    "details         = normal\r\n"
    "\r\n;Choise screen refresh rate\r\n;Possible values is:\r\n"
    ";    AUTO\r\n"
    ";    50\r\n"
    ";    60\r\n"
    ";    65\r\n"
    ";    70\r\n"
    ";    75\r\n"
    ";   *85\r\n"
    ";    100\r\n"
    "frequency       = 85\r\n"
    "\r\n;Change screen brightness (gamma). default value = 0, in range -1..0..1\r\n"
    "gamma           = 0.25\r\n"
    "\r\n;Normal maps texture quality\r\n;Possible values is:\r\n"
    ";   *low\r\n"
    ";    normal\r\n"
    ";    high\r\n"
    "nmap            = low\r\n"
    "\r\n;Bloom effect\r\n;Possible values is:\r\n"
    ";   *no\r\n"
    ";    yes\r\n"
    "pp_bloom        = no\r\n"
    "\r\n;Depth of field effect\r\n;Possible values is:\r\n"
    ";    no\r\n"
    ";   *yes\r\n"
    "pp_depth        = yes\r\n"
    "\r\n;Select main textures quality\r\n;Possible values is:\r\n"
    ";    low\r\n"
    ";    normal\r\n"
    ";   *high\r\n"
    "quality         = high\r\n"
    "res_height      = 600\r\n"
    "res_width       = 800\r\n"
    "\r\n;Shadows type\r\n;Possible values is:\r\n"
    ";    no\r\n"
    ";    yes\r\n"
    ";   *soft\r\n"
    "shadows         = soft\r\n"
    "\r\n;Select 2D sprites quality (old video cards support purpose)\r\n;Possible values is:\r\n"
    ";    minimum\r\n"
    ";   *low\r\n"
    ";    normal\r\n"
    "sprite          = low\r\n"
    "\r\n;Change texture filtering power (anisotropy)\r\n;Possible values is:\r\n"
    ";    min\r\n"
    ";    normal\r\n"
    ";   *max\r\n"
    "texture         = max\r\n"
    "\r\n;Select video synchronization type\r\n;Possible values is:\r\n"
    ";    None\r\n"
    ";    Default\r\n"
    ";    one\r\n"
    ";   *two\r\n"
    ";    three\r\n"
    ";    four\r\n"
    "vSync           = two\r\n"
    "\r\n;Choise water shader quality\r\n;Possible values is:\r\n"
    ";    low\r\n"
    ";   *normal\r\n"
    ";    high\r\n"
    "water           = normal\r\n"
    "\r\n;Enable real-time water reflection\r\n;Possible values is:\r\n"
    ";   *no\r\n"
    ";    yes\r\n"
    "waterReflection = no\r\n"
    "\r\n;In window mode game performance slightly degrade\r\n"
    "windowMode      = YES\r\n"
    "\r\n";

}  // namespace

// Index 1 is the player's profile and is current from the start; index 0 is the safe one, with the
// smaller 640x480 mode and the lowest texture filtering.
TEST_F(VideoTest, ProfilesStartWithTheirDefaultsAndTheSafeOne) {
  VideoSystem& v = makeVideo(false);
  EXPECT_EQ(1, v.currentProfile);
  EXPECT_EQ(DEVICE_CREATE, v.state);
  EXPECT_FLOAT_EQ(1280.0f, v.screenWidth);
  EXPECT_FLOAT_EQ(1024.0f, v.screenHeight);
  const VideoSettings& user = v.profiles[1];
  EXPECT_EQ(0, user.windowMode);
  EXPECT_EQ(1024, user.resWidth);
  EXPECT_EQ(768, user.resHeight);
  EXPECT_EQ(2, user.details);
  EXPECT_EQ(1, user.texture);
  EXPECT_EQ(2, user.vSync);
  EXPECT_EQ(2, user.water);
  EXPECT_EQ(1, user.shadows);
  const VideoSettings& safe = v.profiles[0];
  EXPECT_EQ(0, safe.windowMode);
  EXPECT_EQ(640, safe.resWidth);
  EXPECT_EQ(480, safe.resHeight);
  EXPECT_EQ(0, safe.texture);
  EXPECT_EQ(1, safe.vSync);
  // Either message passes, since what is logged about the processor depends on the machine that
  // runs the test.
  EXPECT_TRUE(log.contains("CPU(s)") || log.contains("architecture unknown"));
}

TEST_F(VideoTest, TheSectionIsWrittenWithItsCommentsAndValueLists) {
  config.clear();
  // Zeroed first, so that the 1 expected below can only come from the calls made in this test.
  config.saveRequest = 0;
  sampleProfile().writeIni("video");
  EXPECT_EQ(kVideoSection, config.iniText(0));
  EXPECT_EQ(1, config.saveRequest);
}

// The reverse of the write test. The profile that is read into starts with other values, such as a
// height of 768 against the sample's 600, so equality shows that the keys were taken from the text
// and not left at their defaults.
TEST_F(VideoTest, TheWrittenSectionReadsBackIntoTheSameProfile) {
  config.clear();
  config.parseText(linesOf(kVideoSection), false, false);
  VideoSettings read;
  read.readIni("video");
  EXPECT_EQ(sampleProfile(), read);
}

TEST_F(VideoTest, ReadingKeepsTheCurrentValueOfAMissingOrInvalidKey) {
  config.clear();
  config.parseText({"[video]", "aa = 16x", "details = HIGH", "res_width = 1280", "vSync = three",
                    "windowMode = on"},
                   false, false);
  VideoSettings s;
  // Set by hand to a value other than 0, so that keeping the current value can be told from a
  // reset to the first entry.
  s.aa = 1;
  s.readIni("video");
  EXPECT_EQ(1, s.aa);  // no such value: the current one stays
  EXPECT_TRUE(log.has("Invalid enum value in INI variable [aa]: 16x"));
  EXPECT_EQ(2, s.details);  // names match without regard to case
  EXPECT_EQ(1280, s.resWidth);
  // The text has no res_height, so the height the profile was constructed with remains, although
  // res_width beside it has changed.
  EXPECT_EQ(768, s.resHeight);
  // "three" is the fifth name in the list None, Default, one, two, three, four, hence index 4.
  EXPECT_EQ(4, s.vSync);
  EXPECT_EQ(1, s.windowMode);
}

TEST_F(VideoTest, AFixedFunctionDeviceForcesTheShaderOptionsOffWhenRead) {
  VideoSystem& v = makeVideo(false);
  config.clear();
  config.parseText({"[video]", "details = high", "water = high", "waterReflection = yes",
                    "shadows = soft", "nmap = high"},
                   false, false);
  // The flag is raised after the text was parsed, so the options are forced to 0 by readIni itself
  // and the parsed text still says "high". The device must therefore know its abilities before a
  // profile is read.
  v.device.fixedFunction = true;
  VideoSettings s;
  s.readIni("video");
  EXPECT_EQ(0, s.details);
  EXPECT_EQ(0, s.water);
  EXPECT_EQ(0, s.waterReflection);
  EXPECT_EQ(0, s.shadows);
  // The normal map quality is not among the forced options: "high" still arrives as index 2.
  EXPECT_EQ(2, s.nmap);
}

TEST_F(VideoTest, DefaultsFollowTheCardAndTheDesktop) {
  struct Case {
    const char* name;
    bool fixed;
    bool lowEnd;
    bool useDesktop;
    int details, width, height, quality;
    bool imported;
  };
  // The width and height columns count only in the rows without the desktop; for an imported
  // resolution the loop expects 1280x1024 instead. Details fall from 2 to 1 on a low-end card and
  // to 0 on a fixed-function one, which also lowers the quality to 0.
  const Case cases[] = {
      {"shaders, desktop", false, false, true, 2, 1024, 768, 1, true},
      {"low end, desktop", false, true, true, 1, 1024, 768, 1, true},
      {"fixed, no desktop", true, false, false, 0, 800, 600, 0, false},
      {"shaders, no desktop", false, false, false, 2, 1024, 768, 1, false},
  };
  platform::test::setScreenSize(1280, 1024);
  VideoSystem& v = makeVideo();
  for (const Case& c : cases) {
    setKey("game", "useDesktopResolution", c.useDesktop ? "yes" : "no");
    v.device.fixedFunction = c.fixed;
    v.device.lowEnd = c.lowEnd;
    VideoSettings s;
    // These three start away from the expected defaults, so the zeros checked below prove that
    // setDefaults overwrites a used profile.
    s.windowMode = 1;
    s.aa = 3;
    s.gamma = 0.5f;
    // Without this, the import message of the second row would still be in the log when the third
    // row expects it to be absent.
    log.clear();
    // The result tells whether the desktop resolution was imported, not whether the defaults were
    // set: the rows that return false still get all their values.
    EXPECT_EQ(c.imported, s.setDefaults()) << c.name;
    EXPECT_TRUE(log.has("Get video INI defaults")) << c.name;
    EXPECT_EQ(c.details, s.details) << c.name;
    const int width = c.imported ? 1280 : c.width;
    const int height = c.imported ? 1024 : c.height;
    EXPECT_EQ(width, s.resWidth) << c.name;
    EXPECT_EQ(height, s.resHeight) << c.name;
    EXPECT_EQ(c.quality, s.quality) << c.name;
    EXPECT_EQ(c.imported, log.has("Import desktop resolution 1280x1024")) << c.name;
    EXPECT_EQ(0, s.windowMode) << c.name;
    EXPECT_EQ(0, s.aa) << c.name;
    EXPECT_EQ(0, s.vSync) << c.name;
    EXPECT_EQ(2, s.sprite) << c.name;
    EXPECT_FLOAT_EQ(0.0f, s.gamma) << c.name;
  }
}

TEST_F(VideoTest, AMissingResolutionFallsBackToTheDesktopInTheModeList) {
  VideoSystem& v = makeVideo();
  VideoSettings s;
  s.resWidth = 800;
  s.resHeight = 600;
  // Compared with the device's own lookup rather than a fixed number, so the order of the mode
  // list does not matter.
  EXPECT_EQ(v.device.findMode(800, 600), s.findModeIndex());
  s.resWidth = 1000;
  s.resHeight = 700;
  // The search also changes the profile: 1000x700 is not in the list, so the desktop's 1024x768 is
  // written into it and that mode's index is returned.
  EXPECT_EQ(v.device.findMode(1024, 768), s.findModeIndex());
  EXPECT_EQ(1024, s.resWidth);
  EXPECT_EQ(768, s.resHeight);
}

TEST_F(VideoTest, AResolutionMissingWithTheDesktopToo) {
  // Replaced before makeVideo so that the device works from this list, which holds neither the
  // requested 1000x700 nor the desktop's 1024x768.
  platform::test::d3d9Script().adapters[0].modes = {{800, 600, 60, platform::D3DFMT_X8R8G8B8},
                                                    {1280, 1024, 60, platform::D3DFMT_X8R8G8B8}};
  makeVideo();
  VideoSettings s;
  s.resWidth = 1000;
  s.resHeight = 700;
  // Both lookups miss, which gives -1. The profile has been changed by then, so a caller that gets
  // -1 cannot count on finding its old resolution there.
  EXPECT_EQ(-1, s.findModeIndex());
  EXPECT_EQ(1024, s.resWidth);  // the desktop's, imported on the way
}
