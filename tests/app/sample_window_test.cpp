// The built program in a window on a real X server (the test program's
// Xvfb), played by a person made of xdotool commands: the menu's Start
// begins the story, its Quit and Esc end the game with exit 0, its Options
// change the details and "setup.ini" holds them, and a name typed at the
// name box is applied whole in each of three runs. Each step waits for the
// log line (written out every frame) that says the game waits for it, and
// only while the game runs; an unattended wait ends by itself after half a
// minute, so no run can hang the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/sample_desktop_helpers.h"
#include "tests/support/sample_root_copy.h"
#include "tests/support/test_support.h"
#include "tests/support/x_server.h"

namespace {

// The settings `./run-game.sh` gives a first run, without its effects
// profile: the window takes the desktop.
constexpr const char* kSettings = "[debug]\r\nsound_log = yes\r\n";

// A run of the game as a person plays it: the log's lines and the exit
// code, and the per-user "setup.ini" as the game left it.
struct PersonRun {
  int exitCode = -1;
  std::vector<std::string> lines;
  std::string setup;
  std::string all() const { return ::testing::PrintToString(lines); }
  bool has(const std::string& part) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }
  // The last line holding `part`, its text after it, without the line's end.
  std::string after(const std::string& part) const {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      const size_t at = it->find(part);
      if (at == std::string::npos) continue;
      std::string rest = it->substr(at + part.size());
      while (!rest.empty() && (rest.back() == '\r' || rest.back() == ' ')) rest.pop_back();
      return rest;
    }
    return std::string();
  }
};

// Runs the game on its own root and per-user folder with `settings`, and
// `person` (bash, with $G the game's process) beside it. The person's
// helpers: waitfor TEXT (until the log holds it; false once the game has
// ended), click X Y (a press held as a person holds it, at a point of the
// interface's 1024 x 768 screen, on the camera's 4:3 picture in the
// window) and typed TEXT.
PersonRun runWithAPerson(const XServer& x, const std::string& settings,
                         const std::string& person, const std::string& extraEnvironment = "") {
  PersonRun run;
  SampleRootCopy root;
  if (!root.ok()) {
    ADD_FAILURE() << root.why();
    return run;
  }
  TempDir home;
  home.writeFile("data/fenwold/harbour lights/setup.ini", settings);
  const std::string logFile = home.hostPath("data/fenwold/harbour lights/log/game.log");
  const std::string helpers =
      "waitfor() { until grep -qF \"$1\" '" + logFile + "' 2>/dev/null; do "
      "kill -0 $G 2>/dev/null || return 1; sleep 0.05; done; }; "
      "click() { W=$(xdotool search --onlyvisible --name . | head -1); "
      "eval $(xdotool getwindowgeometry --shell \"$W\"); PW=$WIDTH; "
      "if [ $((PW * 3)) -gt $((HEIGHT * 4)) ]; then PW=$((HEIGHT * 4 / 3)); fi; PH=$((PW * 3 / 4)); "
      "xdotool mousemove --window \"$W\" $(((WIDTH - PW) / 2 + $1 * PW / 1024)) "
      "$(((HEIGHT - PH) / 2 + $2 * PH / 768)); sleep 0.2; "
      "xdotool mousedown 1; sleep 0.15; xdotool mouseup 1; }; "
      "typed() { W=$(xdotool search --onlyvisible --name . | head -1); "
      "xdotool mousemove --window \"$W\" 40 40; xdotool type --delay 40 \"$1\"; }; ";
  const std::string script =
      helpers + "XDG_DATA_HOME='" + home.hostPath("data") + "' XDG_RUNTIME_DIR='" + home.host() +
      "' ENGINE_PLATFORM=sdl SDL_AUDIODRIVER=dummy " + extraEnvironment + " '" + root.game() +
      "' >/dev/null 2>&1 & G=$!; " + person + "; wait $G";
  run.exitCode = x.run("bash -c " + shellQuoted(script));
  std::istringstream in(home.readFile("data/fenwold/harbour lights/log/game.log"));
  for (std::string line; std::getline(in, line);) run.lines.push_back(line);
  run.setup = home.readFile("data/fenwold/harbour lights/setup.ini");
  return run;
}

// The menu's buttons and the options screen's rows, on the 1024 x 768
// screen.
constexpr const char* kClickStart = "click 200 192";
constexpr const char* kClickOptions = "click 200 272";
constexpr const char* kClickQuit = "click 200 352";
constexpr const char* kClickDetails = "click 512 236";
constexpr const char* kClickBack = "click 512 626";
constexpr const char* kMenuWaits = "waitfor 'the menu waits for the player'";

// The value of `key` in section `section` of an ini text, or "".
std::string iniValue(const std::string& text, const std::string& section, const std::string& key) {
  std::istringstream in(text);
  bool inSection = false;
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty() && line[0] == '[') {
      inSection = line == "[" + section + "]";
      continue;
    }
    const size_t eq = line.find('=');
    if (!inSection || eq == std::string::npos) continue;
    std::string name = line.substr(0, eq);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name != key) continue;
    size_t from = eq + 1;
    while (from < line.size() && line[from] == ' ') ++from;
    return line.substr(from);
  }
  return std::string();
}

TEST(SampleInAWindow, TheMenusQuitAndEscEndTheGameWithZeroBeforeTheStory) {
  const XServer& x = processXServer();
  SKIP_WITHOUT_X_SERVER(x);
  struct Case {
    const char* how;
    const char* person;
    const char* line;
  };
  for (const Case& c : {Case{"Quit", kClickQuit, "log():menu: Quit ends the game"},
                        Case{"Esc", "xdotool key Escape", "log():menu: Esc ends the game"}}) {
    SCOPED_TRACE(c.how);
    const PersonRun run =
        runWithAPerson(x, kSettings, std::string("if ") + kMenuWaits + "; then " + c.person + "; fi");
    EXPECT_EQ(0, run.exitCode) << run.all();
    EXPECT_TRUE(run.has(c.line)) << run.all();
    EXPECT_TRUE(run.has("Called exit from script")) << run.all();
    // The story never began.
    EXPECT_FALSE(run.has("log():menu: Start")) << run.all();
    EXPECT_FALSE(run.has("--------- phrase 1 -------")) << run.all();
  }
}

TEST(SampleInAWindow, TheOptionsChangeTheDetailsWhichSetupIniHolds) {
  const XServer& x = processXServer();
  SKIP_WITHOUT_X_SERVER(x);
  // From normal details a click on the row makes them high (the OpenGL
  // device's shader path offers three levels); Back applies them, which
  // writes "setup.ini"; Quit ends the game.
  const std::string settings = std::string(kSettings) + "[video]\r\ndetails = normal\r\n";
  const PersonRun run = runWithAPerson(
      x, settings,
      std::string("if ") + kMenuWaits + "; then " + kClickOptions +
          "; fi; if waitfor 'log():options opened'; then " + kClickDetails +
          "; fi; if waitfor 'log():option details'; then " + kClickBack +
          "; fi; if waitfor 'log():options applied'; then " + kClickQuit + "; fi");
  EXPECT_EQ(0, run.exitCode) << run.all();
  EXPECT_TRUE(run.has("log():options opened: details 2")) << run.all();
  EXPECT_TRUE(run.has("log():option details: High (true)")) << run.all();
  EXPECT_TRUE(run.has("log():options applied: true, details 3")) << run.all();
  EXPECT_TRUE(run.has("log():menu: Quit ends the game")) << run.all();
  EXPECT_EQ("high", iniValue(run.setup, "video", "details")) << run.setup;
  // The rest of the file is as it was given.
  EXPECT_EQ("yes", iniValue(run.setup, "debug", "sound_log")) << run.setup;
}

// With the window mode on, on the test's X server (whose display names only
// its own mode), the game keeps its window, of the configured size or of
// the desktop's, and the pointer maps onto the picture in it: a click on
// the menu's Options opens the options.
TEST(SampleInAWindow, InWindowModeAClickOnOptionsOpensThemInAWindowOfTheConfiguredSize) {
  const XServer& x = processXServer();
  SKIP_WITHOUT_X_SERVER(x);
  struct Case {
    const char* name;
    const char* size;  // the settings' lines
    const char* width;  // the window's client size, when known
    const char* height;
  };
  for (const Case& c : {Case{"the desktop's size", "", nullptr, nullptr},
                        Case{"800 x 600", "res_width = 800\r\nres_height = 600\r\n", "800",
                             "600"}}) {
    SCOPED_TRACE(c.name);
    TempDir geometry;
    const std::string measured = geometry.hostPath("window.txt");
    const std::string settings =
        std::string(kSettings) + "[video]\r\nwindowMode = yes\r\n" + c.size;
    const PersonRun run = runWithAPerson(
        x, settings,
        std::string("if ") + kMenuWaits +
            "; then xdotool getwindowgeometry --shell $(xdotool search --onlyvisible --name . | "
            "head -1) > '" + measured + "'; " + kClickOptions +
            "; fi; if waitfor 'log():options opened'; then " + kClickBack +
            "; fi; if waitfor 'log():options applied'; then " + kClickQuit + "; fi");
    EXPECT_EQ(0, run.exitCode) << run.all();
    EXPECT_FALSE(run.has("Valid resolution NOT found")) << run.all();
    EXPECT_TRUE(run.has("1024x768, 0 Hz, 32bit, Window mode")) << run.all();
    EXPECT_TRUE(run.has("log():options opened")) << run.all();
    EXPECT_TRUE(run.has("log():options applied")) << run.all();
    EXPECT_TRUE(run.has("log():menu: Quit ends the game")) << run.all();
    const std::string shape = readHostFile(measured);
    if (c.width) {
      EXPECT_NE(std::string::npos, shape.find(std::string("WIDTH=") + c.width + "\n")) << shape;
      EXPECT_NE(std::string::npos, shape.find(std::string("HEIGHT=") + c.height + "\n")) << shape;
    }
    std::string kept = iniValue(run.setup, "video", "windowMode");
    std::transform(kept.begin(), kept.end(), kept.begin(), [](unsigned char ch) {
      return char(std::tolower(ch));
    });
    EXPECT_EQ("yes", kept) << run.setup;
  }
}

// A name typed at the box replaces the proposed one and is applied whole,
// in each of three runs: the first key typed is never lost.
TEST(SampleInAWindow, ANameTypedInEachOfThreeRunsIsAppliedWhole) {
  const XServer& x = processXServer();
  SKIP_WITHOUT_X_SERVER(x);
  for (const char* name : {"Mira Lune", "Bartholomew Finn", "Ada"}) {
    SCOPED_TRACE(name);
    const PersonRun run = runWithAPerson(
        x, kSettings,
        std::string("if ") + kMenuWaits + "; then " + kClickStart +
            "; fi; if waitfor \"the interface waits for the player's name\"; then typed '" + name +
            "'; xdotool key Return; fi; if waitfor 'Esc ends it'; then xdotool key Escape; fi");
    EXPECT_EQ(0, run.exitCode) << run.all();
    EXPECT_TRUE(run.has("log():menu: Start begins the story")) << run.all();
    EXPECT_EQ(name, run.after("log():player name: ")) << run.all();
    EXPECT_TRUE(run.has("log():closing card: The End")) << run.all();
  }
}

// The built program on the SDL backend, as `./run-game.sh` starts it on a
// desktop, with SDL's file audio driver: its whole story, with its sounds.
TEST(SampleStoryOnTheDesktop, TheProgramTellsItsStoryInAWindowWithItsSounds) {
  const XServer& x = processXServer();
  SKIP_WITHOUT_X_SERVER(x);
  TempDir sound;
  const std::string played = sound.hostPath("played.raw");
  // A person at the window: Start at the menu; where the story waits the
  // name is typed and applied, and the play is played a moment and ended
  // with Esc.
  const PersonRun run = runWithAPerson(
      x, "[debug]\r\nsound_log = yes\r\n",
      std::string("if ") + kMenuWaits + "; then " + kClickStart +
          "; fi; if waitfor \"the interface waits for the player's name\"; then typed robin; "
          "xdotool key Return; fi; if waitfor 'Esc ends it'; then "
          "xdotool keydown w; sleep 0.3; xdotool keyup w; xdotool key Escape; fi",
      "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + played + "'");
  EXPECT_EQ(0, run.exitCode) << run.all();
  // The window and the sound device were the real ones.
  EXPECT_FALSE(run.has("No SDL window")) << run.all();
  EXPECT_FALSE(run.has("No audio device")) << run.all();
  EXPECT_FALSE(run.has("Sound NOT initialized")) << run.all();
  // The voice ended as the device played it, and the story went on to the
  // script's end.
  EXPECT_TRUE(run.has("Dialog: Stopped voice [")) << run.all();
  EXPECT_TRUE(run.has("Called exit from script")) << run.all();
  // The person typed the name and ended the play.
  EXPECT_EQ("robin", run.after("log():player name: ")) << run.all();
  EXPECT_TRUE(run.has("log():the player ended the play")) << run.all();
  const int clickPeak = clickPeakOf(run.lines);
  EXPECT_GT(clickPeak, 0) << run.all();
  const std::string raw = readHostFile(played);
  EXPECT_GE(rawPeak(raw), clickPeak) << raw.size() << " bytes played";
}

}  // namespace
