// The run-time paths: 142 text slots of at most 1023 characters. Slots 0..42
// are base values set by code (the executable, the run-time root, the
// per-user folder, the language, scene, model and saved-game names); slots
// 43..141 are derived from them by fixed rules and all rebuilt whenever a
// base slot is set, or once at the end of a batch of such sets (see
// PathTable::Batch). A rebuild evaluates only the rules that read something
// that changed since the last one; the slots come out as a rebuild of all of
// them would leave them. Other code names a file by its slot.
#pragma once

#include <array>
#include <bitset>
#include <string>

#include "core/log.h"

class PathParts;

// The slots of the path table. Base slots that no code sets stay empty; their
// role is that of the rules that read them. Slots 9, 14..18, 20, 39 and 40
// are read by no rule and have no name.
enum PathSlot : int {
  // Base slots, set by code.
  PATH_EXE_NAME = 0,                 // file name of the executable
  PATH_RUNTIME_ROOT = 1,             // first folder upwards holding "data.txt"
  PATH_EXE_FOLDER = 2,               // folder of the executable
  PATH_APP_DATA = 3,                 // the user's application-data folder
  PATH_USER_FOLDER_NAME = 4,         // name of the per-user folder in it
  PATH_QUEST_SCENE_NAME = 5,         // scene of the quest start
  PATH_EXPORT_NAME = 6,              // name of the game's export folders
  PATH_MODEL_NAME = 7,
  PATH_STILLFRAME_NAME = 8,
  PATH_ANIMATION_NAME = 10,
  PATH_SCENE_NAME = 11,
  PATH_SHADER_PACKAGE = 12,          // shader package file
  PATH_SHADER_LOG_NAME = 13,
  PATH_PROJECT_FILE = 19,
  PATH_VARIABLES_DUMP_NAME = 21,     // name of the script-variables dump
  PATH_LANGUAGE = 22,
  PATH_DEBUG_LANGUAGE = 23,
  PATH_SAVED_GAME_NAME = 24,
  PATH_MODULE_NAME = 25,             // interface-module name
  PATH_RULES_SET_SUFFIX = 26,        // package set: "" for the base set, then "1", "2", ...
  PATH_RULES_LANGUAGE = 27,          // language of the resource rules
  PATH_RULES_MAIN_ROOT = 28,
  PATH_EXTERNAL_ROOT = 29,           // also the base of the data folders and game files
  PATH_RULES_ROOT = 30,              // current root of the resource rules
  PATH_RULES_ALT_ROOT = 31,
  PATH_RULE_SOURCE_BASE = 32,        // root of the current rule's sources
  PATH_RULE_SOURCE_EXTENSION = 33,
  PATH_RULE_KEY = 34,
  PATH_RULE_PACKAGE_FILE = 35,       // last component of the package name
  PATH_RULE_PACKAGE_NAME = 36,
  PATH_RULE_FOLDER = 37,
  PATH_RULE_PREFIX = 38,
  PATH_START_TIME = 41,              // local time stamp of the start
  PATH_DATA_INDEX_OVERRIDE = 42,     // replacement for the data index file

  // Derived slots, rebuilt from the base slots.
  PATH_RUNTIME_DIR = 43,             // PATH_RUNTIME_ROOT as a joined path
  PATH_EXE_DIR = 44,                 // PATH_EXE_FOLDER as a joined path
  PATH_USER_FOLDER = 45,             // the per-user folder in the application data
  PATH_RULES_EXPORT_HEADER = 46,
  PATH_EXT_RULES_EXPORT_HEADER = 47,
  PATH_INI_EXPORT_HEADER = 48,
  PATH_VAR_EXPORT_HEADER = 49,
  PATH_LOCALES_EXPORT_HEADER = 50,
  PATH_DATA_INDEX = 51,              // "data.txt"
  PATH_EXT_DATA_INDEX = 52,          // "ext_data.txt"
  PATH_RULE_SOURCE_FOLDER = 53,
  PATH_RULE_PACKAGE_PATH = 54,
  PATH_RULE_DATA_PACKAGE = 55,
  PATH_EXPORT_FOLDER = 56,
  PATH_PARTICLES_FOLDER = 57,
  PATH_PARTICLES_SOURCE = 58,
  PATH_PARTICLES_EXPORT = 59,
  PATH_EXPORT_SCENES = 60,
  PATH_EXPORT_MODELS = 61,
  PATH_EXPORT_PHYSICS = 62,
  PATH_EXPORT_TEXTURES = 63,
  PATH_EXPORT_ANIMATIONS = 64,
  PATH_GAME_EXPORT_SCENES = 65,
  PATH_GAME_EXPORT_MODELS = 66,
  PATH_GAME_EXPORT_TEXTURES = 67,
  PATH_GAME_EXPORT_ANIMATIONS = 68,
  PATH_SCENE_EXPORT_FILE = 69,       // ".ms4"
  PATH_MODEL_EXPORT_FILE = 70,       // ".mx4"
  PATH_ANIMATION_EXPORT_FILE = 71,   // ".ani4"
  PATH_GAME_TEXTURES = 72,
  PATH_SHARED_TEXTURES = 73,
  PATH_LOCALE_TEXTURES = 74,
  PATH_SOUND_EFFECTS = 75,
  PATH_SOUND_AMBIENT = 76,
  PATH_SOUND_VOICE = 77,
  PATH_SOUND_MUSIC = 78,
  PATH_MOVIES = 79,
  PATH_LOCALE_MOVIES = 80,
  PATH_SCRIPT_FOLDER = 81,
  PATH_TEXT_FOLDER = 82,
  PATH_TEXT_GLOBALS = 83,
  PATH_TEXT_LOCALES = 84,
  PATH_TEXT_QUESTS = 85,
  PATH_TEXT_DIALOGS = 86,
  PATH_ANIMATION_MAP = 87,
  PATH_ANIMATION_RULES = 88,
  PATH_DATA_FOLDER = 89,
  PATH_LIGHTSET_FOLDER = 90,
  PATH_SKY_FOLDER = 91,
  PATH_MATERIAL_FOLDER = 92,
  PATH_WAYPOINT_FOLDER = 93,
  PATH_ACTIONS_FOLDER = 94,
  PATH_RAIN_SETUP_FOLDER = 95,
  PATH_SETUP_INI = 96,
  PATH_GAME_INI = 97,
  PATH_GAMEPLAY_INI = 98,
  PATH_GAME_SETTINGS_INI = 99,
  PATH_TOOLS_INI = 100,
  PATH_EXPORT_INI = 101,
  PATH_SF_SURFACE_INI = 102,
  PATH_FONT_INI = 103,
  PATH_SAVE_FOLDER_FIRST = 104,      // 104 and 105 build the same names as 106 and 107
  PATH_SAVE_FILE_FIRST = 105,
  PATH_SAVE_FOLDER = 106,
  PATH_SAVE_FILE = 107,              // the saved-game file
  PATH_SCENE_SKY_MAP = 108,          // ".rmap"
  PATH_EXE_PATH = 109,               // the executable's full path
  PATH_USER_EXE_PATH = 110,
  PATH_LOG_FILE = 111,
  PATH_ERROR_LOG = 112,              // 112..120: the per-kind logs, in this order
  PATH_SCRIPT_LOG = 113,
  PATH_SCRIPT_LOG_ALT = 114,         // "~ Script Log"
  PATH_SOUND_LOG = 115,
  PATH_QUEST_LOG = 116,
  PATH_DIALOG_LOG = 117,
  PATH_ANIMATION_LOG = 118,
  PATH_SYSTEM_LOG = 119,
  PATH_RESOURCE_LOG = 120,
  PATH_BACKUP_LOG_FILE = 121,        // 121..130: backup names of 111..120 (nothing reads them)
  PATH_BACKUP_ERROR_LOG = 122,
  PATH_BACKUP_SCRIPT_LOG = 123,
  PATH_BACKUP_SCRIPT_LOG_ALT = 124,
  PATH_BACKUP_SOUND_LOG = 125,
  PATH_BACKUP_QUEST_LOG = 126,
  PATH_BACKUP_DIALOG_LOG = 127,
  PATH_BACKUP_ANIMATION_LOG = 128,
  PATH_BACKUP_SYSTEM_LOG = 129,
  PATH_BACKUP_RESOURCE_LOG = 130,
  PATH_DEVICE_XML = 131,
  PATH_LOG_PACKAGE = 132,
  PATH_VIDEO_SETTINGS = 133,         // "video.dat"
  PATH_SHADER_LOG = 134,
  PATH_VARIABLES_DUMP = 135,
  PATH_VARIABLES_VALUE_DUMP = 136,   // "__value.xml"
  PATH_CAMERA_DUMP = 137,            // ".cam"
  PATH_SHADER_FOLDER = 138,
  PATH_SHADER_RECOMPILE_LIST = 139,
  PATH_EXTERNAL_VERSION = 140,
  PATH_RUNTIME_VERSION = 141,
};

class PathTable {
 public:
  static constexpr int kSlotCount = 142;
  static constexpr int kBaseSlots = 43;
  static constexpr size_t kMaxLength = 1023;

  // Every slot empty except PATH_DEBUG_LANGUAGE "ru" and PATH_RULES_ALT_ROOT
  // "r:\".
  PathTable();

  // Holds back the rebuild of the derived slots while it lives: base slots
  // set meanwhile only store their text, and the end of the outermost batch
  // rebuilds the derived slots once when any was set. Derived slots read
  // inside a batch still show the values from before it. Every slot ends up
  // as it would after the same base-slot sets made one by one.
  class Batch {
   public:
    explicit Batch(PathTable& table) : m_table(table) { ++m_table.m_batchDepth; }
    ~Batch() { m_table.endBatch(); }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    PathTable& m_table;
  };

  // Copies the text (cut to 1023 characters) into the slot; a base slot
  // that is a name is lower-cased. Setting a base slot rebuilds the derived
  // slots (a derived slot set directly keeps its text until then). Slots
  // outside 0..141 are ignored.
  void set(int slot, const std::string& text);
  void setf(int slot, const char* format, ...) LOG_PRINTF(3, 4);
  void setFromPath(int slot, const PathParts& path);
  // Lower-cases the base slots that are names (host paths keep their case)
  // and evaluates every derived slot in order.
  void recompute();

  const std::string& get(int slot) const;
  const char* c_str(int slot) const { return get(slot).c_str(); }

  // The saved-game extension of PATH_SAVE_FILE_FIRST and PATH_SAVE_FILE (the
  // configuration's save_file_ext once it is read; ".jpg" before).
  void setSavedGameExtension(const std::string& extension);
  const std::string& savedGameExtension() const { return m_savedGameExtension; }

  // Whether a base slot holds a host path (which keeps its case).
  static bool isHostPathSlot(int slot);

 private:
  // The inputs of the rules: the slots and, after them, the saved-game
  // extension.
  static constexpr int kExtensionInput = kSlotCount;
  using Inputs = std::bitset<kSlotCount + 1>;
  friend class PathRuleRun;

  // Rebuilds now, or at the end of the open batch.
  void rebuild();
  void endBatch();
  // Evaluates the rules of the derived slots in order: all of them, or only
  // those that read an input that changed (or whose slot was set directly)
  // since the last evaluation.
  void evaluate(bool everything);

  std::array<std::string, kSlotCount> m_slots;
  std::string m_savedGameExtension = ".jpg";
  int m_batchDepth = 0;
  bool m_rebuildPending = false;
  // Per derived slot, the inputs its rule read when it was last evaluated:
  // with all of them unchanged it would give the same text again.
  std::array<Inputs, kSlotCount> m_reads;
  Inputs m_changed;      // inputs changed since the last evaluation
  Inputs m_overwritten;  // derived slots set directly since then
};

extern PathTable* g_paths;

// Joins two engine paths with one backslash (see PathParts for the rules).
std::string joinPath(const std::string& a, const std::string& b);

// A path built from texts exactly as PathParts splits and joins them (each
// text split into components, the components joined with backslashes), and
// the extension operations on its last component, straight into one text.
// The path table's rules use it.
class JoinedPath {
 public:
  // Like PathParts::split (which reads a text up to its terminator).
  JoinedPath& add(const char* text);
  JoinedPath& add(const std::string& text) { return add(text.c_str()); }
  // Like PathParts::setExtension.
  JoinedPath& setExtension(const char* extension);
  // Adds `suffix` to the stem of the last component and gives it
  // `extension` (nothing without components).
  JoinedPath& addStemSuffix(const char* suffix, const char* extension);
  // Like PathParts::join().
  std::string text() const;
  // The same, leaving the path empty.
  std::string takeText();
  bool empty() const { return m_count == 0; }

 private:
  JoinedPath& add(const char* text, size_t length);
  void stripExtension();
  void cutLast();

  std::string m_out;       // the components joined, without the root
  size_t m_lastStart = 0;  // where the last component begins in m_out
  size_t m_count = 0;
  bool m_rooted = false;
};

// The first folder upwards from `folder` (itself included) that holds
// "data.txt"; empty when none does.
std::string findRuntimeRoot(const std::string& folder);
