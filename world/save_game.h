// The game core: the loaded scenes and the current one, the road that loads
// a scene by name and the releases around it (save_game_load.cpp), the
// loading progress with its script events (save_game_progress.cpp), the
// saved game's header image (save_game_screenshot.cpp), saving and loading
// whole games (save_game_file.cpp, its own section in save_game_state.cpp)
// and the save list for the scripts (save_game_list.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "objects/object_handle.h"
#include "objects/object_repository.h"
#include "platform/process.h"
#include "render/resource_services.h"
#include "script/script_services.h"
#include "script/script_variable.h"
#include "script/script_variable_set.h"

class DataStream;
class ImageBuffer;
class Scene;

class SaveGame : public ScriptGameCoreService, public ResourceGameCoreService {
 public:
  // Bit value 1: a scene was loaded and the game runs.
  static constexpr uint32_t kFlagRunning = 1;
  // Bit value 2: loading is allowed at this point of execution (the script
  // host sets it while a queued call runs).
  static constexpr uint32_t kFlagLoadAllowed = 2;
  // Bit value 4: a loading progress is active.
  static constexpr uint32_t kFlagProgress = 4;
  // Stages 0 to 14 carry a weight of the progress; stage 15 stands for the
  // value 0 and every later stage (16, the frame pump, among them) for none.
  static constexpr int32_t kProgressWeightedStages = 15;
  static constexpr int32_t kProgressZeroStage = 15;

  // The weight of a stage; 0 outside the weighted stages.
  static float progressWeight(int32_t stage);
  // The progress value of a step: the weights of the stages below plus the
  // stage's own weight times the fraction. False when the stage has none.
  static bool progressValue(int32_t stage, float fraction, float& value);

  SaveGame();
  ~SaveGame() override;

  // The scene at the current index; while no loaded scene is current, the
  // scene set through setCurrentScene (world/scene.h), or null.
  Scene* currentScene() const;
  // The loaded scene at that index, or null (bad index, handle 0 or no
  // longer resolving).
  Scene* loadedScene(int32_t index) const;
  // The index of the first loaded scene of exactly that name, or -1.
  int32_t findLoadedScene(const char* name) const;
  // The scene-loading road (save_game_load.cpp); success sets bit 0.
  void loadScene(const char* name);
  // The script's "load": refused unless loading is allowed here, else the
  // load in its stage guard; whether the game runs afterwards.
  bool requestLoadScene(const char* name);
  uint32_t isRunning() const { return flags & kFlagRunning; }
  // Releases every loaded scene and the game-wide state; the result of
  // releaseEngineData.
  bool releaseScenes();
  // Ends the current game; true.
  bool gameOver();
  void detachSoundScene();
  // What belongs to the previous scene; true.
  bool releaseEngineData();
  void releaseUnusedData();
  // Device data for the new scene and game.onInitialize; false when an
  // allocation failed.
  bool initializeEngineData();
  bool restore();
  const std::vector<ObjectHandle>& loadedScenes() const { return m_loadedScenes; }
  // -- scene made for loading --
  // A scene the saved-game loader made: a loaded scene of the game core.
  // The restored list of loaded scenes names it by handle already; when it
  // does not, the scene is appended, and becomes current while no listed
  // scene is (save_game_loaded_scene.cpp).
  void adoptLoadedScene(Scene* scene);
  // -- end scene made for loading --
  int32_t currentIndex() const { return m_currentIndex; }
  // The game core's section of a saved game: stored time, current index,
  // the current scene's name and the loaded scenes' handles; bytes or a
  // negative error (save_game_state.cpp).
  int32_t writeState(DataStream& stream) const;
  int32_t readState(DataStream& stream);
  // Pushes the current scene after a saved game's objects came back; true
  // without a current scene.
  bool pushCurrentScene();
  // Drains the input, aligns the pointer camera rig with the scene camera,
  // then restore. A progress still active (a saved game's load started one)
  // is finished by the restore's device allocation.
  bool resetInputAndRestore();
  bool setQueuedCallRunning(bool running) override {
    const bool was = (flags & kFlagLoadAllowed) != 0;
    flags = running ? flags | kFlagLoadAllowed : flags & ~kFlagLoadAllowed;
    return was;
  }
  platform::CriticalSection& loaderSection() override { return criticalSection; }

  // The loading progress (save_game_progress.cpp). While it is active the
  // script engine's queue is disabled except around the progress events.
  // Starts it and fires game.onStartProgress; true.
  bool startProgress();
  // One step of the loading road: the progress value, game.onProgress when
  // it grew and a frame is due, and the loading frame. Nothing while no
  // progress is active.
  void progressStep(int stage, float fraction) override;
  bool progressActive() const { return (flags & kFlagProgress) != 0; }
  // Ends the progress and fires game.onFinishProgress; the event call's
  // result (false when its text is empty).
  bool finishProgress();
  // Sets `progressFrameDue` when the last loading frame is older than
  // 1 / progress_max_fps on the unscaled real-time clock.
  void progressTimer();
  // Advances the real-time clock and, when a frame is due, the two world
  // clocks, updates sound and interface and draws the interface only.
  void updateProgressFrame();
  // Around the reload after a device recreation: `progress` reads 0 and
  // game.onStartReload fires; then game.onFinishReload (the call's result).
  void startReload();
  bool finishReload();

  // The saved game's header image (save_game_screenshot.cpp): with
  // game.use_screenshot on, the current view drawn through the
  // "procSaveScreenShot" target and read back into `image`; false makes the
  // save fail. With the setting off, true and the image is left alone.
  bool buildScreenShot(ImageBuffer& image, bool withInterface);

  // Saved games (save_game_file.cpp, save_game_list.cpp). A save name
  // names "<save folder>\<name><save_file_ext>"; names from scripts are
  // checked by saveNameAllowed (world/save_file.h) and refused with an
  // error.
  // Writes the save file; without a title the save name is the title. The
  // file is written beside the old one and replaces it only when complete.
  bool saveGame(const char* saveName, const ScriptVariable* title);
  // Loads a save name or a file path; success sets bit 0.
  void loadGame(const char* name);
  // The script's "restore": the name checked, then loadGame inside the
  // stage guard "Exception at load game"; true when the saved game runs
  // (bit 0), so that a script can tell a refused or damaged save from a
  // loaded one.
  bool restoreGame(const char* saveName);
  // The script's "delete": false when the name is refused, the file is
  // missing or cannot be deleted (each logged).
  bool deleteSave(const char* saveName);
  // The script's "buildScreenShot": a new screenshot for the next save.
  bool prepareScreenShot();
  // One entry of the script's "enum_saves": the table key `name` holds
  // {fullpath, date, time, player}; the three cells live in `saveList` and
  // stay valid until the next enumeration (null when the list could not
  // grow).
  struct SaveListRow {
    std::string name;
    std::string fullpath;
    ScriptVariable* date = nullptr;
    ScriptVariable* time = nullptr;
    ScriptVariable* player = nullptr;
  };
  // Clears `saveList`, rebuilds the save list and returns its entries in
  // list order.
  std::vector<SaveListRow> enumSaves();
  // The cell "<index>_<field>" of `saveList`, created when missing, set to
  // the text; null when the list cannot grow.
  ScriptVariable* saveListText(int32_t index, const char* field, const std::u16string& text);

  uint32_t flags = 0;
  // Unscaled real time of the last loading frame.
  double lastProgressFrameTime = 0.0;
  // The script's texts: "name" (only scripts read it), "scene" (the current
  // or last requested scene), and four the scripts keep.
  std::string name = "game";
  std::string scene = "mainmenu";
  std::string model;
  std::string sf;
  std::string save_file;
  std::string module_file;
  // Names the launch modes copy from the path table.
  std::string sceneName;
  std::string animationName;
  std::string moduleName;
  std::string savedGameName;
  std::string stillFrameName;
  std::string gameId = "undefined";
  // Names of the global script functions of the progress events, set by
  // the scripts; an empty one is reported each time its event comes.
  std::string onProgress;
  std::string onStartProgress;
  std::string onInitialize;
  std::string onFinishProgress;
  std::string onStartReload;
  std::string onFinishReload;
  // The last reported progress value; -1 while no progress runs.
  float progress = -1.0f;
  // Set while a scene or a saved game loads.
  bool sceneLoading = false;
  // Guards every resource's device allocation and the drawing of a loading
  // frame; taken by spinning on a non-blocking enter.
  platform::CriticalSection criticalSection;
  bool progressFrameDue = false;
  // Carried from a loaded save file into the next save.
  double storedTime = 0.0;
  // The cells the save list hands to the scripts, by name.
  ScriptVariableSet saveList;
  // A screenshot prepared by the script for the next save (no pixels when
  // none); the save builds one itself otherwise.
  std::unique_ptr<ImageBuffer> preparedScreenshot;

 private:
  // Pushes the previous scene again after a failed load and gives it to the
  // sound system.
  void pushPrevious(int32_t previous);
  void setSoundScene(Scene* scene);

  std::vector<ObjectHandle> m_loadedScenes;
  int32_t m_currentIndex = -1;
  // Working memory of saving and loading, kept from one save or load to the
  // next so that a game that saves often reuses the same pages: the body
  // as written and its packed form, the save file as read and the body
  // unpacked from it. Each pair is marked busy while in use; a save or
  // load nested in another takes memory of its own.
  MemoryStream m_saveBody;
  MemoryStream m_savePacked;
  bool m_saveBuffersBusy = false;
  MemoryStream m_loadFile;
  MemoryStream m_loadBody;
  bool m_loadBuffersBusy = false;
};

extern SaveGame* g_saveGame;
