/*
 * Keeps a table of path texts in which the base slots are set by callers and the derived slots are
 * computed from them by fixed rules. set() stores a base text and marks it changed, then rebuild()
 * either evaluates the rules at once or leaves that to the end of the outermost batch. evaluate()
 * runs the rules through PathRuleRun, which records what each rule reads so that a later pass can
 * skip the ones not affected. Rules read slots computed earlier in the same pass, so their order
 * matters. JoinedPath builds most of the derived texts, while PathParts serves the rules that need
 * the last component as a text of its own.
 */
#include "core/path_table.h"

#include <cstdarg>
#include <cstring>
#include <initializer_list>

#include "core/path_parts.h"
#include "core/text_format.h"
#include "platform/files.h"
#include "platform/text.h"

PathTable* g_paths = nullptr;

// set() and recompute() tell base slots from derived ones only by comparing with kBaseSlots, so
// the enum and the constants have to move together: 42 + 1 = 43 here, and 141 + 1 = 142 for the
// whole table.
static_assert(PATH_DATA_INDEX_OVERRIDE + 1 == PathTable::kBaseSlots, "the last base slot");
static_assert(PATH_RUNTIME_DIR == PathTable::kBaseSlots, "the first derived slot");
static_assert(PATH_RUNTIME_VERSION + 1 == PathTable::kSlotCount, "the last derived slot");

namespace {

// Lives as long as the program, so get() can return a reference to it for a slot number out of
// range.
const std::string kEmpty;

// Applies the slot limit to the texts from set() and from the rules. A longer text is cut without
// notice: of 1100 characters the first 1023 stay.
std::string cutPath(std::string text) {
  if (text.size() > PathTable::kMaxLength) text.resize(PathTable::kMaxLength);
  return text;
}

PathParts parts(std::initializer_list<std::string> texts) {
  PathParts p;
  for (const std::string& t : texts) p.split(t);
  return p;
}

// Works on its own copy of the path, so the caller's parts keep their old extension.
PathParts withExtension(PathParts p, const char* extension) {
  p.setExtension(extension);
  return p;
}

// The texts joined as one path.
template <typename... Texts>
std::string joined(const Texts&... texts) {
  // The comma fold adds the texts from left to right. A later text that starts with a drive
  // discards what came before it: "c:\a" and "d:\b" give "d:\b".
  JoinedPath p;
  (p.add(texts), ...);
  return p.takeText();
}

// The same with the extension of the last component replaced.
template <typename... Texts>
std::string joinedWithExtension(const char* extension, const Texts&... texts) {
  // An empty last text adds no component, so the extension then goes to the component before it:
  // "scenes\game" and "" with ".ms4" give "scenes\game.ms4".
  JoinedPath p;
  (p.add(texts), ...);
  return p.setExtension(extension).takeText();
}

// The suffixes of the per-kind log files, in slot order from PATH_ERROR_LOG
// (and from PATH_BACKUP_ERROR_LOG for the backup names).
struct LogSuffix {
  // Appended to the stem with nothing in between, so any separator such as "_" has to be part of
  // it.
  const char* suffix;
  const char* extension;
};
// The index in this table is also the offset from PATH_ERROR_LOG and from PATH_BACKUP_ERROR_LOG,
// so reordering the entries would swap the names of the log files.
const LogSuffix kLogSuffixes[] = {
    {"_error", ".log"},  {"_script", ".log"}, {"~ Script Log", ".log"},
    {"_sound", ".txt"},  {"_quest", ".log"},  {"_dialog", ".log"},
    {"_animation", ".log"}, {"_system", ".log"}, {"_resource", ".log"},
};
constexpr int kLogSuffixCount = int(sizeof kLogSuffixes / sizeof kLogSuffixes[0]);
// One loop in evaluate() fills both runs of slots with the same index: 120 - 112 + 1 and 130 - 122
// + 1 both give the nine entries of the table.
static_assert(PATH_RESOURCE_LOG - PATH_ERROR_LOG + 1 == kLogSuffixCount &&
                  PATH_BACKUP_RESOURCE_LOG - PATH_BACKUP_ERROR_LOG + 1 == kLogSuffixCount,
              "one slot per log suffix");

}  // namespace

std::string joinPath(const std::string& a, const std::string& b) { return parts({a, b}).join(); }

// A null text counts as length 0, which the other overload ignores.
JoinedPath& JoinedPath::add(const char* text) { return add(text, text ? std::strlen(text) : 0); }

JoinedPath& JoinedPath::add(const char* text, size_t length) {
  // A text that is too long is left out whole, not cut, and the path stays as it was.
  if (!text || length == 0 || length >= PathParts::kMaxText) return *this;
  // Quotes are dropped and "/" counts as "\": the first two characters left
  // tell a drive (a new absolute path) or a root.
  char first[2] = {0, 0};
  // Counts only characters that are not quotes, so a drive is still found in a text that begins
  // with a quote, as in "c:\x" written with its quotes.
  size_t seen = 0;
  for (size_t i = 0; i < length && seen < 2; ++i) {
    if (text[i] != '"') first[seen++] = text[i] == '/' ? '\\' : text[i];
  }
  // A drive starts the path afresh, dropping the components and the root gathered so far.
  if (seen > 1 && first[0] != '\\' && first[1] == ':') {
    m_out.clear();
    m_lastStart = 0;
    m_count = 0;
    m_rooted = false;
  } else if (seen > 0 && first[0] == '\\' && m_count == 0) {
    // A leading separator makes a root only while there are no components. Later it merely
    // separates: adding "a" and then "\b" gives "a\b".
    m_rooted = true;
  }
  // Reserving up front spares short paths the repeated growth while components are appended.
  if (m_out.capacity() < 128) m_out.reserve(128);
  size_t inComponent = 0;  // characters of the current component so far
  size_t i = 0;
  while (i < length) {
    const char c = text[i];
    // A quote vanishes without ending the component, as inComponent is left alone: ab"cd becomes
    // "abcd".
    if (c == '"') {
      ++i;
      continue;
    }
    // Separators are not copied here, only the component count is restarted. Runs of them and
    // trailing ones therefore produce no empty components.
    if (c == '\\' || c == '/') {
      inComponent = 0;
      ++i;
      continue;
    }
    // A run of characters up to the next quote or separator.
    size_t end = i + 1;
    while (end < length && text[end] != '"' && text[end] != '\\' && text[end] != '/') ++end;
    // The backslash is written only once a further component really begins, so m_out never ends in
    // a separator left by this loop.
    if (inComponent == 0) {
      if (m_count > 0) m_out += '\\';
      m_lastStart = m_out.size();
      ++m_count;
    }
    // The comparison comes before the subtraction because these are unsigned values, and a
    // component already past the limit would wrap around to a huge room.
    const size_t room =
        inComponent < PathParts::kMaxComponent ? PathParts::kMaxComponent - inComponent : 0;
    m_out.append(text + i, end - i < room ? end - i : room);
    // Counts the characters that were cut off as well. A run that follows a quote in a full
    // component then finds no room, and is not taken for a new component.
    inComponent += end - i;
    i = end;
  }
  return *this;
}

void JoinedPath::stripExtension() {
  // Back from the end of the last component to its first dot, which is cut
  // off unless it begins the name.
  for (size_t i = m_out.size(); i > m_lastStart; --i) {
    const char c = m_out[i - 1];
    if (c == '\\') return;
    if (c == '.') {
      // A dot that begins the name is kept, so ".export" stays whole, while "a.b.c" becomes "a.b".
      if (i - 1 > m_lastStart && m_out[i - 2] != '\\') m_out.resize(i - 1);
      return;
    }
  }
}

// Restores the component limit after text was appended directly to m_out. The cut is at the end,
// so with a very long stem it is the new extension that gets lost.
void JoinedPath::cutLast() {
  if (m_out.size() - m_lastStart > PathParts::kMaxComponent) {
    m_out.resize(m_lastStart + PathParts::kMaxComponent);
  }
}

JoinedPath& JoinedPath::setExtension(const char* extension) {
  // Without a component there is no name to extend, so an empty path stays empty and does not turn
  // into a bare ".log".
  if (m_count == 0) return *this;
  stripExtension();
  // The extension brings its own dot. Null or "" only removes the old one.
  m_out += extension ? extension : "";
  cutLast();
  return *this;
}

// Puts the suffix between stem and extension: "game.log" with "_error" and ".log" becomes
// "game_error.log".
JoinedPath& JoinedPath::addStemSuffix(const char* suffix, const char* extension) {
  if (m_count == 0) return *this;
  stripExtension();
  m_out += suffix ? suffix : "";
  m_out += extension ? extension : "";
  cutLast();
  return *this;
}

std::string JoinedPath::text() const {
  // The root is kept as a flag outside m_out, so m_lastStart needs no shift for it; the backslash
  // is added only on the way out.
  if (!m_rooted) return m_out;
  std::string out;
  out.reserve(1 + m_out.size());
  out += '\\';
  out += m_out;
  return out;
}

std::string JoinedPath::takeText() {
  std::string out = std::move(m_out);
  if (m_rooted) out.insert(out.begin(), '\\');
  // A string that was moved from has unspecified content, so it is cleared before the object can
  // be used again.
  m_out.clear();
  m_lastStart = 0;
  m_count = 0;
  m_rooted = false;
  return out;
}

// Writes the two defaults straight into the slots and then evaluates every rule once. Some derived
// slots hold text from the start, such as "rules_export.h" with no folder.
PathTable::PathTable() {
  m_slots[PATH_DEBUG_LANGUAGE] = "ru";
  m_slots[PATH_RULES_ALT_ROOT] = "r:\\";
  recompute();
}

// Derived slots give false too, so callers test for a base slot first; otherwise derived paths
// built from host paths would be lower-cased.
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
  // Names are lower case; host paths keep their case, as the host's file
  // system tells names apart by case.
  std::string value = slot < kBaseSlots && !isHostPathSlot(slot)
                          ? platform::lowerAnsi(cutPath(text))
                          : cutPath(text);
  std::string& current = m_slots[size_t(slot)];
  // Compares after cutting and lower-casing, so setting PATH_LANGUAGE to "RU" while it holds "ru"
  // marks nothing as changed.
  if (value != current) {
    current = std::move(value);
    if (slot < kBaseSlots) m_changed.set(size_t(slot));
  }
  // A derived slot set directly holds its text until a base slot is set.
  if (slot >= kBaseSlots) {
    // Noted even when the text is the same. The flag makes the next evaluation compute the slot
    // again, and no rebuild starts from here.
    m_overwritten.set(size_t(slot));
    return;
  }
  // Called for an unchanged text as well, since derived slots set directly must still be replaced
  // by their computed texts.
  rebuild();
}

void PathTable::rebuild() {
  if (m_batchDepth > 0) {
    m_rebuildPending = true;
    return;
  }
  evaluate(false);
}

void PathTable::endBatch() {
  // The decrement comes first so that it happens whatever the pending flag says. Inner batches
  // stop here with a depth above zero and leave the flag for the outermost one.
  if (--m_batchDepth > 0 || !m_rebuildPending) return;
  m_rebuildPending = false;
  evaluate(false);
}

void PathTable::setf(int slot, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The bound is wider than a slot; set() still cuts the result to kMaxLength.
  std::string text = formatBounded(2047, format, args);
  va_end(args);
  set(slot, text);
}

// Goes through set(), so the joined path is cut, lower-cased where the slot is a name, and
// followed by a rebuild.
void PathTable::setFromPath(int slot, const PathParts& path) { set(slot, path.join()); }

// Acts like setting a base slot, with kExtensionInput as its bit in the change set, but the text
// is neither cut nor lower-cased.
void PathTable::setSavedGameExtension(const std::string& extension) {
  if (extension != m_savedGameExtension) {
    m_savedGameExtension = extension;
    m_changed.set(kExtensionInput);
  }
  rebuild();
}

// The reference points into the table, so its text changes with the next set or rebuild of that
// slot. Copy it to keep an old value.
const std::string& PathTable::get(int slot) const {
  if (slot < 0 || slot >= kSlotCount) return kEmpty;
  return m_slots[size_t(slot)];
}

void PathTable::recompute() {
  for (int i = 0; i < kBaseSlots; ++i) {
    // Written without marking a change, which is fine only because the evaluation that follows
    // runs every rule. It also runs at once inside an open batch.
    if (!isHostPathSlot(i)) m_slots[size_t(i)] = platform::lowerAnsi(m_slots[size_t(i)]);
  }
  evaluate(true);
}

// One evaluation of the rules. A rule reads its inputs through `in`, which
// notes them: a rule whose inputs of last time are all unchanged would give
// the same text again and is passed over. Rules only read slots before their
// own, so one pass in slot order brings every slot up to date.
class PathRuleRun {
 public:
  // Made for one pass: the rules are run in order, then finish() is called once. With `everything`
  // no rule is skipped.
  PathRuleRun(PathTable& table, bool everything) : m_table(table), m_everything(everything) {}

  const std::string& in(int slot) {
    // Records the read for the rule being evaluated. A rule that took a slot from the table
    // directly would not be run again when that slot changes.
    m_table.m_reads[size_t(m_current)].set(size_t(slot));
    return m_table.m_slots[size_t(slot)];
  }
  const std::string& savedGameExtension() {
    m_table.m_reads[size_t(m_current)].set(PathTable::kExtensionInput);
    return m_table.m_savedGameExtension;
  }

  // Evaluates the rule of `slot` when needed (always, with `always`).
  template <typename Rule>
  void rule(int slot, Rule&& compute, bool always = false) {
    const size_t i = size_t(slot);
    // Changing PATH_SCENE_NAME, for example, reruns only the rules of PATH_SCENE_EXPORT_FILE and
    // PATH_SCENE_SKY_MAP, the two that read it.
    if (!m_everything && !always && !m_table.m_overwritten[i] &&
        (m_table.m_reads[i] & m_table.m_changed).none()) {
      return;
    }
    m_current = slot;
    // Inputs can differ from one run to the next. PATH_DATA_INDEX reads PATH_RUNTIME_DIR only
    // while there is no replacement file, so old reads must go before the rule records its new
    // ones.
    m_table.m_reads[i].reset();
    std::string value = cutPath(compute());
    // The rules after a slot set directly last read its computed text, not
    // the one it holds now: they look at it again.
    if (value != m_table.m_slots[i] || m_table.m_overwritten[i]) {
      m_table.m_slots[i] = std::move(value);
      // Marks the slot as a changed input for later rules in this same pass. An equal result stops
      // the chain: PATH_APP_DATA going from "c:\data" to "c:/data" leaves PATH_USER_FOLDER as it
      // was, and its readers are skipped.
      m_table.m_changed.set(i);
    }
  }

  // Has to follow the last rule, because the marks set during the pass are what make later rules
  // run.
  void finish() {
    m_table.m_changed.reset();
    m_table.m_overwritten.reset();
  }

 private:
  PathTable& m_table;
  bool m_everything;
  int m_current = 0;
};

void PathTable::evaluate(bool everything) {
  // Nothing changed and no rule that runs at every rebuild: nothing to do.
  if (!everything && m_changed.none() && m_overwritten.none() &&
      m_slots[PATH_DATA_INDEX_OVERRIDE].empty()) {
    return;
  }
  PathRuleRun run(*this, everything);
  // The return type is spelled out to keep this a reference; without it the lambda would return a
  // copy of the slot's text.
  auto in = [&run](int slot) -> const std::string& { return run.in(slot); };
  auto join = [](const PathParts& p) { return p.join(); };

  // Copied as it stands, without splitting and joining; the rules that join it to other texts
  // normalise it then.
  run.rule(PATH_RUNTIME_DIR, [&] { return in(PATH_RUNTIME_ROOT); });
  run.rule(PATH_EXE_DIR, [&] { return in(PATH_EXE_FOLDER); });
  run.rule(PATH_USER_FOLDER, [&] { return joined(in(PATH_APP_DATA), in(PATH_USER_FOLDER_NAME)); });
  run.rule(PATH_RULES_EXPORT_HEADER, [&] { return joined(in(PATH_RULES_ROOT), "rules_export.h"); });
  run.rule(PATH_EXT_RULES_EXPORT_HEADER,
           [&] { return joined(in(PATH_RULES_ROOT), "ext_rules_export.h"); });
  run.rule(PATH_INI_EXPORT_HEADER, [&] { return joined(in(PATH_RULES_ROOT), "ini_export.h"); });
  run.rule(PATH_VAR_EXPORT_HEADER, [&] { return joined(in(PATH_RULES_ROOT), "var_export.h"); });
  run.rule(PATH_LOCALES_EXPORT_HEADER,
           [&] { return joined(in(PATH_RULES_ROOT), "locales_export.h"); });
  run.rule(PATH_DATA_INDEX, [&] {
    return in(PATH_DATA_INDEX_OVERRIDE).empty() ? joined(in(PATH_RUNTIME_DIR), "data.txt")
                                                : joined(in(PATH_DATA_INDEX_OVERRIDE));
  });
  // With a replacement data index file this rule may log, which it does at
  // every rebuild.
  run.rule(
      PATH_EXT_DATA_INDEX,
      [&] {
        if (in(PATH_DATA_INDEX_OVERRIDE).empty()) {
          return joined(in(PATH_RUNTIME_DIR), "ext_data.txt");
        }
        PathParts p = parts({in(PATH_DATA_INDEX_OVERRIDE)});
        if (!p.empty()) {
          // 4 is the length of "ext_". If the longer name would not fit, the error is logged and
          // the name stays without the prefix; otherwise "c:\game\my.txt" gives
          // "c:\game\ext_my.txt".
          if (p.last().size() + 4 > kMaxLength) {
            logError("Can't add string to start : Out of pre-allocated buffer size");
          } else {
            p.setLast("ext_" + p.last());
          }
        }
        return join(p);
      },
      !m_slots[PATH_DATA_INDEX_OVERRIDE].empty());
  run.rule(PATH_RULE_SOURCE_FOLDER,
           [&] { return joined(in(PATH_RULE_SOURCE_BASE), in(PATH_RULE_FOLDER)); });
  run.rule(PATH_RULE_PACKAGE_PATH,
           [&] { return joined(in(PATH_RULES_ROOT), in(PATH_RULE_PACKAGE_NAME)); });
  run.rule(PATH_RULE_DATA_PACKAGE,
           [&] { return joined(in(PATH_RULES_ROOT), "data", in(PATH_RULE_PACKAGE_FILE)); });
  run.rule(PATH_EXPORT_FOLDER, [&] { return joined(in(PATH_EXTERNAL_ROOT), ".export"); });
  run.rule(PATH_PARTICLES_FOLDER, [&] { return joined(in(PATH_EXTERNAL_ROOT), ".particles"); });
  run.rule(PATH_PARTICLES_SOURCE, [&] { return joined(in(PATH_PARTICLES_FOLDER), "source"); });
  run.rule(PATH_PARTICLES_EXPORT, [&] { return joined(in(PATH_PARTICLES_FOLDER), "export"); });
  run.rule(PATH_EXPORT_SCENES, [&] { return joined(in(PATH_EXPORT_FOLDER), "scenes"); });
  run.rule(PATH_EXPORT_MODELS, [&] { return joined(in(PATH_EXPORT_FOLDER), "models"); });
  run.rule(PATH_EXPORT_PHYSICS, [&] { return joined(in(PATH_EXPORT_FOLDER), "physics"); });
  run.rule(PATH_EXPORT_TEXTURES, [&] { return joined(in(PATH_EXPORT_FOLDER), "textures"); });
  run.rule(PATH_EXPORT_ANIMATIONS, [&] { return joined(in(PATH_EXPORT_FOLDER), "animations"); });
  run.rule(PATH_GAME_EXPORT_SCENES,
           [&] { return joined(in(PATH_EXPORT_SCENES), in(PATH_EXPORT_NAME)); });
  run.rule(PATH_GAME_EXPORT_MODELS,
           [&] { return joined(in(PATH_EXPORT_MODELS), in(PATH_EXPORT_NAME)); });
  run.rule(PATH_GAME_EXPORT_TEXTURES,
           [&] { return joined(in(PATH_EXPORT_TEXTURES), in(PATH_EXPORT_NAME)); });
  run.rule(PATH_GAME_EXPORT_ANIMATIONS,
           [&] { return joined(in(PATH_EXPORT_ANIMATIONS), in(PATH_EXPORT_NAME)); });
  run.rule(PATH_SCENE_EXPORT_FILE, [&] {
    return joinedWithExtension(".ms4", in(PATH_GAME_EXPORT_SCENES), in(PATH_SCENE_NAME));
  });
  run.rule(PATH_MODEL_EXPORT_FILE, [&] {
    return joinedWithExtension(".mx4", in(PATH_GAME_EXPORT_MODELS), in(PATH_MODEL_NAME));
  });
  run.rule(PATH_ANIMATION_EXPORT_FILE, [&] {
    return joinedWithExtension(".ani4", in(PATH_GAME_EXPORT_ANIMATIONS), in(PATH_ANIMATION_NAME));
  });
  // While no language is set its level drops out, giving ".texture\game" instead of
  // ".texture\ru\game" below the external root.
  run.rule(PATH_GAME_TEXTURES,
           [&] { return joined(in(PATH_EXTERNAL_ROOT), ".texture", in(PATH_LANGUAGE), "game"); });
  run.rule(PATH_SHARED_TEXTURES,
           [&] { return joined(in(PATH_EXTERNAL_ROOT), ".texture", in(PATH_LANGUAGE), "shared"); });
  run.rule(PATH_LOCALE_TEXTURES, [&] {
    return joined(in(PATH_EXTERNAL_ROOT), ".texture", in(PATH_LANGUAGE), "locales");
  });
  run.rule(PATH_SOUND_EFFECTS, [&] { return joined(in(PATH_EXTERNAL_ROOT), ".sound", "effect"); });
  run.rule(PATH_SOUND_AMBIENT, [&] { return joined(in(PATH_EXTERNAL_ROOT), ".sound", "ambient"); });
  run.rule(PATH_SOUND_VOICE,
           [&] { return joined(in(PATH_EXTERNAL_ROOT), ".sound", "voice", in(PATH_LANGUAGE)); });
  run.rule(PATH_SOUND_MUSIC, [&] { return joined(in(PATH_EXTERNAL_ROOT), ".sound", "music"); });
  run.rule(PATH_MOVIES, [&] { return joined(in(PATH_EXTERNAL_ROOT), ".movie", "default"); });
  run.rule(PATH_LOCALE_MOVIES,
           [&] { return joined(in(PATH_EXTERNAL_ROOT), ".movie", "locales", in(PATH_LANGUAGE)); });
  run.rule(PATH_SCRIPT_FOLDER, [&] { return joined(in(PATH_EXTERNAL_ROOT), ".script"); });
  run.rule(PATH_TEXT_FOLDER, [&] { return joined(in(PATH_EXTERNAL_ROOT), ".text"); });
  run.rule(PATH_TEXT_GLOBALS, [&] { return joined(in(PATH_TEXT_FOLDER), "globals"); });
  run.rule(PATH_TEXT_LOCALES,
           [&] { return joined(in(PATH_TEXT_FOLDER), "locales", in(PATH_LANGUAGE)); });
  run.rule(PATH_TEXT_QUESTS, [&] { return joined(in(PATH_TEXT_FOLDER), "quests"); });
  run.rule(PATH_TEXT_DIALOGS, [&] { return joined(in(PATH_TEXT_FOLDER), "dialogs"); });
  run.rule(PATH_ANIMATION_MAP, [&] { return joined(in(PATH_TEXT_FOLDER), "animation", "map"); });
  run.rule(PATH_ANIMATION_RULES,
           [&] { return joined(in(PATH_TEXT_FOLDER), "animation", "rules"); });
  run.rule(PATH_DATA_FOLDER, [&] { return joined(in(PATH_EXTERNAL_ROOT), ".data"); });
  run.rule(PATH_LIGHTSET_FOLDER, [&] { return joined(in(PATH_DATA_FOLDER), "lightset"); });
  run.rule(PATH_SKY_FOLDER, [&] { return joined(in(PATH_DATA_FOLDER), "sky"); });
  run.rule(PATH_MATERIAL_FOLDER, [&] { return joined(in(PATH_DATA_FOLDER), "material"); });
  run.rule(PATH_WAYPOINT_FOLDER, [&] { return joined(in(PATH_DATA_FOLDER), "waypoint"); });
  run.rule(PATH_ACTIONS_FOLDER, [&] { return joined(in(PATH_DATA_FOLDER), "actions"); });
  run.rule(PATH_RAIN_SETUP_FOLDER, [&] { return joined(in(PATH_TEXT_FOLDER), "setup", "rain"); });
  run.rule(PATH_SETUP_INI, [&] { return joined(in(PATH_USER_FOLDER), "setup.ini"); });
  run.rule(PATH_GAME_INI, [&] { return joined(in(PATH_EXTERNAL_ROOT), "game.ini"); });
  run.rule(PATH_GAMEPLAY_INI, [&] { return joined(in(PATH_EXTERNAL_ROOT), "gameplay.ini"); });
  run.rule(PATH_GAME_SETTINGS_INI,
           [&] { return joined(in(PATH_EXTERNAL_ROOT), "game_settings.ini"); });
  run.rule(PATH_TOOLS_INI, [&] { return joined(in(PATH_USER_FOLDER), "tools.ini"); });
  run.rule(PATH_EXPORT_INI, [&] { return joined(in(PATH_USER_FOLDER), "export.ini"); });
  run.rule(PATH_SF_SURFACE_INI, [&] { return joined(in(PATH_EXTERNAL_ROOT), "sf_surface.ini"); });
  run.rule(PATH_FONT_INI, [&] { return joined(in(PATH_EXTERNAL_ROOT), "font.ini"); });
  run.rule(PATH_SAVE_FOLDER_FIRST, [&] { return joined(in(PATH_USER_FOLDER), "save"); });
  // The extension is fetched through the run so that it is recorded as an input. Read from the
  // table directly, it could change and leave this slot stale. A dot in the saved-game name counts
  // as an extension: "slot.1" with ".jpg" gives "slot.jpg".
  run.rule(PATH_SAVE_FILE_FIRST, [&] {
    return joinedWithExtension(run.savedGameExtension().c_str(), in(PATH_SAVE_FOLDER_FIRST),
                               in(PATH_SAVED_GAME_NAME));
  });
  run.rule(PATH_SAVE_FOLDER, [&] { return joined(in(PATH_USER_FOLDER), "save"); });
  run.rule(PATH_SAVE_FILE, [&] {
    return joinedWithExtension(run.savedGameExtension().c_str(), in(PATH_SAVE_FOLDER),
                               in(PATH_SAVED_GAME_NAME));
  });
  run.rule(PATH_SCENE_SKY_MAP,
           [&] { return joinedWithExtension(".rmap", in(PATH_SKY_FOLDER), in(PATH_SCENE_NAME)); });
  run.rule(PATH_EXE_PATH, [&] { return joined(in(PATH_EXE_DIR), in(PATH_EXE_NAME)); });
  run.rule(PATH_USER_EXE_PATH, [&] { return joined(in(PATH_USER_FOLDER), in(PATH_EXE_NAME)); });
  // The log files are named after the executable: without one there are none.
  run.rule(PATH_LOG_FILE, [&] {
    return in(PATH_EXE_NAME).empty()
               ? std::string()
               : joinedWithExtension(".log", in(PATH_USER_FOLDER), "log", in(PATH_EXE_NAME));
  });
  // Evaluated ahead of slots 112 to 120, which do not read it, because the loop below fills the
  // backup names side by side with them. For "game.exe" the path ends in "log\game.log\backup",
  // the start time and "backup.log".
  run.rule(PATH_BACKUP_LOG_FILE, [&] {
    PathParts backup = parts({in(PATH_USER_FOLDER), "log"});
    backup.append(withExtension(parts({in(PATH_EXE_NAME)}), ".log"));
    backup.split("backup");
    backup.split(in(PATH_START_TIME));
    backup.split("backup");
    return join(withExtension(backup, ".log"));
  });
  // The lambdas capture the loop variables by reference, which works because rule() calls them
  // before it returns.
  for (int i = 0; i < kLogSuffixCount; ++i) {
    const LogSuffix& l = kLogSuffixes[i];
    // With no executable name PATH_LOG_FILE is empty, addStemSuffix() then does nothing, and these
    // slots stay empty too.
    run.rule(PATH_ERROR_LOG + i, [&] {
      return JoinedPath().add(in(PATH_LOG_FILE)).addStemSuffix(l.suffix, l.extension).takeText();
    });
    run.rule(PATH_BACKUP_ERROR_LOG + i, [&] {
      return JoinedPath()
          .add(in(PATH_BACKUP_LOG_FILE))
          .addStemSuffix(l.suffix, l.extension)
          .takeText();
    });
  }
  run.rule(PATH_DEVICE_XML, [&] { return joined(in(PATH_USER_FOLDER), "device.xml"); });
  run.rule(PATH_LOG_PACKAGE, [&] { return joined(in(PATH_USER_FOLDER), "log.pak"); });
  run.rule(PATH_VIDEO_SETTINGS, [&] { return joined(in(PATH_USER_FOLDER), "video.dat"); });
  run.rule(PATH_SHADER_LOG, [&] {
    return joined(in(PATH_USER_FOLDER), ".log", "shader", in(PATH_SHADER_LOG_NAME));
  });
  run.rule(PATH_VARIABLES_DUMP, [&] {
    return joined(in(PATH_USER_FOLDER), ".log", "var", in(PATH_VARIABLES_DUMP_NAME));
  });
  run.rule(PATH_VARIABLES_VALUE_DUMP, [&] {
    PathParts values = parts({in(PATH_USER_FOLDER), ".log", "var", in(PATH_VARIABLES_DUMP_NAME)});
    // The addition follows the whole name, extension included: "dump.txt" becomes
    // "dump.txt__value.xml". addStemSuffix() would drop the ".txt", so PathParts is used here.
    if (!values.empty()) values.setLast(values.last() + "__value.xml");
    return join(values);
  });
  // The three names form a single component: "game", "hero" and "run" give "game_hero_run.cam".
  // The underscores stay even when a name is empty.
  run.rule(PATH_CAMERA_DUMP, [&] {
    return joined(
        in(PATH_USER_FOLDER), ".log",
        in(PATH_EXPORT_NAME) + "_" + in(PATH_MODEL_NAME) + "_" + in(PATH_ANIMATION_NAME) + ".cam");
  });
  run.rule(PATH_SHADER_FOLDER, [&] { return joined(in(PATH_EXE_DIR), ".shaders"); });
  run.rule(PATH_SHADER_RECOMPILE_LIST,
           [&] { return joined(in(PATH_SHADER_FOLDER), ".recompile.txt"); });
  run.rule(PATH_EXTERNAL_VERSION, [&] { return joined(in(PATH_EXTERNAL_ROOT), ".version"); });
  run.rule(PATH_RUNTIME_VERSION, [&] { return joined(in(PATH_RUNTIME_ROOT), ".version"); });
  run.finish();
}

// Tests the folder itself, then cuts one level at a time. Each step makes the text shorter or ends
// the loop, so it comes to an end. From "c:\a\b" it tries "c:\a\b", "c:\a" and "c:".
std::string findRuntimeRoot(const std::string& folder) {
  std::string dir = folder;
  while (!dir.empty()) {
    platform::WIN32_FIND_DATAA data;
    platform::HANDLE h = platform::FindFirstFileA(joinPath(dir, "data.txt").c_str(), &data);
    if (h != platform::INVALID_HANDLE_VALUE) {
      // Only the existence of the file matters, but the search handle must still be closed or each
      // successful call would leak one.
      platform::FindClose(h);
      return dir;
    }
    // Only a backslash separates levels here, so a folder written with "/" alone is tested once
    // and not climbed.
    size_t cut = dir.find_last_of('\\');
    if (cut == std::string::npos) break;
    if (cut == 0) {
      // The root folder itself is the last level.
      if (dir == "\\") break;
      // Cutting at position 0 would leave an empty text and end the loop before the root was
      // tested, so "\a" steps to "\" first.
      dir = "\\";
      continue;
    }
    dir.resize(cut);
  }
  return std::string();
}
