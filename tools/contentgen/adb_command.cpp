// The content writer's "adb" command.
#include "tools/contentgen/adb_command.h"

#include <cstring>
#include <memory>

#include <sstream>

#include "animation/anim_ctrl_rules.h"
#include "animation/animation_sequence.h"
#include "animation/zelk_anim_data.h"
#include "core/memory_stream.h"
#include "tools/contentgen/contentgen.h"
#include "tools/contentgen/description_lines.h"

namespace {

// Compiles a text of animation rules into an ".adb" file. The command reads the text, parses it
// line by line into the rule tables, writes these to memory and then stores the bytes in the
// output file. Compiling a sequence consults a program-wide animation lookup, so the lookup for
// the given folder has to be in place before parsing starts, and the former one is put back when
// the command ends. Messages go to the error stream; the exit code is 2 for wrong usage and 1 for
// a failed read, parse or write.
constexpr int32_t kMaxDatabaseDescriptionBytes = 1024 * 1024;
constexpr int32_t kMaxListedAnimationBytes = 64 * 1024 * 1024;

// The sequences' animations from the ".ani4" files of a folder, so that
// the compiled entries carry their real durations and looping flags; an
// animation without a file counts as missing.
class FolderAnimations : public AnimationDataLookup {
 public:
  explicit FolderAnimations(std::string folder) : m_folder(std::move(folder)) {}

  // Reads the whole file just to answer yes or no, so an animation over the size limit also counts
  // as missing.
  bool hasAnimationFile(const char* name) override {
    std::string bytes;
    return read(name, bytes);
  }
  // Leaves both outputs alone when the file can't be read, but sets them even when its content
  // fails to parse; only the return value tells whether they count.
  bool animationFrames(const char* name, int32_t& frameCount, uint32_t& flags) override {
    std::string bytes;
    if (!read(name, bytes)) return false;
    MemoryStream stream;
    stream.write(bytes.data(), int32_t(bytes.size()));
    stream.seekTo(0);
    ZelkAnimData data;
    // The reader must consume exactly the whole file; a file with bytes left over is refused.
    const bool ok = data.read(stream, name) == int32_t(bytes.size());
    frameCount = data.frameCount;
    flags = uint32_t(data.flags);
    // The frame count and flags are copied out before the data is cleared.
    data.clear();
    return ok;
  }

 private:
  bool read(const char* name, std::string& bytes) const {
    // A missing file is an ordinary answer here, so the read error goes to a throwaway stream and
    // not to the user.
    std::ostringstream quiet;
    return readHostBytes(m_folder + "/" + name + ".ani4", bytes, quiet, kMaxListedAnimationBytes);
  }

  std::string m_folder;
};

// Makes `lookup` the sequences' lookup while it lives.
class LookupScope {
 public:
  // A null lookup changes nothing: the current one stays in place and the destructor merely sets
  // it again.
  explicit LookupScope(AnimationDataLookup* lookup) : m_saved(animationDataLookup()) {
    if (lookup) setAnimationDataLookup(lookup);
  }
  ~LookupScope() { setAnimationDataLookup(m_saved); }
  // A copy would restore the saved lookup a second time, possibly while another scope is active.
  LookupScope(const LookupScope&) = delete;
  LookupScope& operator=(const LookupScope&) = delete;

 private:
  AnimationDataLookup* m_saved;
};

// Indexed by the numeric value of AnimationControlKey, which is also the order of the masks in a
// rule line and in the rule's mask array.
const char* const kKeyWords[kAnimationControlKeys] = {"stance", "movement", "direction",
                                                      "action", "look"};

// "*" or value names joined by commas, into a mask; false with `error`.
bool parseMask(const std::string& word, AnimationControlKey key, uint32_t& mask,
               std::string& error) {
  const int32_t count = animationControlValueCount(key);
  if (word == "*") {
    // Sets one bit per value: 5 values give (1 << 5) - 1 = 31. Shifting a 32-bit number by 32 is
    // undefined, so 32 or more values take the full mask directly.
    mask = count >= 32 ? 0xffffffffu : (1u << count) - 1u;
    return true;
  }
  mask = 0;
  size_t start = 0;
  // The bound includes the end of the word, so an empty name after a trailing comma is looked up
  // too and not silently ignored.
  while (start <= word.size()) {
    const size_t comma = word.find(',', start);
    const std::string name = word.substr(start, comma == std::string::npos ? comma : comma - start);
    const int32_t value = animationControlValue(key, name.c_str());
    if (value < 0) {
      error = "unknown " + std::string(kKeyWords[int32_t(key)]) + " value [" + name + "]";
      return false;
    }
    // Value numbers become bit positions: values 0 and 2 give 1 | 4 = 5, and naming a value twice
    // changes nothing.
    mask |= 1u << value;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

}  // namespace

bool isRulesFile(const std::string& path) {
  // The path must be longer than the extension itself, and the comparison is case-sensitive.
  // adbCommand relies on this check when it cuts four characters off the file name.
  return path.size() > 4 && path.compare(path.size() - 4, 4, ".adb") == 0;
}

bool parseRulesDescription(const std::string& text, const std::string& label,
                           const std::string& defaultName, AnimCtrlRulesData& rules,
                           std::ostream& err) {
  // The caller's object is emptied first, so rules from an earlier use can't mix with the new
  // ones; the default name holds until a "name" line replaces it.
  for (auto& table : rules.tables) table.clear();
  std::memset(rules.name, 0, sizeof(rules.name));
  std::strncpy(rules.name, defaultName.c_str(), AnimCtrlRulesData::kNameMax);
  // Lives outside the callback, which runs once per line, so that a second "name" statement can be
  // noticed.
  bool named = false;
  return parseDescriptionLines(
      text, label, err, [&](const std::vector<std::string>& words, std::string& error) {
        DescriptionLine line(words);
        if (words[0] == "name") {
          std::string name;
          if (named) line.fail("the rules are named twice");
          line.name(name, "the rules name");
          if (!line.finish(true, "name")) {
            error = line.error();
            return false;
          }
          named = true;
          std::memset(rules.name, 0, sizeof(rules.name));
          std::strncpy(rules.name, name.c_str(), AnimCtrlRulesData::kNameMax);
          return true;
        }
        if (words[0] != "rule") {
          error = "unknown statement [" + words[0] + "]";
          return false;
        }
        uint32_t table = 0;
        // The table number is checked here because it indexes the rule tables at the end of this
        // callback.
        if (line.whole(table, "rule") && table >= uint32_t(AnimCtrlRulesData::kTables)) {
          line.fail("the table [" + std::to_string(table) + "] is not 0 to 4");
        }
        AnimCtrlRule rule;
        // Reads one mask per key and stops at the first failure, so the reported error is about
        // the first bad mask.
        for (int32_t k = 0; k < kAnimationControlKeys && !line.failed(); ++k) {
          std::string word;
          std::string maskError;
          if (line.word(word, std::string("the ") + kKeyWords[k] + " mask") &&
              !parseMask(word, AnimationControlKey(k), rule.masks[k], maskError)) {
            line.fail(maskError);
          }
        }
        std::string sequence;
        std::string word;
        while (!line.failed() && !line.atEnd() && line.word(word, "the sequence")) {
          // The sequence is the rest of the line: its words are joined again with single spaces,
          // so it needs no quoting.
          sequence += (sequence.empty() ? "" : " ") + word;
        }
        if (!line.failed() && sequence.empty()) line.fail("the sequence is missing");
        if (!line.failed() &&
            (!rule.sequence.parse(sequence.c_str(), true) || rule.sequence.entries.count() == 0)) {
          line.fail("the sequence [" + sequence + "] does not compile");
        }
        if (!line.finish(true, "rule")) {
          error = line.error();
          return false;
        }
        rules.tables[table].push_back(std::move(rule));
        return true;
      });
}

int adbCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // The folder option is accepted only as the fourth and fifth argument, so any other count or
  // order ends in the usage message.
  const bool withAnimations = args.size() == 5 && args[3] == "--animations";
  if ((args.size() != 3 && !withAnimations) || !isRulesFile(args[2])) {
    err << "usage: contentgen adb RULES.txt FILE.adb [--animations DIR]\n";
    return 2;
  }
  std::unique_ptr<FolderAnimations> animations;
  if (withAnimations) animations = std::make_unique<FolderAnimations>(args[4]);
  // Declared after the animations object, so it is destroyed first and the program-wide lookup
  // never points at a deleted object.
  LookupScope scope(animations.get());
  std::string text;
  if (!readHostBytes(args[1], text, err, kMaxDatabaseDescriptionBytes)) return 1;
  // The default rules name comes from the output file: "out/walker.adb" gives "walker".
  std::string stem = fileNameOf(args[2]);
  stem.resize(stem.size() - 4);
  AnimCtrlRulesData rules;
  if (!parseRulesDescription(text, fileNameOf(args[1]), stem, rules, err)) return 1;
  MemoryStream content;
  // The rules are written to memory first, so a failing writer doesn't leave a partial output
  // file.
  if (rules.write(content) < 0) {
    err << "contentgen: the rules writer failed for [" << args[2] << "]\n";
    return 1;
  }
  if (!writeHostFile(args[2], content, err)) return 1;
  size_t count = 0;
  for (const auto& table : rules.tables) count += table.size();
  out << "contentgen: " << args[2] << ": " << count << " rules\n";
  return 0;
}
