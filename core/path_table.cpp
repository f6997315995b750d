#include "core/path_table.h"

#include <cstdarg>
#include <initializer_list>

#include "core/path_parts.h"
#include "platform/files.h"
#include "platform/text.h"

PathTable* g_paths = nullptr;

static_assert(PATH_DATA_INDEX_OVERRIDE + 1 == PathTable::kBaseSlots, "the last base slot");
static_assert(PATH_RUNTIME_DIR == PathTable::kBaseSlots, "the first derived slot");
static_assert(PATH_RUNTIME_VERSION + 1 == PathTable::kSlotCount, "the last derived slot");

namespace {

const std::string kEmpty;

std::string cut(const std::string& text) {
  return text.size() > PathTable::kMaxLength ? text.substr(0, PathTable::kMaxLength) : text;
}

PathParts parts(std::initializer_list<std::string> texts) {
  PathParts p;
  for (const std::string& t : texts) p.split(t);
  return p;
}

PathParts withExtension(PathParts p, const char* extension) {
  p.setExtension(extension);
  return p;
}

// The path with `suffix` added to the stem of its last component and the
// extension replaced.
PathParts withStemSuffix(PathParts p, const char* suffix, const char* extension) {
  if (p.empty()) return p;
  p.stripExtension();
  p.setLast(p.last() + suffix + extension);
  return p;
}

// The suffixes of the per-kind log files, in slot order from PATH_ERROR_LOG
// (and from PATH_BACKUP_ERROR_LOG for the backup names).
struct LogSuffix {
  const char* suffix;
  const char* extension;
};
const LogSuffix kLogSuffixes[] = {
    {"_error", ".log"},  {"_script", ".log"}, {"~ Script Log", ".log"},
    {"_sound", ".txt"},  {"_quest", ".log"},  {"_dialog", ".log"},
    {"_animation", ".log"}, {"_system", ".log"}, {"_resource", ".log"},
};
constexpr int kLogSuffixCount = int(sizeof kLogSuffixes / sizeof kLogSuffixes[0]);
static_assert(PATH_RESOURCE_LOG - PATH_ERROR_LOG + 1 == kLogSuffixCount &&
                  PATH_BACKUP_RESOURCE_LOG - PATH_BACKUP_ERROR_LOG + 1 == kLogSuffixCount,
              "one slot per log suffix");

}  // namespace

std::string joinPath(const std::string& a, const std::string& b) { return parts({a, b}).join(); }

PathTable::PathTable() {
  m_slots[PATH_DEBUG_LANGUAGE] = "ru";
  m_slots[PATH_RULES_ALT_ROOT] = "r:\\";
  recompute();
}

bool PathTable::isHostPathSlot(int slot) {
  // The executable, the run-time root and folders, the per-user folder, the
  // roots of the resource rules and the replacement data index file.
  switch (slot) {
    case PATH_EXE_NAME:
    case PATH_RUNTIME_ROOT:
    case PATH_EXE_FOLDER:
    case PATH_APP_DATA:
    case PATH_RULES_MAIN_ROOT:
    case PATH_EXTERNAL_ROOT:
    case PATH_RULES_ROOT:
    case PATH_RULES_ALT_ROOT:
    case PATH_RULE_SOURCE_BASE:
    case PATH_DATA_INDEX_OVERRIDE:
      return true;
    default:
      return false;
  }
}

void PathTable::set(int slot, const std::string& text) {
  if (slot < 0 || slot >= kSlotCount) return;
  m_slots[size_t(slot)] = cut(text);
  // A derived slot set directly holds its text until a base slot changes.
  if (slot < kBaseSlots) recompute();
}

void PathTable::setf(int slot, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formatBounded(2047, format, args);
  va_end(args);
  set(slot, text);
}

void PathTable::setFromPath(int slot, const PathParts& path) { set(slot, path.join()); }

void PathTable::setSavedGameExtension(const std::string& extension) {
  m_savedGameExtension = extension;
  recompute();
}

const std::string& PathTable::get(int slot) const {
  if (slot < 0 || slot >= kSlotCount) return kEmpty;
  return m_slots[size_t(slot)];
}

void PathTable::recompute() {
  // Names are lower case; host paths keep their case, as the host's file
  // system tells names apart by case.
  for (int i = 0; i < kBaseSlots; ++i) {
    if (!isHostPathSlot(i)) m_slots[size_t(i)] = platform::lowerAnsi(m_slots[size_t(i)]);
  }
  std::array<std::string, kSlotCount>& s = m_slots;
  auto put = [&s](int slot, const PathParts& p) { s[size_t(slot)] = cut(p.join()); };

  s[PATH_RUNTIME_DIR] = s[PATH_RUNTIME_ROOT];
  s[PATH_EXE_DIR] = s[PATH_EXE_FOLDER];
  put(PATH_USER_FOLDER, parts({s[PATH_APP_DATA], s[PATH_USER_FOLDER_NAME]}));
  put(PATH_RULES_EXPORT_HEADER, parts({s[PATH_RULES_ROOT], "rules_export.h"}));
  put(PATH_EXT_RULES_EXPORT_HEADER, parts({s[PATH_RULES_ROOT], "ext_rules_export.h"}));
  put(PATH_INI_EXPORT_HEADER, parts({s[PATH_RULES_ROOT], "ini_export.h"}));
  put(PATH_VAR_EXPORT_HEADER, parts({s[PATH_RULES_ROOT], "var_export.h"}));
  put(PATH_LOCALES_EXPORT_HEADER, parts({s[PATH_RULES_ROOT], "locales_export.h"}));
  put(PATH_DATA_INDEX, s[PATH_DATA_INDEX_OVERRIDE].empty()
                           ? parts({s[PATH_RUNTIME_DIR], "data.txt"})
                           : parts({s[PATH_DATA_INDEX_OVERRIDE]}));
  if (s[PATH_DATA_INDEX_OVERRIDE].empty()) {
    put(PATH_EXT_DATA_INDEX, parts({s[PATH_RUNTIME_DIR], "ext_data.txt"}));
  } else {
    PathParts p = parts({s[PATH_DATA_INDEX_OVERRIDE]});
    if (!p.empty()) {
      if (p.last().size() + 4 > kMaxLength) {
        logError("Can't add string to start : Out of pre-allocated buffer size");
      } else {
        p.setLast("ext_" + p.last());
      }
    }
    put(PATH_EXT_DATA_INDEX, p);
  }
  put(PATH_RULE_SOURCE_FOLDER, parts({s[PATH_RULE_SOURCE_BASE], s[PATH_RULE_FOLDER]}));
  put(PATH_RULE_PACKAGE_PATH, parts({s[PATH_RULES_ROOT], s[PATH_RULE_PACKAGE_NAME]}));
  put(PATH_RULE_DATA_PACKAGE, parts({s[PATH_RULES_ROOT], "data", s[PATH_RULE_PACKAGE_FILE]}));
  put(PATH_EXPORT_FOLDER, parts({s[PATH_EXTERNAL_ROOT], ".export"}));
  put(PATH_PARTICLES_FOLDER, parts({s[PATH_EXTERNAL_ROOT], ".particles"}));
  put(PATH_PARTICLES_SOURCE, parts({s[PATH_PARTICLES_FOLDER], "source"}));
  put(PATH_PARTICLES_EXPORT, parts({s[PATH_PARTICLES_FOLDER], "export"}));
  put(PATH_EXPORT_SCENES, parts({s[PATH_EXPORT_FOLDER], "scenes"}));
  put(PATH_EXPORT_MODELS, parts({s[PATH_EXPORT_FOLDER], "models"}));
  put(PATH_EXPORT_PHYSICS, parts({s[PATH_EXPORT_FOLDER], "physics"}));
  put(PATH_EXPORT_TEXTURES, parts({s[PATH_EXPORT_FOLDER], "textures"}));
  put(PATH_EXPORT_ANIMATIONS, parts({s[PATH_EXPORT_FOLDER], "animations"}));
  put(PATH_GAME_EXPORT_SCENES, parts({s[PATH_EXPORT_SCENES], s[PATH_EXPORT_NAME]}));
  put(PATH_GAME_EXPORT_MODELS, parts({s[PATH_EXPORT_MODELS], s[PATH_EXPORT_NAME]}));
  put(PATH_GAME_EXPORT_TEXTURES, parts({s[PATH_EXPORT_TEXTURES], s[PATH_EXPORT_NAME]}));
  put(PATH_GAME_EXPORT_ANIMATIONS, parts({s[PATH_EXPORT_ANIMATIONS], s[PATH_EXPORT_NAME]}));
  put(PATH_SCENE_EXPORT_FILE,
      withExtension(parts({s[PATH_GAME_EXPORT_SCENES], s[PATH_SCENE_NAME]}), ".ms4"));
  put(PATH_MODEL_EXPORT_FILE,
      withExtension(parts({s[PATH_GAME_EXPORT_MODELS], s[PATH_MODEL_NAME]}), ".mx4"));
  put(PATH_ANIMATION_EXPORT_FILE,
      withExtension(parts({s[PATH_GAME_EXPORT_ANIMATIONS], s[PATH_ANIMATION_NAME]}), ".ani4"));
  put(PATH_GAME_TEXTURES, parts({s[PATH_EXTERNAL_ROOT], ".texture", s[PATH_LANGUAGE], "game"}));
  put(PATH_SHARED_TEXTURES, parts({s[PATH_EXTERNAL_ROOT], ".texture", s[PATH_LANGUAGE], "shared"}));
  put(PATH_LOCALE_TEXTURES,
      parts({s[PATH_EXTERNAL_ROOT], ".texture", s[PATH_LANGUAGE], "locales"}));
  put(PATH_SOUND_EFFECTS, parts({s[PATH_EXTERNAL_ROOT], ".sound", "effect"}));
  put(PATH_SOUND_AMBIENT, parts({s[PATH_EXTERNAL_ROOT], ".sound", "ambient"}));
  put(PATH_SOUND_VOICE, parts({s[PATH_EXTERNAL_ROOT], ".sound", "voice", s[PATH_LANGUAGE]}));
  put(PATH_SOUND_MUSIC, parts({s[PATH_EXTERNAL_ROOT], ".sound", "music"}));
  put(PATH_MOVIES, parts({s[PATH_EXTERNAL_ROOT], ".movie", "default"}));
  put(PATH_LOCALE_MOVIES, parts({s[PATH_EXTERNAL_ROOT], ".movie", "locales", s[PATH_LANGUAGE]}));
  put(PATH_SCRIPT_FOLDER, parts({s[PATH_EXTERNAL_ROOT], ".script"}));
  put(PATH_TEXT_FOLDER, parts({s[PATH_EXTERNAL_ROOT], ".text"}));
  put(PATH_TEXT_GLOBALS, parts({s[PATH_TEXT_FOLDER], "globals"}));
  put(PATH_TEXT_LOCALES, parts({s[PATH_TEXT_FOLDER], "locales", s[PATH_LANGUAGE]}));
  put(PATH_TEXT_QUESTS, parts({s[PATH_TEXT_FOLDER], "quests"}));
  put(PATH_TEXT_DIALOGS, parts({s[PATH_TEXT_FOLDER], "dialogs"}));
  put(PATH_ANIMATION_MAP, parts({s[PATH_TEXT_FOLDER], "animation", "map"}));
  put(PATH_ANIMATION_RULES, parts({s[PATH_TEXT_FOLDER], "animation", "rules"}));
  put(PATH_DATA_FOLDER, parts({s[PATH_EXTERNAL_ROOT], ".data"}));
  put(PATH_LIGHTSET_FOLDER, parts({s[PATH_DATA_FOLDER], "lightset"}));
  put(PATH_SKY_FOLDER, parts({s[PATH_DATA_FOLDER], "sky"}));
  put(PATH_MATERIAL_FOLDER, parts({s[PATH_DATA_FOLDER], "material"}));
  put(PATH_WAYPOINT_FOLDER, parts({s[PATH_DATA_FOLDER], "waypoint"}));
  put(PATH_ACTIONS_FOLDER, parts({s[PATH_DATA_FOLDER], "actions"}));
  put(PATH_RAIN_SETUP_FOLDER, parts({s[PATH_TEXT_FOLDER], "setup", "rain"}));
  put(PATH_SETUP_INI, parts({s[PATH_USER_FOLDER], "setup.ini"}));
  put(PATH_GAME_INI, parts({s[PATH_EXTERNAL_ROOT], "game.ini"}));
  put(PATH_GAMEPLAY_INI, parts({s[PATH_EXTERNAL_ROOT], "gameplay.ini"}));
  put(PATH_GAME_SETTINGS_INI, parts({s[PATH_EXTERNAL_ROOT], "game_settings.ini"}));
  put(PATH_TOOLS_INI, parts({s[PATH_USER_FOLDER], "tools.ini"}));
  put(PATH_EXPORT_INI, parts({s[PATH_USER_FOLDER], "export.ini"}));
  put(PATH_SF_SURFACE_INI, parts({s[PATH_EXTERNAL_ROOT], "sf_surface.ini"}));
  put(PATH_FONT_INI, parts({s[PATH_EXTERNAL_ROOT], "font.ini"}));
  put(PATH_SAVE_FOLDER_FIRST, parts({s[PATH_USER_FOLDER], "save"}));
  put(PATH_SAVE_FILE_FIRST,
      withExtension(parts({s[PATH_SAVE_FOLDER_FIRST], s[PATH_SAVED_GAME_NAME]}),
                    m_savedGameExtension.c_str()));
  put(PATH_SAVE_FOLDER, parts({s[PATH_USER_FOLDER], "save"}));
  put(PATH_SAVE_FILE, withExtension(parts({s[PATH_SAVE_FOLDER], s[PATH_SAVED_GAME_NAME]}),
                                    m_savedGameExtension.c_str()));
  put(PATH_SCENE_SKY_MAP, withExtension(parts({s[PATH_SKY_FOLDER], s[PATH_SCENE_NAME]}), ".rmap"));
  put(PATH_EXE_PATH, parts({s[PATH_EXE_DIR], s[PATH_EXE_NAME]}));
  put(PATH_USER_EXE_PATH, parts({s[PATH_USER_FOLDER], s[PATH_EXE_NAME]}));
  // The log files are named after the executable: without one there are none.
  put(PATH_LOG_FILE,
      s[PATH_EXE_NAME].empty()
          ? PathParts()
          : withExtension(parts({s[PATH_USER_FOLDER], "log", s[PATH_EXE_NAME]}), ".log"));
  PathParts backup = parts({s[PATH_USER_FOLDER], "log"});
  backup.append(withExtension(parts({s[PATH_EXE_NAME]}), ".log"));
  backup.split("backup");
  backup.split(s[PATH_START_TIME]);
  backup.split("backup");
  put(PATH_BACKUP_LOG_FILE, withExtension(backup, ".log"));
  for (int i = 0; i < kLogSuffixCount; ++i) {
    const LogSuffix& l = kLogSuffixes[i];
    put(PATH_ERROR_LOG + i, withStemSuffix(parts({s[PATH_LOG_FILE]}), l.suffix, l.extension));
    put(PATH_BACKUP_ERROR_LOG + i,
        withStemSuffix(parts({s[PATH_BACKUP_LOG_FILE]}), l.suffix, l.extension));
  }
  put(PATH_DEVICE_XML, parts({s[PATH_USER_FOLDER], "device.xml"}));
  put(PATH_LOG_PACKAGE, parts({s[PATH_USER_FOLDER], "log.pak"}));
  put(PATH_VIDEO_SETTINGS, parts({s[PATH_USER_FOLDER], "video.dat"}));
  put(PATH_SHADER_LOG, parts({s[PATH_USER_FOLDER], ".log", "shader", s[PATH_SHADER_LOG_NAME]}));
  put(PATH_VARIABLES_DUMP,
      parts({s[PATH_USER_FOLDER], ".log", "var", s[PATH_VARIABLES_DUMP_NAME]}));
  PathParts values = parts({s[PATH_USER_FOLDER], ".log", "var", s[PATH_VARIABLES_DUMP_NAME]});
  if (!values.empty()) values.setLast(values.last() + "__value.xml");
  put(PATH_VARIABLES_VALUE_DUMP, values);
  put(PATH_CAMERA_DUMP, parts({s[PATH_USER_FOLDER], ".log",
                               s[PATH_EXPORT_NAME] + "_" + s[PATH_MODEL_NAME] + "_" +
                                   s[PATH_ANIMATION_NAME] + ".cam"}));
  put(PATH_SHADER_FOLDER, parts({s[PATH_EXE_DIR], ".shaders"}));
  put(PATH_SHADER_RECOMPILE_LIST, parts({s[PATH_SHADER_FOLDER], ".recompile.txt"}));
  put(PATH_EXTERNAL_VERSION, parts({s[PATH_EXTERNAL_ROOT], ".version"}));
  put(PATH_RUNTIME_VERSION, parts({s[PATH_RUNTIME_ROOT], ".version"}));
}

std::string findRuntimeRoot(const std::string& folder) {
  std::string dir = folder;
  while (!dir.empty()) {
    platform::WIN32_FIND_DATAA data;
    platform::HANDLE h = platform::FindFirstFileA(joinPath(dir, "data.txt").c_str(), &data);
    if (h != platform::INVALID_HANDLE_VALUE) {
      platform::FindClose(h);
      return dir;
    }
    size_t cut = dir.find_last_of('\\');
    if (cut == std::string::npos) break;
    if (cut == 0) {
      // The root folder itself is the last level.
      if (dir == "\\") break;
      dir = "\\";
      continue;
    }
    dir.resize(cut);
  }
  return std::string();
}
