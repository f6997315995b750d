// Saving and loading whole games: the save file written beside the old one
// and put in its place in one step once complete, the file read whole and
// checked before its body is parsed, and the deletion of a save.
#include <cmath>
#include <string>

#include "core/folders.h"
#include "core/game_time.h"
#include "core/log.h"
#include "core/memory_stream.h"
#include "core/path_table.h"
#include "core/stage_guard.h"
#include "core/text_convert.h"
#include "core/win_file_stream.h"
#include "files/image_buffer.h"
#include "input/input_system.h"
#include "objects/model.h"
#include "platform/files.h"
#include "script/script_engine.h"
#include "world/game_core_services.h"
#include "world/game_ini_keys.h"
#include "world/save_file.h"
#include "world/save_game.h"
#include "world/save_game_services.h"
#include "world/save_game_steps.h"
#include "world/scene.h"

namespace {

constexpr int kBodyCompressionLevel = 6;
// The file is read into memory whole; a save is far below this.
constexpr int64_t kMaxSaveFileSize = int64_t(1) << 30;

void drainInput() {
  TimeFrame frame;
  if (g_gameTime) frame.capture(*g_gameTime);
  if (g_input) g_input->flushDevices(frame);
}

// The save file of a name: the save-file slot after the name was stored.
std::string saveFilePath(const char* saveName) {
  if (!g_paths) return std::string();
  g_paths->set(PATH_SAVED_GAME_NAME, saveName);
  return g_paths->get(PATH_SAVE_FILE);
}

// The host's words for the file operation that just failed, as the end of
// its failure's line (": Read-only file system"); nothing when the failure
// was not the host's.
std::string hostReason() {
  const std::string reason = platform::lastErrorReason();
  return reason.empty() ? reason : ": " + reason;
}

// Writes header, body and trailer; the message of the first failure is
// logged with `path`, the file the save is meant for, and the reason.
bool writeSaveFile(DataStream& file, SaveHeader& header, MemoryStream& body, MemoryStream& packed,
                   const std::u16string& title, const std::string& path) {
  platform::SetLastError(platform::ERROR_SUCCESS);
  if (header.write(file) < 0) {
    return logError("Can't save game header to file [%s]%s", path.c_str(), hostReason().c_str());
  }
  if (body.writeBlock(file, true, kBodyCompressionLevel, packed) < 0) {
    return logError("Can't save game data to file [%s]%s", path.c_str(), hostReason().c_str());
  }
  // The trailer is gathered first and goes to the file in one write, not a
  // write per title unit.
  MemoryStream trailer;
  if (writeSaveTrailer(trailer, title, header.screenshotSize) < 0 ||
      file.write(trailer.buffer(), trailer.size()) != trailer.size()) {
    return logError("Can't save game footer to file [%s]%s", path.c_str(), hostReason().c_str());
  }
  return true;
}

// The whole file in `out`; false when it cannot be opened or read.
bool readWholeFile(const std::string& path, MemoryStream& out) {
  std::unique_ptr<WinFileStream> file = WinFileStream::openFileForRead(path);
  if (!file) return false;
  const int64_t size = file->size();
  if (size < 0 || size > kMaxSaveFileSize) return false;
  if (!out.resizeOwned(int32_t(size)) || out.size() != int32_t(size)) return false;
  return size == 0 || file->readExact(out.buffer(), int32_t(size)) >= 0;
}

// Marks a pair of kept buffers busy for one save or load and hands out
// either them or, for a save or load nested in another, fresh ones.
class ScratchPair {
 public:
  ScratchPair(MemoryStream& first, MemoryStream& second, bool& busy)
      : m_busy(busy), m_owner(!busy), m_first(m_owner ? first : m_ownFirst),
        m_second(m_owner ? second : m_ownSecond) {
    m_busy = true;
  }
  ~ScratchPair() {
    if (m_owner) m_busy = false;
  }
  ScratchPair(const ScratchPair&) = delete;
  ScratchPair& operator=(const ScratchPair&) = delete;
  MemoryStream& first() { return m_first; }
  MemoryStream& second() { return m_second; }

 private:
  bool& m_busy;
  bool m_owner;
  MemoryStream m_ownFirst;
  MemoryStream m_ownSecond;
  MemoryStream& m_first;
  MemoryStream& m_second;
};

}  // namespace

SaveGameBodyService*& saveGameBodyService() {
  static SaveGameBodyService* service = nullptr;
  return service;
}

bool SaveGame::saveGame(const char* saveName, const ScriptVariable* titleVariable) {
  if (!saveNameAllowed(saveName)) return false;
  std::u16string title = titleVariable ? titleVariable->toWString() : toWide(saveName);
  if (title.empty()) {
    logError("Game localized name is empty");
    logError("save_name = %s", saveName);
    return false;
  }
  // The trailer keeps at most this many units; a longer one would make the
  // file unreadable.
  if (title.size() > kSaveTitleMax) title.resize(kSaveTitleMax);
  drainInput();
  const std::string path = saveFilePath(saveName);
  if (path.empty()) return logError("Fail to create file [%s]", saveName);
  logInfo("Save game [%s] with name [%s] to file [%s]", saveName,
          titleVariable ? toNarrow(title).c_str() : "null", path.c_str());
  flushLog();
  // A folder that cannot be made is the reason the file cannot be.
  platform::SetLastError(platform::ERROR_SUCCESS);
  const std::string folderReason = createFoldersForFile(path) ? std::string() : hostReason();

  SaveHeader header;
  if (preparedScreenshot && preparedScreenshot->pixels()) {
    header.image->copyFrom(*preparedScreenshot);
  } else if (!buildScreenShot(*header.image, false)) {
    return false;
  }
  header.storedTime = storedTime;

  ScratchPair scratch(m_saveBody, m_savePacked, m_saveBuffersBusy);
  MemoryStream& body = scratch.first();
  body.truncate();
  // A kept body buffer that already holds the reserve is not made again.
  const double reserve = std::floor(double(gameIniKeys().saveCacheSize) * 1048576.0);
  if (reserve > 0 && reserve < double(INT32_MAX) && body.capacity() < int32_t(reserve)) {
    body.reserve(int32_t(reserve));
  }
  logInfo("start saving data...");
  flushLog();
  SaveGameBodyService* service = saveGameBodyService();
  if (!service || service->saveState(body) < 0) return logError("Fail to save game data");

  // The old save stays as it is until the new file is complete: the file is
  // written under a temporary name in the same folder and then replaces it.
  const std::string temporary = path + ".tmp";
  bool written = false;
  {
    std::unique_ptr<WinFileStream> file = WinFileStream::openFileForWrite(temporary);
    if (!file) {
      const std::string reason = folderReason.empty() ? hostReason() : folderReason;
      logError("Fail to create file [%s]%s", path.c_str(), reason.c_str());
      flushLog();
      return false;
    }
    written = writeSaveFile(*file, header, body, scratch.second(), title, path);
    // The file is on the disk before it replaces the old one, so that a
    // crash right after the replacement cannot leave an empty save.
    if (written && !file->flushToDisk()) {
      written = logError("Can't save game data to file [%s]%s", path.c_str(), hostReason().c_str());
    }
  }
  if (written && !platform::MoveFileExA(temporary.c_str(), path.c_str(),
                                        platform::MOVEFILE_REPLACE_EXISTING)) {
    const std::string reason = platform::lastErrorReason();
    written = logError("Can't replace save file [%s]: %s", path.c_str(),
                       reason.empty() ? "IO error" : reason.c_str());
  }
  if (!written) {
    platform::DeleteFileA(temporary.c_str());
    flushLog();
    return false;
  }
  drainInput();
  return true;
}

void SaveGame::loadGame(const char* saveName) {
  flags &= ~kFlagRunning;
  if (!(flags & kFlagLoadAllowed)) {
    logError(
        "Load SAVED GAME NOT enabled from this execution point (called from SCENE object event "
        "handler), use delayed call instead)");
  }
  const char* name = saveName ? saveName : "";
  if (g_scriptEngine) g_scriptEngine->runDueCalls();
  detachSoundScene();
  setScriptsDisabled(true);
  sceneLoading = true;
  // A file refused before its body is read leaves the running game as it
  // was: its scene gets its sounds back.
  auto stop = [this] {
    sceneLoading = false;
    setSoundScene(currentScene());
    setScriptsDisabled(false);
  };

  std::string path = name;
  if (g_paths) g_paths->set(PATH_SAVED_GAME_NAME, name);
  if (!fileExists(path) && g_paths) path = g_paths->get(PATH_SAVE_FILE);
  ScratchPair scratch(m_loadFile, m_loadBody, m_loadBuffersBusy);
  MemoryStream& file = scratch.first();
  platform::SetLastError(platform::ERROR_SUCCESS);
  if (!readWholeFile(path, file)) {
    file.releaseBuffer();
    logError("Fail to open save file [%s]%s", path.c_str(), hostReason().c_str());
    flushLog();
    stop();
    return;
  }
  SaveHeader header;
  if (header.read(file) < 0) {
    logError("Can't load game header [%s]: Save file is broken", path.c_str());
    stop();
    return;
  }
  storedTime = header.storedTime;

  // The body lies between the header and the trailer; a block that claims
  // more than that is refused.
  const int32_t bodyStart = file.tell();
  const int32_t bodyEnd = saveTrailerStart(file);
  MemoryStream& body = scratch.second();
  body.truncate();
  bool bodyRead = bodyEnd > bodyStart;
  if (bodyRead) {
    // Unpacked straight from the file's bytes, without a copy of the block.
    // Without the title tag the trailer's start is not known, so the block's
    // own stored length says where the body ends.
    const int32_t length = saveBodyLength(file.buffer() + bodyStart, bodyEnd - bodyStart);
    MemoryStream region(file.buffer() + bodyStart, length);
    bodyRead = body.readBlock(true, region, length) >= 0;
  }
  if (!bodyRead) {
    releaseUnusedData();
    // The file is left as it is: the save list still shows it by its
    // trailer, and every later load refuses it with this line.
    logError("Can't read save data of [%s]: damaged: its data does not unpack", path.c_str());
    stop();
    return;
  }
  body.seekTo(0);

  logSystem(
      "----------------------------------- LOAD GAME [%s] "
      "---------------------------------------------",
      name);
  SaveGameBodyService* service = saveGameBodyService();
  if (service && service->loadState(body) >= 0) {
    logSystem(
        "----------------------------------- SUCCESS LOADED GAME [%s] "
        "---------------------------------------------",
        name);
    sceneLoading = false;
    Scene* current = currentScene();
    gameCoreSubsystems().setSoundScene(current);
    flags |= kFlagRunning;
    if (current) {
      if (auto* main = dynamic_cast<Model*>(current->mainCharacterHandle().get())) {
        if (ModelControllerService* controller = main->controller()) controller->resetFlags();
      }
    }
    setScriptsDisabled(false);
    return;
  }
  logError("Fail to load game from file [%s]", path.c_str());
  releaseScenes();
  releaseUnusedData();
  if (progressActive()) finishProgress();
  stop();
}

bool SaveGame::restoreGame(const char* saveName) {
  if (!saveNameAllowed(saveName)) return false;
  runGuardedVoid("Exception at load game", [this, saveName] { loadGame(saveName); });
  return isRunning();
}

bool SaveGame::deleteSave(const char* saveName) {
  if (!saveNameAllowed(saveName)) return false;
  drainInput();
  const std::string path = saveFilePath(saveName);
  if (path.empty() || !fileExists(path)) {
    return logError("Can't find save file [%s]", path.empty() ? saveName : path.c_str());
  }
  if (!platform::DeleteFileA(path.c_str())) {
    return logError("Can't delete save file [%s]: IO error", path.c_str());
  }
  return true;
}

bool SaveGame::prepareScreenShot() {
  if (!preparedScreenshot) preparedScreenshot = std::make_unique<ImageBuffer>();
  preparedScreenshot->clear();
  return buildScreenShot(*preparedScreenshot, true);
}
