#include "core/path_table.h"

#include <cstdarg>
#include <initializer_list>

#include "core/path_parts.h"
#include "platform/files.h"
#include "platform/text.h"

PathTable* g_paths = nullptr;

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

// The suffixes of the per-kind log files, in slot order from 112 (and from
// 122 for the backup names).
struct LogSuffix {
  const char* suffix;
  const char* extension;
};
const LogSuffix kLogSuffixes[] = {
    {"_error", ".log"},  {"_script", ".log"}, {"~ Script Log", ".log"},
    {"_sound", ".txt"},  {"_quest", ".log"},  {"_dialog", ".log"},
    {"_animation", ".log"}, {"_system", ".log"}, {"_resource", ".log"},
};

}  // namespace

std::string joinPath(const std::string& a, const std::string& b) { return parts({a, b}).join(); }

PathTable::PathTable() {
  m_slots[23] = "ru";
  m_slots[31] = "r:\\";
  recompute();
}

bool PathTable::isHostPathSlot(int slot) {
  // The executable, the run-time root and folders, the per-user folder, the
  // roots of the resource rules and the replacement data index file.
  switch (slot) {
    case 0: case 1: case 2: case 3: case 28: case 29: case 30: case 31: case 32: case 42:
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

  s[43] = s[1];
  s[44] = s[2];
  put(45, parts({s[3], s[4]}));
  put(46, parts({s[30], "rules_export.h"}));
  put(47, parts({s[30], "ext_rules_export.h"}));
  put(48, parts({s[30], "ini_export.h"}));
  put(49, parts({s[30], "var_export.h"}));
  put(50, parts({s[30], "locales_export.h"}));
  put(51, s[42].empty() ? parts({s[43], "data.txt"}) : parts({s[42]}));
  if (s[42].empty()) {
    put(52, parts({s[43], "ext_data.txt"}));
  } else {
    PathParts p = parts({s[42]});
    if (!p.empty()) {
      if (p.last().size() + 4 > kMaxLength) {
        logError("Can't add string to start : Out of pre-allocated buffer size");
      } else {
        p.setLast("ext_" + p.last());
      }
    }
    put(52, p);
  }
  put(53, parts({s[32], s[37]}));
  put(54, parts({s[30], s[36]}));
  put(55, parts({s[30], "data", s[35]}));
  put(56, parts({s[29], ".export"}));
  put(57, parts({s[29], ".particles"}));
  put(58, parts({s[57], "source"}));
  put(59, parts({s[57], "export"}));
  put(60, parts({s[56], "scenes"}));
  put(61, parts({s[56], "models"}));
  put(62, parts({s[56], "physics"}));
  put(63, parts({s[56], "textures"}));
  put(64, parts({s[56], "animations"}));
  put(65, parts({s[60], s[6]}));
  put(66, parts({s[61], s[6]}));
  put(67, parts({s[63], s[6]}));
  put(68, parts({s[64], s[6]}));
  put(69, withExtension(parts({s[65], s[11]}), ".ms4"));
  put(70, withExtension(parts({s[66], s[7]}), ".mx4"));
  put(71, withExtension(parts({s[68], s[10]}), ".ani4"));
  put(72, parts({s[29], ".texture", s[22], "game"}));
  put(73, parts({s[29], ".texture", s[22], "shared"}));
  put(74, parts({s[29], ".texture", s[22], "locales"}));
  put(75, parts({s[29], ".sound", "effect"}));
  put(76, parts({s[29], ".sound", "ambient"}));
  put(77, parts({s[29], ".sound", "voice", s[22]}));
  put(78, parts({s[29], ".sound", "music"}));
  put(79, parts({s[29], ".movie", "default"}));
  put(80, parts({s[29], ".movie", "locales", s[22]}));
  put(81, parts({s[29], ".script"}));
  put(82, parts({s[29], ".text"}));
  put(83, parts({s[82], "globals"}));
  put(84, parts({s[82], "locales", s[22]}));
  put(85, parts({s[82], "quests"}));
  put(86, parts({s[82], "dialogs"}));
  put(87, parts({s[82], "animation", "map"}));
  put(88, parts({s[82], "animation", "rules"}));
  put(89, parts({s[29], ".data"}));
  put(90, parts({s[89], "lightset"}));
  put(91, parts({s[89], "sky"}));
  put(92, parts({s[89], "material"}));
  put(93, parts({s[89], "waypoint"}));
  put(94, parts({s[89], "actions"}));
  put(95, parts({s[82], "setup", "rain"}));
  put(96, parts({s[45], "setup.ini"}));
  put(97, parts({s[29], "game.ini"}));
  put(98, parts({s[29], "gameplay.ini"}));
  put(99, parts({s[29], "game_settings.ini"}));
  put(100, parts({s[45], "tools.ini"}));
  put(101, parts({s[45], "export.ini"}));
  put(102, parts({s[29], "sf_surface.ini"}));
  put(103, parts({s[29], "font.ini"}));
  put(104, parts({s[45], "save"}));
  put(105, withExtension(parts({s[104], s[24]}), m_savedGameExtension.c_str()));
  put(106, parts({s[45], "save"}));
  put(107, withExtension(parts({s[106], s[24]}), m_savedGameExtension.c_str()));
  put(108, withExtension(parts({s[91], s[11]}), ".rmap"));
  put(109, parts({s[44], s[0]}));
  put(110, parts({s[45], s[0]}));
  // The log files are named after the executable: without one there are none.
  put(111, s[0].empty() ? PathParts() : withExtension(parts({s[45], "log", s[0]}), ".log"));
  PathParts backup = parts({s[45], "log"});
  backup.append(withExtension(parts({s[0]}), ".log"));
  backup.split("backup");
  backup.split(s[41]);
  backup.split("backup");
  put(121, withExtension(backup, ".log"));
  for (int i = 0; i < 9; ++i) {
    const LogSuffix& l = kLogSuffixes[i];
    put(112 + i, withStemSuffix(parts({s[111]}), l.suffix, l.extension));
    put(122 + i, withStemSuffix(parts({s[121]}), l.suffix, l.extension));
  }
  put(131, parts({s[45], "device.xml"}));
  put(132, parts({s[45], "log.pak"}));
  put(133, parts({s[45], "video.dat"}));
  put(134, parts({s[45], ".log", "shader", s[13]}));
  put(135, parts({s[45], ".log", "var", s[21]}));
  PathParts values = parts({s[45], ".log", "var", s[21]});
  if (!values.empty()) values.setLast(values.last() + "__value.xml");
  put(136, values);
  put(137, parts({s[45], ".log", s[6] + "_" + s[7] + "_" + s[10] + ".cam"}));
  put(138, parts({s[44], ".shaders"}));
  put(139, parts({s[138], ".recompile.txt"}));
  put(140, parts({s[29], ".version"}));
  put(141, parts({s[1], ".version"}));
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
