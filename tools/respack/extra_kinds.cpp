// Reads respack's list of extra kinds and checks each line before anything
// is packed.
#include "tools/respack/extra_kinds.h"

#include <memory>
#include <sstream>

#include "core/text_lines.h"
#include "core/win_file_stream.h"
#include "files/package_index.h"
#include "platform/files.h"

namespace {

// Checks the list one line at a time and appends each accepted kind to the vector it was given.
// That vector is also its memory: the test for a kind listed twice looks there. It keeps
// references, so the list name, the rules and the vector must outlive it.
class ListParser {
 public:
  ListParser(const std::string& listName, const std::vector<RulePackage>& builtin,
             std::vector<ExtraKind>& out, std::ostream& err)
      : m_listName(listName), m_builtin(builtin), m_out(out), m_err(err) {}

  // Skipped lines return true like accepted ones, so false means one thing: an error has been
  // reported and the list is refused.
  bool line(int number, const std::string& text) {
    m_line = number;
    // Bytes are compared unsigned, so those from 0x80 up pass as text.
    for (unsigned char c : text) {
      if (c < 0x20 && c != '\t') return fail("a control character in the line");
    }
    std::istringstream words(text);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty() || w[0][0] == '#') return true;
    if (w[0] != "kind") return fail("unknown line [" + w[0] + "]");
    uint32_t parents = 0;
    // "kind .ogg snd /art.dat# parents 1" is six words. Six words without "parents" in fifth place
    // fall through to the usage message, as does any other count but four.
    if (w.size() == 6 && w[4] == "parents") {
      if (w[5].size() != 1 || w[5][0] < '0' || w[5][0] > char('0' + kMaxExtraKindParents)) {
        return fail("[" + w[5] + "] is not a parent folder count from 0 to " +
                    std::to_string(kMaxExtraKindParents));
      }
      parents = uint32_t(w[5][0] - '0');
    } else if (w.size() != 4) {
      return fail("a kind line is: kind KEY FOLDER PACKAGE [parents N]");
    }
    return kind(w[1], w[2], w[3], parents);
  }

 private:
  bool fail(const std::string& message) {
    m_err << "respack: " << m_listName << " line " << m_line << ": " << message << "\n";
    return false;
  }

  // ".ogg" and ".ogg@voice" pass; ".@voice" has no extension, ".ogg@" no group and ".a.b" a second
  // dot. A further dot is accepted only after the "@".
  static bool validKey(const std::string& key) {
    if (key.size() < 2 || key.size() > kSectionTextMax || key[0] != '.') return false;
    if (key.find_first_of("\\/:*?\"<>|") != std::string::npos) return false;
    const size_t at = key.find('@');
    if (at == std::string::npos) return key.find('.', 1) == std::string::npos;
    // An extension of at least one character after the dot, and a group
    // name without a second "@".
    return at >= 2 && key.find('.', 1) > at && at + 1 < key.size() &&
           key.find('@', at + 1) == std::string::npos;
  }

  // A folder relative to the root that no ".." part leads out of.
  static bool staysUnderRoot(const std::string& folder) {
    // Relies on kind() having turned each "/" into "\". Whole parts are compared, so "a\..\b" is
    // refused while "a..b" passes.
    if (folder[0] == '\\' || folder.find(':') != std::string::npos) return false;
    size_t start = 0;
    while (start <= folder.size()) {
      size_t end = folder.find('\\', start);
      if (end == std::string::npos) end = folder.size();
      if (folder.compare(start, end - start, "..") == 0) return false;
      start = end + 1;
    }
    return true;
  }

  bool kind(const std::string& key, std::string folder, const std::string& package,
            uint32_t parents) {
    if (!validKey(key)) return fail("the key [" + key + "] is not .EXTENSION or .EXTENSION@GROUP");
    for (char& c : folder) {
      if (c == '/') c = '\\';
    }
    if (folder.size() > kRuleFolderMax) return fail("the folder [" + folder + "] is longer than 1023");
    if (!staysUnderRoot(folder)) {
      return fail("the folder [" + folder + "] does not lie under the source root");
    }
    const RulePackage* target = nullptr;
    // No early exit once the package is found: the key has to be new to all the built-in packages,
    // not just to the target.
    for (const RulePackage& p : m_builtin) {
      if (p.name == package) target = &p;
      for (const ResourceRule& r : p.rules) {
        if (r.key == key) return fail("the key [" + key + "] is already a kind of the built-in rules");
      }
    }
    if (!target) return fail("the package [" + package + "] is not a package of the main rules");
    // One key may be listed for several folders; only the pair of key and folder has to be new,
    // whichever package it names.
    for (const ExtraKind& known : m_out) {
      if (known.rule.key == key && known.rule.folder == folder) {
        return fail("the kind [" + key + "] from [" + folder + "] is listed twice");
      }
    }
    ExtraKind extra;
    extra.package = package;
    extra.rule.key = key;
    // Without an "@", find gives npos and the whole key is taken.
    extra.rule.sourceExtension = key.substr(0, key.find('@'));
    extra.rule.folder = folder;
    extra.rule.parentLevels = parents;
    m_out.push_back(extra);
    return true;
  }

  const std::string& m_listName;
  const std::vector<RulePackage>& m_builtin;
  std::vector<ExtraKind>& m_out;
  std::ostream& m_err;
  int m_line = 0;
};

}  // namespace

bool parseExtraKinds(const std::string& text, const std::string& listName,
                     const std::vector<RulePackage>& builtin, std::vector<ExtraKind>& out,
                     std::ostream& err) {
  // Parsed into a vector of its own, so a bad line leaves the caller's `out` as it was.
  std::vector<ExtraKind> kinds;
  ListParser parser(listName, builtin, kinds, err);
  std::istringstream lines(text);
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    // Windows line ends leave a "\r", which line() would refuse as a control character.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!parser.line(++number, line)) return false;
  }
  out = std::move(kinds);
  return true;
}

bool readExtraKinds(const std::string& hostPath, const std::vector<RulePackage>& builtin,
                    std::vector<ExtraKind>& out, std::ostream& err) {
  std::unique_ptr<WinFileStream> file = WinFileStream::openFileForRead(platform::toEnginePath(hostPath));
  const int32_t size = file ? file->size() : -1;
  if (size < 0) {
    err << "respack: can't read the list of extra kinds [" << hostPath << "]\n";
    return false;
  }
  if (size > TextLines::kReadMax) {
    err << "respack: the list of extra kinds [" << hostPath << "] is larger than 1 MiB\n";
    return false;
  }
  std::string text(size_t(size), '\0');
  // An empty list skips the read and parses to no kinds, which is a success.
  if (size > 0 && file->readExact(&text[0], size) < 0) {
    err << "respack: can't read the list of extra kinds [" << hostPath << "]\n";
    return false;
  }
  return parseExtraKinds(text, hostPath, builtin, out, err);
}
