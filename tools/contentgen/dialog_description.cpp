// The text form of a compiled dialog, both ways.
#include "tools/contentgen/dialog_description.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <vector>

#include "tools/contentgen/description_lines.h"

namespace {

// A word of a line and where it starts, so that a command's text can be
// taken from the line as written.
struct DialogWord {
  std::string text;
  // Byte offset in the raw line, so that text cut from here keeps its inner blanks.
  size_t start = 0;
};

// False for a control character other than a tab.
bool dialogSplitLine(const std::string& raw, std::vector<DialogWord>& words) {
  for (size_t i = 0; i < raw.size(); ++i) {
    // Unsigned, because a plain char may be negative for bytes from 0x80 up and would then fall
    // under the 0x20 test.
    const unsigned char c = static_cast<unsigned char>(raw[i]);
    if (c == ' ' || c == '\t') continue;
    if (c < 0x20 || c == 0x7F) return false;
    // A word opens at the line's first byte or after a blank; any other byte finds its word
    // already open, so words.back() exists below.
    if (i == 0 || raw[i - 1] == ' ' || raw[i - 1] == '\t') words.push_back(DialogWord{"", i});
    words.back().text += char(c);
  }
  return true;
}

bool dialogKindOf(const std::string& name, uint32_t& kind) {
  // The search leaves out kinds below Camera, and `kind` keeps its value when nothing matches.
  // Each kind in the range needs a non-null name, since a std::string can't be compared with a
  // null pointer.
  for (uint32_t k = DialogCommand_Camera; k < kDialogCommandKindCount; ++k) {
    if (name == dialogCommandKindName(k)) {
      kind = k;
      return true;
    }
  }
  return false;
}

// Builds the package line by line. The last label and its last phrase are the ones that new lines
// append to, so line order decides what belongs where, and the labels must stay unsorted until the
// final line is in.
class DialogParser {
 public:
  explicit DialogParser(DialogPackage& out) : m_out(out) {}

  bool parse(const std::string& raw, std::string& error) {
    std::vector<DialogWord> words;
    if (!dialogSplitLine(raw, words)) {
      error = "a control character";
      return false;
    }
    // The split runs first, so a control character is refused even inside a comment. A word holds
    // at least one character, which makes text[0] valid.
    if (words.empty() || words[0].text[0] == '#') return true;
    const std::string& statement = words[0].text;
    // A command's text is the rest of its line; the other words go through
    // the shared line reader.
    const size_t wordCount = statement == "cmd" || statement == "skip" ? 4 : words.size();
    std::vector<std::string> leading;
    for (size_t i = 0; i < words.size() && i < wordCount; ++i) leading.push_back(words[i].text);
    DescriptionLine line(leading);
    bool ok = false;
    if (statement == "label") {
      ok = label(line);
    } else if (statement == "phrase") {
      ok = phrase(line);
    } else if (statement == "cmd" || statement == "skip") {
      std::string text;
      if (words.size() > 4) {
        // In "cmd 0.5 voice hero Hello  there" words[4] starts at byte 19; the text is cut from
        // there with both inner blanks kept, then loses its trailing blanks.
        text = raw.substr(words[4].start);
        text.erase(text.find_last_not_of(" \t") + 1);
      }
      ok = command(line, statement == "skip", text);
    } else {
      line.fail("unknown statement [" + statement + "]");
    }
    // This also runs after a failure; the line keeps its first message, and that is the one
    // reported.
    if (line.finish(ok, statement)) return true;
    error = line.error();
    return false;
  }

  // The labels in byte order of their ids.
  void sortLabels() {
    std::sort(m_out.labels.begin(), m_out.labels.end(),
              [](const DialogLabel& a, const DialogLabel& b) { return a.id < b.id; });
  }

 private:
  bool label(DescriptionLine& line) {
    DialogLabel label;
    if (!line.name(label.id, "the label id")) return false;
    if (label.id.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos) {
      return line.fail("the label id [" + label.id + "] has an upper-case letter");
    }
    // The set keeps its own copy of the id, so the label can be moved into the package afterwards.
    if (!m_ids.insert(label.id).second) {
      return line.fail("the label [" + label.id + "] is given twice");
    }
    m_out.labels.push_back(std::move(label));
    return true;
  }

  bool phrase(DescriptionLine& line) {
    if (m_out.labels.empty()) return line.fail("a phrase comes after its label");
    DialogPhrase phrase;
    if (!line.name(phrase.id, "the phrase id") || !line.number(phrase.delay, "the phrase delay")) {
      return false;
    }
    m_out.labels.back().phrases.push_back(std::move(phrase));
    return true;
  }

  bool command(DescriptionLine& line, bool skip, const std::string& text) {
    if (m_out.labels.empty() || m_out.labels.back().phrases.empty()) {
      return line.fail("a command comes after its phrase");
    }
    // Filled locally and appended at the end, so a refused line adds no partial command.
    DialogCommand command;
    std::string kind;
    if (!line.number(command.delay, "the command delay") || !line.word(kind, "the command name")) {
      return false;
    }
    if (!dialogKindOf(kind, command.kind)) return line.fail("unknown command [" + kind + "]");
    if (!line.name(command.object, "the object name")) return false;
    if (command.object == "-") command.object.clear();
    if (text.size() > 65535) return line.fail("the text is longer than 65535 bytes");
    command.text = text;
    DialogPhrase& phrase = m_out.labels.back().phrases.back();
    (skip ? phrase.skip : phrase.commands).push_back(std::move(command));
    return true;
  }

  DialogPackage& m_out;
  std::set<std::string> m_ids;
};

// The shortest text that reads back as the same float.
std::string dialogNumber(float value) {
  char text[32];
  // Tries more digits until the text reads back equal: 1.5 gives "2" and then "1.5". Nine digits
  // are enough for any float; a NaN equals nothing and leaves with the nine-digit attempt.
  for (int digits = 1; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, double(value));
    if (std::strtof(text, nullptr) == value) break;
  }
  return text;
}

std::string dialogShown(const std::string& text) {
  std::string shown = text;
  for (char& c : shown) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Tabs stay because the splitter accepts them; another control character would make the parser
    // refuse the line, or a newline would cut it in two.
    if ((u < 0x20 && c != '\t') || u == 0x7F) c = '?';
  }
  return shown;
}

void describeDialogCommands(const char* statement, const std::vector<DialogCommand>& commands,
                            std::ostream& out) {
  for (const DialogCommand& command : commands) {
    const char* name = dialogCommandKindName(command.kind);
    out << statement << " " << dialogNumber(command.delay) << " ";
    // A kind without a name is shown by its number, so no null pointer reaches the stream.
    if (name && command.kind != DialogCommand_Invalid) {
      out << name;
    } else {
      out << "invalid(" << command.kind << ")";
    }
    out << " " << (command.object.empty() ? std::string("-") : dialogShown(command.object));
    if (!command.text.empty()) out << " " << dialogShown(command.text);
    out << "\n";
  }
}

}  // namespace

bool parseDialogDescription(const std::string& text, const std::string& label,
                            DialogPackage& out, std::ostream& err) {
  out.labels.clear();
  DialogParser parser(out);
  if (!parseDescriptionRawLines(text, label, err, [&](const std::string& line, std::string& error) {
        return parser.parse(line, error);
      })) {
    // Earlier lines have already added labels; a refused description hands back an empty package.
    out.labels.clear();
    return false;
  }
  parser.sortLabels();
  return true;
}

void describeDialogPackage(const DialogPackage& package, std::ostream& out) {
  for (const DialogLabel& label : package.labels) {
    out << "label " << dialogShown(label.id) << "\n";
    for (const DialogPhrase& phrase : label.phrases) {
      out << "phrase " << dialogShown(phrase.id) << " " << dialogNumber(phrase.delay) << "\n";
      describeDialogCommands("cmd", phrase.commands, out);
      describeDialogCommands("skip", phrase.skip, out);
    }
  }
}
