// The whole sample game as `./run-game.sh` runs it: the built program on the
// sample run-time root, on the real clock, with the per-user settings that
// script writes. The run tells one story: the scene loads, the menu opens
// and its movie plays, the movie's start plays the main dialog, the
// dialog's end begins the quest whose event opens the door, the pointer on
// the door finds its screen action, the game is saved and restored, and the
// script quits. Every subsystem of the game's view, voice and face shows
// itself in the run's log by one line, listed below by the class or global
// that stands for it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_backend.h"
#include "platform/files.h"
#include "platform/library.h"
#include "tests/support/sample_root_copy.h"
#include "tests/support/silent_stretches.h"
#include "tests/support/test_support.h"
#include "world/rain_grid.h"

namespace {

struct StoryRun {
  int exitCode = -1;
  std::vector<std::string> lines;  // the log's texts, without time and level
  std::vector<std::string> levels;  // each line's level label ("Error", "Info", ...)
  // The rain map the run traced ("game.raindata" in the rain folder beside
  // the program; empty when none was written) and whether the traced
  // segment's picture was kept under the per-user log folder.
  std::string rainData;
  bool rainPicture = false;
  // What the sound device played, as the headless run captured it
  // (`./run-game.sh` keeps it as build/capture/sound.wav): 16-bit stereo.
  std::vector<int16_t> sound;
};

// The level label of a log line: the word between the time and "| ".
std::string storyLineLevel(const std::string& line) {
  const size_t bar = line.find("| ");
  if (bar == std::string::npos || bar < 10) return std::string();
  size_t end = bar;
  while (end > 0 && line[end - 1] == ' ') --end;
  size_t begin = line.rfind(' ', end - 1);
  return begin == std::string::npos ? std::string() : line.substr(begin + 1, end - begin - 1);
}

// The text of a log line: what follows "| ".
std::string storyLineText(const std::string& line) {
  const size_t bar = line.find("| ");
  return bar == std::string::npos ? line : line.substr(bar + 2);
}

StoryRun runStory() {
  StoryRun run;
  namespace fs = std::filesystem;
  // The run on a root of its own: it writes its rain map there, and other
  // runs of the game (the desktop story's, the tools' tests') use theirs.
  SampleRootCopy root;
  if (!root.ok()) return run;
  std::error_code ec;
  TempDir home;
  // The settings `./run-game.sh` gives a first run, and the device the game
  // takes by default (no ENGINE_D3D9), headless as on a machine without a
  // display, whatever an earlier test of this program left in its
  // environment (an X server's display, say).
  std::string settings = "[debug]\r\nsound_log = yes\r\n";
  std::istringstream profile(
      readHostFile(std::string(testSourceDir()) + "/sample/profiles/effects/setup.ini"));
  for (std::string line; std::getline(profile, line);) settings += line + "\r\n";
  home.writeFile("data/fenwold/harbour lights/setup.ini", settings);
  // Its sound captured as `./run-game.sh` captures it, and only the first
  // of its frames.
  TempDir capture;
  const std::string command = cleanGameEnvironment() + "ENGINE_PLATFORM=headless XDG_DATA_HOME='" +
                              home.hostPath("data") + "' XDG_RUNTIME_DIR='" + home.host() +
                              "' ENGINE_CAPTURE='" + capture.host() +
                              "' ENGINE_CAPTURE_EVERY=999999 '" + root.game() + "' >/dev/null 2>&1";
  // The run writes its own rain map: none is left from an earlier one.
  const fs::path rainData = root.hostPath("bin/.text/setup/rain/game.raindata");
  fs::remove(rainData, ec);
  const int status = std::system(command.c_str());
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (fs::is_regular_file(rainData, ec)) run.rainData = readHostFile(rainData.string());
  run.rainPicture =
      fs::is_regular_file(home.hostPath("data/fenwold/harbour lights/log/RainMap/rain0_0.tga"), ec);
  const std::string wav = readHostFile(capture.hostPath("sound.wav"));
  if (wav.size() > 44) {
    run.sound.resize((wav.size() - 44) / 2);
    std::memcpy(run.sound.data(), wav.data() + 44, run.sound.size() * 2);
  }
  for (const auto& entry : fs::recursive_directory_iterator(home.hostPath("data"), ec)) {
    if (entry.path().filename() != "game.log") continue;
    std::istringstream in(readHostFile(entry.path().string()));
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      run.lines.push_back(storyLineText(line));
      run.levels.push_back(storyLineLevel(line));
    }
  }
  return run;
}

int findStoryLine(const std::vector<std::string>& lines, const std::string& part, int from = 0) {
  for (size_t i = size_t(from); i < lines.size(); ++i) {
    if (lines[i].find(part) != std::string::npos) return int(i);
  }
  return -1;
}

class SampleStory : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { run = new StoryRun(runStory()); }
  static void TearDownTestSuite() {
    delete run;
    run = nullptr;
  }
  static std::string all() {
    std::string text;
    for (const std::string& line : run->lines) text += line + "\n";
    return text;
  }
  static StoryRun* run;
};

StoryRun* SampleStory::run = nullptr;

TEST_F(SampleStory, TheStoryRunsInOrderAndTheProgramEndsWithZero) {
  ASSERT_FALSE(run->lines.empty()) << "the sample run-time root is made by sample_runtime";
  const std::vector<std::string> order = {
      "PUSH sfmodule [menu]",
      "quest_flash_cmd(movie_started, , , )",
      "--------- phrase 1 -------",
      "log():dialog [intro.start] subtitle visitor\\npc2_hello",
      "Dialog: Stopped voice [intro.start.npc2_hello]",
      "log():dialog [intro.start] subtitle visitor\\npc2_hello done",
      "Build quest [main]",
      "log():quest command open_door",
      "log():action layer over: spr:door",
      "log():actions test: ",
      "Save game [slot1] with name [",
      // The quest section is read while the saved game loads.
      ">>>>>>>READ quest stack (",
      "SUCCESS LOADED GAME [slot1]",
      "log():door after the restore: action 0",
      "log():menu after the restore: items ",
      "Called exit from script",
  };
  int at = 0;
  for (const std::string& part : order) {
    const int found = findStoryLine(run->lines, part, at);
    EXPECT_GE(found, 0) << "missing after line " << at << ": " << part << "\n" << all();
    if (found >= 0) at = found + 1;
  }
  EXPECT_EQ(0, run->exitCode) << all();
}

TEST_F(SampleStory, EverySubsystemShowsItselfInTheRun) {
  ASSERT_FALSE(run->lines.empty());
  struct Shown {
    const char* key;  // the class or global that stands for the subsystem
    // A part of the run's line that shows it working; null where a headless
    // run cannot show it (the comment says why).
    const char* line;
  };
  const Shown shown[] = {
      // Cameras.
      {"world.camera", "Set camera mode to [Fixed]. Now camera in [Fixed]"},
      {"game:camera", "Await for '[' symbol"},
      {"camera stack", "Set camera mode to [Game]. Now camera in [Player]"},
      {"World.Game", "Set camera mode to [Game]. Now camera in [Game]"},
      {"signal_area_camera_changed", "log():the automatic camera changed"},
      {"world.camera_mask", "log():visitor in a camera area: true"},
      // Sound.
      {"SoundSystem", "Set sound primary buffer quality to 44100Hz/16Bit/2Ch"},
      {"soundSection", "Allocated sound buffer [theme] for ["},
      {"OggSource", "log():music: music, 9.9 s"},
      {"SoundBuffer", "Sound buffer [click] played 17640 bytes"},
      {"sound aliases", "PUSH sound [wind] in [wind_loop]"},
      {"Sound", "log():click: AUTO-effect-"},
      {"sound", "log():music volume 80"},
      {"mixer", "Use system volume master API feature"},
      // Dialogs, quests and screen actions.
      {"DialogData", "log():dialog files: 1, first intro"},
      {"Dialog", "--------- phrase 1 -------"},
      {"dlg", "log():dialog Dialog plays: true"},
      {"SceneWaypoints", "log():waypoint objects at initialize: crate_2 true, visitor_1 true"},
      {"trigger", "log():trigger door_zone: "},
      {"SceneScreenActions", "log():action layer over: spr:door"},
      {"actions", "log():actions test: "},
      {"dlg_ commands", "log():dlg_hello(intro.start, intro, nul)"},
      // Its one caller, the rain-map tracer, keeps the picture of each
      // segment it traced with a surface in it (the rain map's test finds
      // the file).
      {"writeBlockToPath", "Rain map render tracer is DONE"},
      {"QuestData", "Build quest [main]"},
      {"QuestLogic", "ACTION [open] ->CASE [normal]0"},
      {"QuestStack", ">>>>>>>READ quest stack ("},
      {"quest", "log():quest begin main: true, name main"},
      // The interface.
      {"StillFrameSystem", "log():the interface takes the mouse"},
      {"StillFrameData", "Found SF loop: break all items parent links in loop:"},
      {"fireEvent", "log():intro onPlay"},
      {"tween", "log():title fades in: true"},
      {"UnicodeEdit", "log():player name edit: true, user name: true"},
      {"StillFrame", "log():menu items: "},
      {"FontResource", "log():title text: true, 14 glyphs"},
      {"StillFrameScriptDataItem", "log():menu buttons made: 3"},
      {"Texture", "log():button image: true, handler: true"},
      {"renderPass", "log():intro onStop"},
      {"style", "log():title style: true"},
      {"StillFrameHitArea", "log():glass image: true, alpha test: true"},
      {"text layout", "log():title text: true, 14 glyphs"},
      {"parent links", "Found SF loop: break sf [menu:sample_loop_a]"},
      {"item record", "log():glass copy: true"},
      {"Image", "log():button image: true, handler: true"},
      {"particles", "log():title sparks: true"},
      {"waves", "log():title colour at the start: 0.500 0.500 0.500"},
      {"text", "log():title text: true"},
      // Interface modules and Flash movies.
      {"SFModuleData", "PUSH sfmodule [particles]"},
      {"SFModuleScript", "log():menu opened: menu, items "},
      {"sfmanager", "PUSH sfmodule [menu]"},
      {"SFModule:call", "Call function [menu]--> menu__opened()"},
      {"delayed calls", "log():menu glow plays: true"},
      {"animations", "Call function [menu]--> menu__glow_done(start.glow, glow)"},
      {"SFLayer", "log():menu buttons made: 3"},
      {"SFModule", "log():menu opened: menu, items "},
      {"module save", "log():menu after the restore: items "},
      {"module items", "log():menu items: "},
      {"ambient", "PUSH sound [auto#amb@snd=rain_loop] in [rain_loop]"},
      {"FlashPlayerHost", "quest_flash_cmd(movie_started, , , )"},
      {"render_handler_d3d", "Release TGA Cache item [intro_swf_000]"},
      {"gameswf", "log():intro onStop"},
      {"patterns", "log():menu buttons made: 3"},
      {"Variable", "log():menu variable "},
  };
  std::string missing;
  for (const Shown& row : shown) {
    if (!row.line) continue;
    if (findStoryLine(run->lines, row.line) < 0) {
      missing += std::string(row.key) + ": " + row.line + "\n";
    }
  }
  EXPECT_EQ("", missing) << all();
  EXPECT_LT(findStoryLine(run->lines, "Not wired: ["), 0) << all();
}

// The adapter the platform's automatic choice of device names, made here as
// the game makes it: the GL renderer when an OpenGL context can be had, the
// software adapter otherwise.
std::string automaticAdapterName() {
  const char* forced = std::getenv("ENGINE_D3D9");
  const std::string kept = forced ? forced : "";
  ::unsetenv("ENGINE_D3D9");
  const platform::D3D9Backend before = platform::defaultD3D9Backend();
  platform::setDefaultD3D9Backend(platform::D3D9Backend::kAutomatic);
  std::string name;
  platform::HMODULE library = platform::LoadLibraryA("d3d9.dll");
  auto create = reinterpret_cast<platform::Direct3DCreate9Proc>(
      platform::GetProcAddress(library, "Direct3DCreate9"));
  if (platform::IDirect3D9* direct3D = create ? create(platform::D3D_SDK_VERSION) : nullptr) {
    platform::D3DADAPTER_IDENTIFIER9 id;
    if (direct3D->GetAdapterIdentifier(0, 0, &id) == platform::D3D_OK) name = id.Description;
    direct3D->Release();
  }
  if (library) platform::FreeLibrary(library);
  platform::setDefaultD3D9Backend(before);
  if (forced) ::setenv("ENGINE_D3D9", kept.c_str(), 1);
  return name;
}

// The run is made on the device the game takes by default, the one the docs
// describe: with an OpenGL context that is the OpenGL device, a
// fixed-function device whose adapter is the GL renderer.
TEST_F(SampleStory, TheRunTakesTheGamesDefaultDeviceAndNamesItsAdapter) {
  ASSERT_FALSE(run->lines.empty());
  const std::string adapter = automaticAdapterName();
  ASSERT_FALSE(adapter.empty());
  const bool software = findStoryLine(run->lines, "the software device is used") >= 0;
  EXPECT_EQ(software, platform::madeD3D9Backend() == platform::D3D9Backend::kSoftware) << all();
  // Either device reports shaders 2.0: the engine takes the shader path
  // at the profile's details and loads the shader package.
  const int detected = findStoryLine(run->lines, "Detected vs2.0 and ps2.0");
  EXPECT_GE(detected, 0) << all();
  EXPECT_GT(findStoryLine(run->lines, "Found Video accelerator: [" + adapter + "]", detected),
            detected)
      << all();
  EXPECT_GT(findStoryLine(run->lines, "DirectX render device connected to [0:HAL]", detected),
            detected)
      << all();
  EXPECT_LT(findStoryLine(run->lines, "Try connect to fixed pipeline"), 0) << all();
  EXPECT_LT(findStoryLine(run->lines, "Fail to load shaders data package"), 0) << all();
  // The story needs its visitor on every device, and the default profile's
  // details hide no model.
  EXPECT_LT(findStoryLine(run->lines, "NPC optimization: Hide object"), 0) << all();
}

// The run says how fast it drew each scene: the game's scene up to the
// saved game's load, the same scene loaded again up to the effects, and
// the effects, each once, in that order, with frames and seconds drawn.
TEST_F(SampleStory, TheRunSaysHowFastEachSceneDrew) {
  ASSERT_FALSE(run->lines.empty());
  const int loaded = findStoryLine(run->lines, "SUCCESS LOADED GAME [slot1]");
  const int effects = findStoryLine(run->lines, "Success load scene [effects]");
  ASSERT_GE(loaded, 0) << all();
  ASSERT_GT(effects, loaded) << all();
  const struct {
    const char* scene;
    int after;
  } expected[] = {{"game", 0}, {"game", loaded}, {"effects", effects}};
  int at = 0;
  for (const auto& e : expected) {
    const std::string head = std::string("Frames of scene [") + e.scene + "]: ";
    const int found = findStoryLine(run->lines, head, at);
    ASSERT_GE(found, e.after) << head << "\n" << all();
    int frames = 0;
    double seconds = 0.0, rate = 0.0;
    const std::string& line = run->lines[size_t(found)];
    ASSERT_EQ(3, std::sscanf(line.c_str() + line.find(head) + head.size(),
                             "%d in %lf s (%lf a second)", &frames, &seconds, &rate))
        << line;
    EXPECT_GT(frames, 0) << line;
    EXPECT_GT(seconds, 0.0) << line;
    EXPECT_NEAR(rate, frames / seconds, 0.05 + 0.01 * rate) << line;
    at = found + 1;
  }
  EXPECT_LT(findStoryLine(run->lines, "Frames of scene [", at), 0) << "a scene tallied twice";
}

// The sample of a rain map's grid at a world point: the stored sub-cell's
// sample the point falls on, or -32000 where none is stored.
int rainSampleAt(const RainGrid& grid, float x, float z) {
  const int n = grid.samplesPerUnit;
  const float u = x - grid.origin.x, v = z - grid.origin.z;
  const int cx = int(std::floor(u / 10.0f)), cz = int(std::floor(v / 10.0f));
  if (n <= 0 || cx < 0 || cz < 0 || cx >= grid.cellsX || cz >= grid.cellsZ) return -32000;
  const int k = int(std::floor(u - 10.0f * float(cx))), l = int(std::floor(v - 10.0f * float(cz)));
  const int m = int(std::floor((u - 10.0f * float(cx) - float(k)) * float(n)));
  const int r = int(std::floor((v - 10.0f * float(cz) - float(l)) * float(n)));
  const int cell = cz * grid.cellsX + cx;
  const int entry = grid.subCells[size_t(cell) * 100 + size_t(l) * 10 + size_t(k)];
  if (entry == 0) return -32000;
  const size_t stored = size_t(grid.firstStored[size_t(cell)] + entry - 1);
  return grid.samples[stored * size_t(n * n) + size_t(r * n + m)];
}

// The start script asks for the scene's rain map: the scene is traced from
// above on the device, the progress reaches 100%, and the new grid holds
// the yard's ground and the crates' tops in 32nds of a unit over the
// ground: the ground at 0, a crate's box at 1.0 (32), and crate_1 at
// (0, 0, -4) with its lid, 0.1 thick on top, at 1.1 (35). In front of the
// yard the quay lies 3 below it (-96), crate_far on its face there reaching
// 2 below it (-64), and the quay's wall, the yard's slab stood on its side
// under the yard's edge, puts the grid's floor 16 below the yard. Beyond
// the yard's ground, between the near and the far crates (z -20), the
// scene has no surface.
TEST_F(SampleStory, TheStartScriptTracesTheRainMapOfItsScene) {
  ASSERT_FALSE(run->lines.empty());
  const int built = findStoryLine(run->lines, "log():rain map built: true");
  ASSERT_GE(built, 0) << all();
  const int progress = findStoryLine(run->lines, "rain map progress = 100%");
  const int done = findStoryLine(run->lines, "Rain map render tracer is DONE");
  EXPECT_GE(progress, 0);
  EXPECT_GT(done, progress);
  EXPECT_GT(built, done);
  EXPECT_TRUE(run->rainPicture) << "the traced segment's picture";

  ASSERT_FALSE(run->rainData.empty()) << "no game.raindata written";
  MemoryStream stream(run->rainData.data(), int32_t(run->rainData.size()));
  RainGrid grid;
  ASSERT_EQ(int32_t(run->rainData.size()), grid.read(stream, 2));
  EXPECT_FLOAT_EQ(-16.0f, grid.origin.y);
  EXPECT_EQ(35, rainSampleAt(grid, 0.0f, -4.0f));
  EXPECT_EQ(0, rainSampleAt(grid, -6.0f, -8.0f));
  EXPECT_EQ(-32000, rainSampleAt(grid, 0.0f, -20.0f));
  EXPECT_EQ(-96, rainSampleAt(grid, -4.0f, 12.0f));
  EXPECT_EQ(-64, rainSampleAt(grid, 0.0f, 9.5f));
  // Every sample that found a surface lies on the ground, the quay or a
  // crate's top.
  for (int16_t sample : grid.samples) {
    EXPECT_TRUE(sample == -32000 || sample == 0 || sample == 32 || sample == 35 ||
                sample == -96 || sample == -64)
        << sample;
  }
}

// Whether `line` of the run matches a line quoted in the docs, where "..."
// in the quote stands for any text.
bool matchesQuote(const std::string& line, const std::string& quote) {
  size_t at = 0;
  size_t from = 0;
  bool anchored = true;
  while (true) {
    const size_t gap = quote.find("...", from);
    const std::string piece = quote.substr(from, gap == std::string::npos ? gap : gap - from);
    if (gap == std::string::npos) {
      if (piece.empty()) return !anchored || at == line.size();
      if (line.size() < piece.size() || line.size() - piece.size() < at) return false;
      return anchored ? line.substr(at) == piece
                      : line.compare(line.size() - piece.size(), piece.size(), piece) == 0;
    }
    if (!piece.empty()) {
      const size_t found = anchored ? (line.compare(at, piece.size(), piece) == 0 ? at
                                                                                  : std::string::npos)
                                    : line.find(piece, at);
      if (found == std::string::npos) return false;
      at = found + piece.size();
    }
    anchored = false;
    from = gap + 3;
  }
}

// The log lines that a page of the docs quotes: every line of its "log"
// blocks (an explanation may follow a line after "   -- "; a line of
// "..." alone stands for lines left out), and every script line quoted as
// "log():..." in its prose (a quote may run over a line break).
std::vector<std::string> quotedStoryLines(const char* page) {
  std::vector<std::string> quotes;
  std::istringstream in(readHostFile(std::string(testSourceDir()) + "/" + page));
  std::string line;
  std::string paragraph;
  bool inLog = false;
  auto takeProse = [&] {
    for (size_t at = paragraph.find("\"log():"); at != std::string::npos;
         at = paragraph.find("\"log():", at + 1)) {
      const size_t end = paragraph.find('"', at + 1);
      if (end != std::string::npos) quotes.push_back(paragraph.substr(at + 1, end - at - 1));
    }
    paragraph.clear();
  };
  while (std::getline(in, line)) {
    if (line.rfind("```", 0) == 0) {
      takeProse();
      inLog = !inLog && line == "```log";
      continue;
    }
    if (inLog) {
      const size_t note = line.find("   -- ");
      std::string quote = line.substr(0, note);
      if (!quote.empty() && quote != "...") quotes.push_back(quote);
      continue;
    }
    if (line.empty() || line.rfind("    ", 0) == 0) {
      takeProse();
      continue;
    }
    const size_t first = line.find_first_not_of(' ');
    paragraph += (paragraph.empty() ? "" : " ") + line.substr(first);
  }
  takeProse();
  return quotes;
}

TEST_F(SampleStory, TheCapturedSoundIsNeverSilentForHalfASecond) {
  // From its first sound to its end, every scene of the story plays its
  // sounds and the story has no silent pause of its own: no stretch of
  // digital silence reaches half a second on the real clock either (the
  // sample sound test holds the save and the load to much less on the fake
  // clock, where no other work on the machine can stretch them).
  ASSERT_GT(run->sound.size(), size_t(2 * 44100 * 8)) << "the run captured no sound";
  for (const SilentStretch& quiet : silentStretches(run->sound, 44100.0, 0.5)) {
    ADD_FAILURE() << "silent for " << quiet.seconds << " s from " << quiet.start << " s";
  }
}

TEST_F(SampleStory, TheDocsQuoteLinesOfARealRun) {
  ASSERT_FALSE(run->lines.empty());
  for (const char* page : {"docs/sample-story.md", "README.md"}) {
    const std::vector<std::string> quotes = quotedStoryLines(page);
    EXPECT_GT(quotes.size(), 10u) << page << " quotes the run's log";
    std::string missing;
    for (const std::string& quote : quotes) {
      bool found = false;
      for (const std::string& line : run->lines) found = found || matchesQuote(line, quote);
      if (!found) missing += quote + "\n";
    }
    EXPECT_EQ("", missing) << "quoted in " << page << " but not in the run:\n" << all();
  }
}

TEST(SampleStoryQuotes, DotsStandForAnyText) {
  const struct {
    const char* line;
    const char* quote;
    bool matches;
  } cases[] = {
      {"Save game [slot1] to file [/tmp/x.sav]", "Save game [slot1] to file [...]", true},
      {"Save game [slot1] to file [/tmp/x.sav]", "Save game [slot2] to file [...]", false},
      {"log():menu items: 10", "log():menu items: ...", true},
      {"log():menu items: 10", "log():menu items: 1", false},
      {"log():menu items: 10", "log():menu items: 10", true},
      {"Sound buffer [click] played 17640 bytes, peak 6183", "Sound buffer [click] played ... bytes, peak ...", true},
      {"a b c", "...c", true},
      {"a b c", "...b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.matches, matchesQuote(c.line, c.quote)) << c.quote;
}

// The sample provokes some refusals on purpose: each Error line (or run of
// them) follows a script line announcing one, and nothing logs a SysError.
TEST_F(SampleStory, EveryErrorFollowsTheScriptLineThatAnnouncesIt) {
  ASSERT_FALSE(run->lines.empty());
  int announced = 0;
  int refusals = 0;
  std::string unannounced;
  for (size_t i = 0; i < run->lines.size(); ++i) {
    EXPECT_NE("SysError", run->levels[i]) << run->lines[i];
    if (run->lines[i].rfind("log():expected refusal: ", 0) == 0) ++announced;
    if (run->levels[i] != "Error" || (i > 0 && run->levels[i - 1] == "Error")) continue;
    ++refusals;
    if (announced == 0) unannounced += run->lines[i] + "\n";
    if (announced > 0) --announced;
  }
  EXPECT_EQ("", unannounced) << all();
  EXPECT_GT(refusals, 0);
  EXPECT_EQ(0, announced) << "an announced refusal logged no Error line";
}

}  // namespace
