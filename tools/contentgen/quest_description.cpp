// The text form of a quest package, both ways.
#include "tools/contentgen/quest_description.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "tools/contentgen/description_lines.h"

namespace {

// One word of a line: its text and whether it was quoted (a quoted "-" is
// the text "-", not the empty text).
struct QuestWord {
  std::string text;
  bool quoted = false;
};

// Splits a line into words; false with `error` set on a control character
// or an unclosed quote.
bool questSplitLine(const std::string& raw, std::vector<QuestWord>& words, std::string& error) {
  size_t i = 0;
  while (i < raw.size()) {
    const unsigned char c = static_cast<unsigned char>(raw[i]);
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    QuestWord word;
    if (c == '"') {
      word.quoted = true;
      bool closed = false;
      for (++i; i < raw.size(); ++i) {
        const unsigned char q = static_cast<unsigned char>(raw[i]);
        // A control character ends the word unclosed, so it is reported as an unclosed quote. A
        // tab is allowed.
        if (q < 0x20 && q != '\t') break;
        if (q == '"') {
          closed = true;
          ++i;
          break;
        }
        if (q == '\\' && i + 1 < raw.size() && (raw[i + 1] == '"' || raw[i + 1] == '\\')) ++i;
        word.text += raw[i];
      }
      if (!closed) {
        error = "an unclosed quote";
        return false;
      }
      // Without this check "a"b would be read as two words.
      if (i < raw.size() && raw[i] != ' ' && raw[i] != '\t') {
        error = "a blank is missing after a quoted word";
        return false;
      }
    } else {
      // Inside an unquoted word quotes and backslashes are ordinary characters: a"b is one word of
      // three characters.
      for (; i < raw.size() && raw[i] != ' ' && raw[i] != '\t'; ++i) word.text += raw[i];
    }
    // Catches control characters in unquoted words, and 0x7F in both kinds. The unsigned cast lets
    // bytes from 0x80 up, as in UTF-8 text, pass.
    for (char ch : word.text) {
      const unsigned char u = static_cast<unsigned char>(ch);
      if ((u < 0x20 && ch != '\t') || u == 0x7F) {
        error = "a control character";
        return false;
      }
    }
    words.push_back(std::move(word));
  }
  return true;
}

// Builds the package line by line. Lines name no parent: a statement is attached to the last
// quest, event, group, action or case already in the package, so the package itself is most of the
// state, with m_inGroup telling whether the last group is still open. Statement methods take words
// through text() and call(), which advance m_next; parse() then refuses any word left over.
class QuestParser {
 public:
  explicit QuestParser(QuestPackage& out) : m_out(out) {}

  bool parse(const std::string& raw, std::string& error) {
    m_words.clear();
    m_next = 1;
    // Comments are recognised before the line is split, so they may hold unclosed quotes. A "#"
    // counts only as the first character that is not a blank.
    const size_t first = raw.find_first_not_of(" \t");
    if (first == std::string::npos || raw[first] == '#') return true;
    if (!questSplitLine(raw, m_words, error)) return false;
    // There is at least one word, because the line holds something other than blanks. The
    // reference stays valid, as the statement methods do not change m_words.
    const std::string& statement = m_words[0].text;
    bool ok = false;
    // Quoting makes a word plain text, so a quoted "quest" is no statement.
    if (m_words[0].quoted) {
      ok = fail("unknown statement [" + statement + "]");
    } else if (statement == "quest") {
      ok = quest();
    } else if (statement == "event") {
      ok = event();
    } else if (statement == "call") {
      ok = eventCall();
    } else if (statement == "group") {
      ok = group();
    } else if (statement == "action") {
      ok = action();
    } else if (statement == "case") {
      ok = caseStatement();
    } else if (statement == "rule" || statement == "or") {
      ok = ruleLine();
    } else if (statement == "and") {
      ok = andTest();
    } else if (statement == "do") {
      ok = command();
    } else {
      ok = fail("unknown statement [" + statement + "]");
    }
    // This catches a fourth argument, for example. The statement has already changed the package
    // by now; parseQuestDescription clears the package on a refusal.
    if (ok && m_next < m_words.size()) {
      ok = fail("unexpected [" + m_words[m_next].text + "] after " + statement);
    }
    if (!ok) error = m_error;
    return ok;
  }

 private:
  bool fail(const std::string& why) {
    m_error = why;
    return false;
  }
  bool atEnd() const { return m_next >= m_words.size(); }
  // The next word as a text ("-" unquoted: empty) of at most `max` bytes.
  bool text(std::string& out, size_t max, const std::string& what) {
    if (atEnd()) return fail(what + " is missing");
    const QuestWord& word = m_words[m_next++];
    // The "-" becomes empty before the length is checked, and a quoted one stays as it is.
    out = !word.quoted && word.text == "-" ? std::string() : word.text;
    if (out.size() > max) {
      return fail(what + " [" + out.substr(0, 32) + "...] is longer than " + std::to_string(max) +
                  " bytes");
    }
    return true;
  }
  bool call(QuestCall& out) {
    if (!text(out.function, kQuestShortNameMax, "the function name") ||
        !text(out.module, kQuestLongNameMax, "the module name")) {
      return false;
    }
    // Arguments left off the end stay empty, and "-" keeps a place: "f m - x" sets only the second
    // argument.
    for (std::string& arg : out.args) {
      if (atEnd()) break;
      if (!text(arg, 65535, "an argument")) return false;
    }
    return true;
  }

  // These lookups are repeated for each statement instead of keeping pointers, since adding to a
  // vector may move its elements. Each builds on the one before and gives null when a level is
  // missing.
  QuestRecord* lastQuest() { return m_out.quests.empty() ? nullptr : &m_out.quests.back(); }
  QuestActionGroup* lastGroup() {
    QuestRecord* q = lastQuest();
    // An event closes the group, so an action after it needs a new group line even though the
    // quest still has groups.
    return q && m_inGroup && !q->groups.empty() ? &q->groups.back() : nullptr;
  }
  QuestAction* lastAction() {
    QuestActionGroup* g = lastGroup();
    return g && !g->actions.empty() ? &g->actions.back() : nullptr;
  }
  QuestCase* lastCase() {
    QuestAction* a = lastAction();
    return a && !a->cases.empty() ? &a->cases.back() : nullptr;
  }

  bool quest() {
    QuestRecord record;
    if (!text(record.name, kQuestLongNameMax, "the quest name")) return false;
    m_out.quests.push_back(std::move(record));
    m_inGroup = false;
    return true;
  }
  bool event() {
    QuestRecord* q = lastQuest();
    if (!q) return fail("an event comes after its quest");
    QuestEvent e;
    if (!text(e.name, kQuestShortNameMax, "the event name")) return false;
    q->events.push_back(std::move(e));
    // Calls that follow belong to this event, so an open group ends here.
    m_inGroup = false;
    return true;
  }
  bool eventCall() {
    QuestRecord* q = lastQuest();
    // Inside a group a call is refused even when the quest has events, since it would land on an
    // event far above.
    if (!q || m_inGroup || q->events.empty()) return fail("a call comes after its event");
    QuestCall c;
    if (!call(c)) return false;
    q->events.back().calls.push_back(std::move(c));
    return true;
  }
  bool group() {
    QuestRecord* q = lastQuest();
    if (!q) return fail("a group comes after its quest");
    QuestActionGroup g;
    // A group may name no objects at all. An empty name ("-") counts like any other, so two of
    // them are a repeat.
    while (!atEnd()) {
      std::string object;
      if (!text(object, kQuestLongNameMax, "the object name")) return false;
      if (std::find(g.objects.begin(), g.objects.end(), object) != g.objects.end()) {
        return fail("the object [" + object + "] is given twice in the group");
      }
      g.objects.push_back(std::move(object));
    }
    q->groups.push_back(std::move(g));
    m_inGroup = true;
    return true;
  }
  bool action() {
    QuestActionGroup* g = lastGroup();
    if (!g) return fail("an action comes after its group");
    QuestAction a;
    if (!text(a.name, kQuestShortNameMax, "the action name")) return false;
    // Names are compared within this group only; another group may have an action of the same
    // name.
    for (const QuestAction& other : g->actions) {
      if (other.name == a.name) return fail("the action [" + a.name + "] is given twice");
    }
    g->actions.push_back(std::move(a));
    return true;
  }
  bool caseStatement() {
    QuestAction* a = lastAction();
    if (!a) return fail("a case comes after its action");
    QuestCase c;
    if (!text(c.name, kQuestShortNameMax, "the case name")) return false;
    a->cases.push_back(std::move(c));
    return true;
  }
  bool ruleLine() {
    QuestCase* c = lastCase();
    if (!c) return fail("a rule line comes after its case");
    std::vector<QuestCall> line;
    // A bare "rule" or "or" adds a line without tests, which an "and" can then extend.
    if (!atEnd()) {
      line.emplace_back();
      if (!call(line.back())) return false;
    }
    c->lines.push_back(std::move(line));
    return true;
  }
  bool andTest() {
    QuestCase* c = lastCase();
    if (!c || c->lines.empty()) return fail("a test comes after its rule line");
    QuestCall test;
    if (!call(test)) return false;
    c->lines.back().push_back(std::move(test));
    return true;
  }
  bool command() {
    QuestCase* c = lastCase();
    if (!c) return fail("a command comes after its case");
    QuestCall cmd;
    if (!call(cmd)) return false;
    // Commands and rule lines are separate lists, so their order relative to each other in the
    // text is not kept.
    c->calls.push_back(std::move(cmd));
    return true;
  }

  QuestPackage& m_out;
  std::vector<QuestWord> m_words;
  size_t m_next = 1;
  bool m_inGroup = false;
  std::string m_error;
};

// A text as a word that reads back as itself.
std::string questWord(const std::string& text) {
  if (text.empty()) return "-";
  std::string shown;
  // An unquoted "-" would read back as the empty text, so a real one is quoted.
  bool quote = text == "-" || text[0] == '#';
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    // The replacement loses the character, but the parser would refuse the line otherwise.
    if ((u < 0x20 && c != '\t') || u == 0x7F) c = '?';
    if (c == ' ' || c == '\t' || c == '"' || c == '\\') quote = true;
    // Undoes what questSplitLine does with escapes: the text a "b is shown as "a \"b".
    if (c == '"' || c == '\\') shown += '\\';
    shown += c;
  }
  return quote ? "\"" + shown + "\"" : shown;
}

void describeQuestCall(const char* statement, const QuestCall& call, std::ostream& out) {
  out << statement << " " << questWord(call.function) << " " << questWord(call.module);
  // Drops empty arguments from the end only; one before a filled argument must be shown as "-" to
  // keep the place. Arguments of empty, x, empty come out as "- x".
  size_t last = 3;
  while (last > 0 && call.args[last - 1].empty()) --last;
  for (size_t i = 0; i < last; ++i) out << " " << questWord(call.args[i]);
  out << "\n";
}

}  // namespace

bool parseQuestDescription(const std::string& text, const std::string& label, QuestPackage& out,
                           std::ostream& err) {
  // The statements append to the package, so what it held before would be mixed with the new
  // quests.
  out.quests.clear();
  // One parser serves all the lines, as m_inGroup has to last from line to line.
  QuestParser parser(out);
  if (!parseDescriptionRawLines(text, label, err, [&](const std::string& line, std::string& error) {
        return parser.parse(line, error);
      })) {
    // The lines before the refused one have already been stored; the caller gets no partial
    // package.
    out.quests.clear();
    return false;
  }
  return true;
}

// Prints the events of a quest before its groups, and calls right after their event, the order
// QuestParser accepts. A source that had an event after a group comes out rearranged but describes
// the same package.
void describeQuestPackage(const QuestPackage& package, std::ostream& out) {
  for (const QuestRecord& quest : package.quests) {
    out << "quest " << questWord(quest.name) << "\n";
    for (const QuestEvent& event : quest.events) {
      out << "event " << questWord(event.name) << "\n";
      for (const QuestCall& call : event.calls) describeQuestCall("call", call, out);
    }
    for (const QuestActionGroup& group : quest.groups) {
      out << "group";
      for (const std::string& object : group.objects) out << " " << questWord(object);
      out << "\n";
      for (const QuestAction& action : group.actions) {
        out << "action " << questWord(action.name) << "\n";
        for (const QuestCase& c : action.cases) {
          out << "case " << questWord(c.name) << "\n";
          for (size_t l = 0; l < c.lines.size(); ++l) {
            const std::vector<QuestCall>& line = c.lines[l];
            const char* opener = l == 0 ? "rule" : "or";
            // A line without tests still needs its opener, or it would vanish when the text is
            // parsed again; the loop below prints nothing for it.
            if (line.empty()) out << opener << "\n";
            for (size_t t = 0; t < line.size(); ++t) {
              describeQuestCall(t == 0 ? opener : "and", line[t], out);
            }
          }
          for (const QuestCall& call : c.calls) describeQuestCall("do", call, out);
        }
      }
    }
  }
}
