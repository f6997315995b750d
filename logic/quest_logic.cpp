// The quest runtime: quest calls into the scripts, events, object actions
// with their cases and rule lines, and the object states.
#include "logic/quest_logic.h"

#include <algorithm>
#include <cstring>

#include "core/debug_switches.h"
#include "core/log.h"
#include "script/script_engine.h"

// Set by the application while it owns the quest runtime.
QuestLogic* g_questLogic = nullptr;

namespace {

// A null pointer becomes an empty string, and text longer than `most` bytes is cut. event(),
// action() and the others pass incoming names through it, so a name that is too long is shortened
// rather than refused.
std::string questText(const char* text, size_t most) {
  std::string out = text ? text : "";
  if (out.size() > most) out.resize(most);
  return out;
}

// Lets std::lower_bound compare a whole table with a bare quest name. table(), selectedTable() and
// isDefined() search with it, so `tables` must stay sorted by questNameLess.
bool tableLess(const QuestStateTable& table, const std::string& quest) {
  return questNameLess(table.quest, quest);
}

}  // namespace

bool QuestLogic::tracing() const {
  return (flags & kDebug) != 0 && debugSwitch(DEBUG_QUEST_LOG);
}

QuestObjectState& QuestLogic::selectedRecord(const char* object) {
  return table(context.name).record(object ? object : "");
}

// `test` is checked before `global`, so a rule test goes straight to its own function even when
// commands are routed through quest_cmd.
bool QuestLogic::callScript(const QuestCall& call, bool test, bool global) {
  if (tracing()) {
    logQuest("%s> %s(%s,%s,%s)=%s", global ? "QGlobalCall" : "QCall", call.function.c_str(),
             call.args[0].c_str(), call.args[1].c_str(), call.args[2].c_str(), "FALSE");
  }
  // The name is formed before the call: the call may be the current
  // command, which the function can replace.
  char function[128] = "quest_";
  // Seven bytes are kept back: six for "quest_" and one for the terminator. At most 121 characters
  // are copied, which puts the terminator at index 127, the last of the buffer. A call named
  // "open" becomes "quest_open".
  const size_t length = std::min(call.function.size(), sizeof function - 7);
  std::memcpy(function + 6, call.function.data(), length);
  function[6 + length] = '\0';
  ScriptEngine* engine = g_scriptEngine;
  // Without an engine a rule test counts as failed, so a rule line that holds a call can't pass.
  if (!engine) return false;
  if (test) return engine->testFunction(function);
  if (!global) return engine->runFunction(function);
  // quest_cmd receives the complete name, prefix included, as its argument.
  return engine->runFunction("quest_cmd", function);
}

bool QuestLogic::event(const char* name) {
  const std::string key = questText(name, kQuestShortNameMax);
  if (tracing()) logQuest("Call quest event [%s]", key.c_str());
  const QuestEvent* found = context.findEvent(key);
  if (!found) {
    return logQuestError("Q: Error: Unknown event [%s] in quest [%s].", key.c_str(),
                         context.name.c_str());
  }
  if (tracing()) logQuest("QEVENT> %s:%s()", context.name.c_str(), found->name.c_str());
  // The calls are only queued here, so true means that the event was found, not that its calls
  // have run. An event has no object, hence the empty string.
  stack.pushList(found->calls, std::string(), found->name);
  return true;
}

// With an object given, only that one is handled, and a group that doesn't hold it answers false
// without a message. With null, every object of the group is visited. The result is true only when
// each visited object had the action; a group without objects therefore answers true for null.
bool QuestLogic::callObjectAction(const QuestActionGroup& group, const std::string& actionName,
                                  const std::string* object, bool report) {
  if (object && !group.hasObject(*object)) return false;
  bool result = true;
  // Holds the one name so that the loop below can walk a vector in both modes without copying the
  // group's list.
  const std::vector<std::string> single = object ? std::vector<std::string>{*object}
                                                 : std::vector<std::string>();
  const std::vector<std::string>& visited = object ? single : group.objects;
  for (const std::string& name : visited) {
    QuestObjectState& record = table(context.name).record(name);
    // The object's mode picks a variant of the action: "open" in mode "locked" looks for
    // "open=locked" first and falls back to plain "open". The record is not used after this line,
    // because the rule tests in doAction() run scripts that may add tables and so move it.
    const std::string variant = questText((actionName + "=" + record.mode).c_str(), 127);
    const QuestAction* found = group.findAction(variant);
    if (!found) found = group.findAction(actionName);
    if (found) {
      if (tracing()) {
        logQuest("----------------------------- OBJECT [%s] ---------Call action [%s]",
                 name.c_str(), found->name.c_str());
      }
      if (!doAction(*found, name)) result = false;
      continue;
    }
    // A missing action spoils the result but not the loop: the remaining objects still get theirs.
    result = false;
    if (!report) continue;
    if (object) {
      logQuestError("ERROR: Unknown quest action [%s] for object [%s]. Possible actions is:",
                    actionName.c_str(), name.c_str());
    } else {
      logQuestError("ERROR: Unknown quest action [%s] for objects:", actionName.c_str());
      for (size_t i = 0; i < group.objects.size(); ++i) {
        logQuestError("%i/%i)\t\t%30s", int(i), int(group.objects.size()),
                      group.objects[i].c_str());
      }
      logQuestError("Possible actions is:");
    }
    for (size_t i = 0; i < group.actions.size(); ++i) {
      logQuestError("%i/%i)\t\t%30s", int(i), int(group.actions.size()),
                    group.actions[i].name.c_str());
    }
  }
  return result;
}

// The last group that has both the object and the action wins, and earlier groups are not asked. A
// group that holds the object but lacks the action logs its lists, and the search goes on.
bool QuestLogic::action(const char* object, const char* actionName) {
  const std::string name = questText(object, kQuestLongNameMax);
  const std::string act = questText(actionName, kQuestShortNameMax);
  if (tracing()) logQuest("Recall action [%s] for object [%s]", act.c_str(), name.c_str());
  // The groups from the last to the first. The rule tests run scripts,
  // which may select another quest: the copy keeps the groups meanwhile.
  const std::vector<QuestActionGroup> groups = context.groups;
  // `i` runs one above the index, because an unsigned counter could never drop below zero to end
  // the loop.
  for (size_t i = groups.size(); i > 0; --i) {
    if (callObjectAction(groups[i - 1], act, &name, true)) return true;
  }
  // Also reached when the object is known but no group has the action for it.
  return logQuestError("Q: Error:  Unknown object [%s] in quest [%s].", name.c_str(),
                       context.name.c_str());
}

// The same search as action(), but a miss is an ordinary answer and logs nothing.
bool QuestLogic::tryAction(const char* object, const char* actionName) {
  const std::string name = questText(object, kQuestLongNameMax);
  const std::string act = questText(actionName, kQuestShortNameMax);
  const std::vector<QuestActionGroup> groups = context.groups;
  for (size_t i = groups.size(); i > 0; --i) {
    if (callObjectAction(groups[i - 1], act, &name, false)) return true;
  }
  return false;
}

// One group that answers true is enough for true. False doesn't mean that nothing was queued: in a
// group of two objects where one lacks the action, the other's calls are pushed although the group
// answers false.
bool QuestLogic::recallAll(const char* actionName) {
  const std::string act = questText(actionName, kQuestShortNameMax);
  if (tracing()) logQuest("Do action [%s] for all possible objects", act.c_str());
  bool any = false;
  const std::vector<QuestActionGroup> groups = context.groups;
  for (size_t i = groups.size(); i > 0; --i) {
    if (callObjectAction(groups[i - 1], act, nullptr, false)) any = true;
  }
  return any;
}

// Works like recallAll(), but each object without the action is reported.
bool QuestLogic::initAll(const char* actionName) {
  const std::string act = questText(actionName, kQuestShortNameMax);
  if (tracing()) logQuest("Recall action [%s] for all objects", act.c_str());
  bool any = false;
  const std::vector<QuestActionGroup> groups = context.groups;
  for (size_t i = groups.size(); i > 0; --i) {
    if (callObjectAction(groups[i - 1], act, nullptr, true)) any = true;
  }
  if (!any) {
    logQuestError("Q: Error:  Unknown object [%s] in quest [%s].", "", context.name.c_str());
  }
  return any;
}

// Cases are tried in file order and the first whose rules pass is run, so the later ones are not
// even tested.
bool QuestLogic::doAction(const QuestAction& questAction, const std::string& object) {
  for (size_t i = 0; i < questAction.cases.size(); ++i) {
    const QuestCase& questCase = questAction.cases[i];
    if (!testRules(questCase, int32_t(i), object, questAction)) continue;
    if (tracing()) {
      logQuest("ACTION [%s] ->CASE [%s]%i", questAction.name.c_str(), questCase.name.c_str(),
               int(i));
    }
    return runCase(questCase, object, questAction);
  }
  // No case applied, which still counts as handled: callObjectAction() must not take it for an
  // unknown action.
  return true;
}

// The lines are alternatives, and the calls within a line must all hold. With the lines {a, b} and
// {c}, the case passes when a and b are both true, or else when c is.
bool QuestLogic::testRules(const QuestCase& questCase, int32_t caseIndex,
                           const std::string& object, const QuestAction& questAction) {
  // A case without rules passes at once, so it serves as the default and hides the cases after it.
  if (questCase.lines.empty()) return true;
  for (size_t line = 0; line < questCase.lines.size(); ++line) {
    bool passed = true;
    for (const QuestCall& call : questCase.lines[line]) {
      // The test function reads its object and arguments from the current command, so this is
      // filled before each call. It is not put back afterwards: the last tested call stays
      // current.
      QuestStackEntry& current = stack.current;
      current.position = 0;
      current.call = call;
      current.object = questText(object.c_str(), kQuestLongNameMax);
      current.source = questText(questAction.name.c_str(), kQuestLongNameMax);
      if (!callScript(call, true, false)) {
        passed = false;
        break;
      }
    }
    if (passed) {
      if (tracing()) {
        logQuest("USE RULE [OR] line %i in [%s]%i case", int(line), questCase.name.c_str(),
                 int(caseIndex));
      }
      return true;
    }
  }
  return false;
}

// Queues the calls under the action's name. Nothing runs here, and the result is true even for an
// empty call list.
bool QuestLogic::runCase(const QuestCase& questCase, const std::string& object,
                         const QuestAction& questAction) {
  if (tracing()) logQuest("RUN CASE [%s]", questCase.name.c_str());
  stack.pushList(questCase.calls, object, questAction.name);
  return true;
}

bool QuestLogic::begin(const char* name) {
  const std::string quest = questText(name, kQuestLongNameMax);
  const bool built = context.build(quest.c_str());
  if (!built) logScriptError("Can't select quest [%s]: Quest NOT found", quest.c_str());
  // Done even when the build failed. The context then keeps its old name, so the table is chosen
  // by the requested name, not by the context's.
  table(quest).applyAll();
  stack.clearBackups();
  return built;
}

// The reference holds only until another table is added, since an insertion into the vector can
// move the tables.
QuestStateTable& QuestLogic::table(const std::string& quest) {
  const std::string key = questText(quest.c_str(), kQuestLongNameMax);
  auto at = std::lower_bound(tables.begin(), tables.end(), key, tableLess);
  if (at != tables.end() && at->quest == key) return *at;
  // lower_bound gave the first place not less than the key, so inserting there keeps the order.
  return *tables.insert(at, QuestStateTable(key));
}

// Null names count as empty ones. Reading through this also makes the missing table and record;
// isDefined() is the way to ask without adding any.
QuestObjectState& QuestLogic::state(const char* quest, const char* object) {
  return table(quest ? quest : "").record(object ? object : "");
}

// The pointer is valid only until a table is added or the tables are replaced.
const QuestStateTable* QuestLogic::selectedTable() const {
  auto at = std::lower_bound(tables.begin(), tables.end(), context.name, tableLess);
  return at != tables.end() && at->quest == context.name ? &*at : nullptr;
}

bool QuestLogic::isDefined(const char* quest, const char* object) const {
  const std::string key = quest ? quest : "";
  auto at = std::lower_bound(tables.begin(), tables.end(), key, tableLess);
  return at != tables.end() && at->quest == key && at->find(object ? object : "");
}

void QuestLogic::setAction(const char* quest, const char* object, int32_t value) {
  QuestObjectState& record = state(quest, object);
  record.action = value;
  // An action takes effect on the scene as soon as it is stored; numbers are just kept.
  record.apply();
}

void QuestLogic::setNumber(const char* quest, const char* object, int32_t index, float value) {
  // The cast turns a negative index into a huge one (-1 becomes 4294967295), so one comparison
  // covers both ends. It comes before state(), so a bad index makes no record.
  if (uint32_t(index) > 2u) {
    logScriptError("Can't set quest number: Invalid number index [%i] for quest [%s] object [%s]",
                   int(index), quest ? quest : "", object ? object : "");
    return;
  }
  state(quest, object).numbers[index] = value;
}

float QuestLogic::getNumber(const char* quest, const char* object, int32_t index) {
  if (uint32_t(index) > 2u) {
    logScriptError("Can't get quest number: Invalid number index [%i] for quest [%s] object [%s]",
                   int(index), quest ? quest : "", object ? object : "");
    return 0.0f;
  }
  return state(quest, object).numbers[index];
}

void QuestLogic::applyToModel(const char* modelName) const {
  if (const QuestStateTable* selected = selectedTable()) selected->applyToModel(modelName);
}
