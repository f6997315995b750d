// Quest packages written field by field, the order the engine reads them.
#include "tools/contentgen/quest_writer.h"

#include <algorithm>
#include <vector>

#include "core/field_io.h"

namespace {

// Writes a quest package as nested counted lists, depth first: a quest with its events and their
// calls, then its groups, actions and cases. Texts are checked before their own bytes are written,
// and a group's objects and actions are sorted first. A failure travels up as false to package(),
// which gives -1, with the first reason kept in the shared error text. Bytes written before a
// failure stay in the stream, so a caller has to discard its content on a negative result.
constexpr size_t kQuestArgumentMax = 65535;

class QuestPackageWriter {
 public:
  QuestPackageWriter(DataStream& stream, std::string& error) : m_w(stream), m_error(error) {}

  int32_t package(const QuestPackage& package) {
    m_w.u32(uint32_t(package.quests.size()));
    for (const QuestRecord& quest : package.quests) {
      if (!record(quest)) return -1;
    }
    return m_w ? m_w.result() : fail("the stream refused the bytes");
  }

 private:
  int32_t fail(const std::string& why) {
    // The first reason is the one nearest the cause, so later ones do not replace it.
    if (m_error.empty()) m_error = why;
    return -1;
  }
  // The text fits its field and has no zero byte (the reader would end it
  // there).
  bool fits(const std::string& text, size_t max, const std::string& what) {
    if (text.size() > max) {
      fail(what + " [" + text.substr(0, 32) + "...] is longer than " + std::to_string(max) +
           " bytes");
      return false;
    }
    if (text.find('\0') != std::string::npos) {
      fail(what + " holds a zero byte");
      return false;
    }
    return true;
  }

  bool call(const QuestCall& c) {
    if (!fits(c.function, kQuestShortNameMax, "the function name") ||
        !fits(c.module, kQuestLongNameMax, "the module name")) {
      return false;
    }
    for (const std::string& arg : c.args) {
      if (!fits(arg, kQuestArgumentMax, "an argument")) return false;
    }
    // The call is written to the underlying stream, not through m_w, so its result is handed to
    // m_w.
    if (m_w.add(writeQuestCall(c, m_w.stream()))) return true;
    fail("the call writer failed");
    return false;
  }
  bool calls(const std::vector<QuestCall>& list) {
    m_w.u32(uint32_t(list.size()));
    for (const QuestCall& c : list) {
      if (!call(c)) return false;
    }
    return bool(m_w);
  }

  bool caseRecord(const QuestCase& c) {
    if (!fits(c.name, kQuestShortNameMax, "the case name")) return false;
    m_w.text8(c.name).u32(uint32_t(c.lines.size()));
    // A rule line is a counted list of its own, so a line without tests is stored as a count of 0.
    // The commands follow as one more such list.
    for (const std::vector<QuestCall>& line : c.lines) {
      if (!calls(line)) return false;
    }
    return calls(c.calls);
  }

  bool action(const QuestAction& a) {
    if (!fits(a.name, kQuestShortNameMax, "the action name")) return false;
    m_w.text8(a.name).u32(uint32_t(a.cases.size()));
    for (const QuestCase& c : a.cases) {
      if (!caseRecord(c)) return false;
    }
    return bool(m_w);
  }

  bool group(const QuestActionGroup& g) {
    // The package is const, so a copy is sorted. The order is by bytes: "B" comes before "a".
    std::vector<std::string> objects = g.objects;
    std::sort(objects.begin(), objects.end());
    // Equal names are neighbours after sorting, so comparing neighbours finds any repeat.
    if (std::adjacent_find(objects.begin(), objects.end()) != objects.end()) {
      fail("a group names the object [" + *std::adjacent_find(objects.begin(), objects.end()) +
           "] twice");
      return false;
    }
    std::vector<const QuestAction*> actions;
    // Sorting pointers leaves the actions in place and avoids copying their cases.
    for (const QuestAction& a : g.actions) actions.push_back(&a);
    std::stable_sort(actions.begin(), actions.end(),
                     [](const QuestAction* a, const QuestAction* b) { return a->name < b->name; });
    for (size_t i = 1; i < actions.size(); ++i) {
      if (actions[i]->name == actions[i - 1]->name) {
        fail("a group has the action [" + actions[i]->name + "] twice");
        return false;
      }
    }
    m_w.u32(uint32_t(objects.size()));
    for (const std::string& object : objects) {
      // The length has to be checked before the copy, which has no bound of its own. The block
      // starts as zeros, so a shorter name is padded to the fixed size.
      if (!fits(object, kQuestLongNameMax, "the object name")) return false;
      char block[kQuestObjectNameBlock] = {};
      std::copy(object.begin(), object.end(), block);
      m_w.bytes(block, kQuestObjectNameBlock);
    }
    m_w.u32(uint32_t(actions.size()));
    for (const QuestAction* a : actions) {
      if (!action(*a)) return false;
    }
    return bool(m_w);
  }

  bool event(const QuestEvent& e) {
    if (!fits(e.name, kQuestShortNameMax, "the event name")) return false;
    m_w.text8(e.name);
    return calls(e.calls);
  }

  bool record(const QuestRecord& quest) {
    if (!fits(quest.name, kQuestLongNameMax, "the quest name")) return false;
    m_w.text8(quest.name).u32(uint32_t(quest.events.size()));
    for (const QuestEvent& e : quest.events) {
      if (!event(e)) return false;
    }
    // The group count comes after the complete events, not beside the event count.
    m_w.u32(uint32_t(quest.groups.size()));
    for (const QuestActionGroup& g : quest.groups) {
      if (!group(g)) return false;
    }
    return bool(m_w);
  }

  FieldWriter m_w;
  std::string& m_error;
};

}  // namespace

int32_t writeQuestPackage(const QuestPackage& package, DataStream& stream, std::string& error) {
  // fail() keeps a text that is already there, so an old message would hide the new reason.
  error.clear();
  QuestPackageWriter writer(stream, error);
  const int32_t result = writer.package(package);
  // Covers a negative result that came without a call to fail(), so a failure has a message.
  if (result < 0 && error.empty()) error = "the stream refused the bytes";
  return result;
}
