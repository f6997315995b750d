// The quest stack: running commands within the budget, waiting, backups and
// targets.
#include "logic/quest_stack.h"

#include <algorithm>
#include <cstring>

#include "core/debug_switches.h"
#include "core/field_io.h"
#include "core/log.h"
#include "logic/quest_logic.h"
#include "script/script_errors.h"

namespace {

// Keeps quest commands in a vector whose last entry is the top and runs them for as long as a
// numeric budget lasts. run takes the top entry, makes it the current command, copies it into the
// backup of each target and hands it to the quest logic. Waiting sets both budget and entries
// aside until setWait(false) brings them back. pop and push move entries between the stack and
// named backups, which must stay sorted because lookups are binary searches.
constexpr size_t kQuestEntryNameMax = 127;

std::string questCut(const char* text, size_t most) {
  std::string out = text ? text : "";
  if (out.size() > most) out.resize(most);
  return out;
}

bool questLogOn() { return debugSwitch(DEBUG_QUEST_LOG); }

bool backupLess(const QuestBackup& backup, const std::string& name) {
  return questNameLess(backup.name, name);
}

}  // namespace

void QuestStackEntry::write(FieldWriter& w) const {
  w.i32(position);
  w.add(writeQuestCall(call, w.stream()));
  w.text8(object).text8(source);
}

// Each field is named before it is read, and the name stops changing once the reader has failed,
// so `field` ends at the first one that could not be read. The order must match write.
void QuestStackEntry::read(FieldReader& r, const char** field) {
  auto next = [&](const char* name) {
    if (field && r) *field = name;
  };
  next("position number");
  r.i32(position);
  if (r) {
    const char* callField = "call";
    r.add(call.read(r.stream(), &callField));
    if (!r && field) *field = callField;
  }
  next("object name");
  r.text8(object, kQuestEntryNameMax);
  next("event or action name");
  r.text8(source, kQuestEntryNameMax);
}

int32_t QuestStack::budgetSum(int32_t a, int32_t b) {
  const int64_t sum = int64_t(a) + int64_t(b);
  return int32_t(std::max<int64_t>(-kBudgetMax, std::min<int64_t>(kBudgetMax, sum)));
}

QuestBackup* QuestStack::findBackup(const std::string& name) {
  auto at = std::lower_bound(backups.begin(), backups.end(), name, backupLess);
  return at != backups.end() && at->name == name ? &*at : nullptr;
}

// Inserting shifts the later backups and may reallocate, so pointers and references to backups
// taken earlier must not be used afterwards.
QuestBackup& QuestStack::findOrCreateBackup(const std::string& name) {
  auto at = std::lower_bound(backups.begin(), backups.end(), name, backupLess);
  if (at != backups.end() && at->name == name) return *at;
  QuestBackup fresh;
  fresh.name = name;
  return *backups.insert(at, std::move(fresh));
}

bool QuestStack::hasBackup(const char* name) const {
  const std::string key = questCut(name, kQuestEntryNameMax);
  auto at = std::lower_bound(backups.begin(), backups.end(), key, backupLess);
  return at != backups.end() && at->name == key;
}

// With [A, B] on the stack and [C] waiting, the result is [A, B, C]: what waited first stays on
// top and newer commands run after it.
void QuestStack::moveToWaitStack() {
  commands.insert(commands.end(), std::make_move_iterator(waitStack.begin()),
                  std::make_move_iterator(waitStack.end()));
  // The command stack's entries first, then those already waiting.
  waitStack.swap(commands);
  commands.clear();
}

void QuestStack::moveBackFromWaitStack() {
  commands.insert(commands.end(), std::make_move_iterator(waitStack.begin()),
                  std::make_move_iterator(waitStack.end()));
  waitStack.clear();
}

bool QuestStack::run(bool global) {
  // A command that calls back into run gets false here, so a nested round cannot replace the
  // current command.
  if (waiting() || request == 0 || (flags & kRunning)) return false;
  flags |= kRunning;
  bool taken = false;
  while (request > 0) {
    if (commands.empty()) {
      // Budget left over with an empty stack is dropped, not saved for commands pushed later.
      request = 0;
      break;
    }
    current = std::move(commands.back());
    commands.pop_back();
    taken = true;
    const int32_t before = request;
    // Recorded before the call, so a failing command is recorded too. Appending in running order
    // gives the top-first order that push expects.
    for (const std::string& target : targets) findOrCreateBackup(target).entries.push_back(current);
    // The command's function may replace the current command; its name is
    // kept for the report.
    char function[kQuestShortNameMax + 1];
    const size_t length = std::min(current.call.function.size(), kQuestShortNameMax);
    std::memcpy(function, current.call.function.data(), length);
    function[length] = '\0';
    const bool ran = m_logic.callScript(current.call, false, global);
    if (!ran) {
      logQuestError(
          "------------------------------- QUEST CRITICAL ERROR "
          "-----------------------------(%s)----",
          function);
    }
    // A failed command does not use up the budget (unless it changed it).
    if (ran || request != before) {
      // Zero here means the command itself cleared the budget or started waiting; charging it
      // would go negative. With a budget of 1, a command that calls step makes it 2, the charge
      // leaves 1, and the next command runs too.
      if (request == 0) break;
      request = budgetSum(request, -1);
    }
    if (waiting()) break;
  }
  flags &= ~kRunning;
  return taken;
}

bool QuestStack::step() {
  if (m_logic.tracing()) {
    logScript("Q:run(%i cmds, %i commands on stack, %s);", int(request), int(commands.size()),
              waiting() ? "wait" : "");
  }
  request = budgetSum(request, 1);
  if (waiting()) {
    // While waiting, the new unit joins the held budget and commands pushed since go under those
    // already waiting, so nothing runs until the wait ends.
    held = budgetSum(held, request);
    request = 0;
    moveToWaitStack();
  }
  return false;
}

void QuestStack::setWait(bool on) {
  if (waiting() == on) return;
  if (on) {
    // When a command starts the wait with a budget of 3, all 3 are held, since run then leaves
    // before charging that command.
    held = budgetSum(held, request);
    request = 0;
    moveToWaitStack();
    reportScriptMessage("##quest_wait=%s", "true");
    flags |= kWaiting;
  } else {
    request = budgetSum(request, held);
    held = 0;
    moveBackFromWaitStack();
    reportScriptMessage("##quest_wait=%s", "false");
    flags &= ~kWaiting;
  }
}

bool QuestStack::pushCommand(const char* function, const char* arg1, const char* arg2,
                             const char* arg3, const char* module) {
  // The insert position serves one command only and is cleared even when it turns out to be
  // outside the stack.
  const int32_t at = insertPosition;
  insertPosition = -1;
  QuestStackEntry entry;
  entry.position = 0;
  entry.call.function = questCut(function, kQuestShortNameMax);
  const char* args[3] = {arg1, arg2, arg3};
  for (int i = 0; i < 3; ++i) entry.call.args[i] = args[i] ? args[i] : "";
  entry.call.module = questCut(module, kQuestEntryNameMax);
  entry.object = current.object;
  entry.source = current.source;
  // A position outside the stack puts the command on top.
  if (at < 0 || size_t(at) >= commands.size()) {
    commands.push_back(std::move(entry));
  } else {
    commands.insert(commands.begin() + at, std::move(entry));
  }
  return true;
}

void QuestStack::pushList(const std::vector<QuestCall>& calls, const std::string& object,
                          const std::string& source) {
  // Three calls go on as positions 3, 2, 1, so call 1 is on top and runs first.
  for (size_t k = calls.size(); k > 0; --k) {
    QuestStackEntry entry;
    entry.position = int32_t(k);
    entry.call = calls[k - 1];
    entry.object = questCut(object.c_str(), kQuestEntryNameMax);
    entry.source = questCut(source.c_str(), kQuestEntryNameMax);
    commands.push_back(std::move(entry));
  }
}

// Moves entries from the top into the backup, up to and including the first one pushed by a script
// (position 0). From [0, 0, 2, 1], bottom to top, it takes 1, 2 and one 0, leaving the other 0.
bool QuestStack::pop(const char* name) {
  const std::string key = questCut(name, kQuestEntryNameMax);
  if (flags & kPopping) {
    return logError("Can't pop function [%s] : Wait until current pop gone done", key.c_str());
  }
  flags |= kPopping;
  if (QuestBackup* old = findBackup(key)) {
    if (questLogOn()) {
      logInfo("Discard old function [%s]: Already in backup functions repository", key.c_str());
    }
    // The old entries must go first, or the new ones would be appended behind them.
    backups.erase(backups.begin() + (old - backups.data()));
  }
  QuestBackup& backup = findOrCreateBackup(key);
  // An empty stack still leaves an empty backup, so a later push of this name succeeds and adds
  // nothing.
  if (commands.empty()) {
    if (questLogOn()) {
      logQuest("Warning: Can't pop commands [%s]: Stack is empty (create zero function backup)",
               key.c_str());
    }
  }
  while (!commands.empty()) {
    QuestStackEntry entry = std::move(commands.back());
    commands.pop_back();
    if (questLogOn()) {
      logQuest("POP quest function %s(%s,%s,%s)", entry.call.function.c_str(),
               entry.call.args[0].c_str(), entry.call.args[1].c_str(), entry.call.args[2].c_str());
    }
    const bool scriptPushed = entry.position == 0;
    backup.entries.push_back(std::move(entry));
    if (scriptPushed) break;
  }
  flags &= ~kPopping;
  return true;
}

bool QuestStack::push(const char* name) {
  const std::string key = questCut(name, kQuestEntryNameMax);
  QuestBackup* backup = findBackup(key);
  if (!backup) {
    return logError(
        "Can't push quest stack function [%s]: backup functions repository lookup failed",
        key.c_str());
  }
  // Entries are stored former top first, so walking backwards restores the original order.
  for (size_t i = backup->entries.size(); i > 0; --i) {
    QuestStackEntry& entry = backup->entries[i - 1];
    if (questLogOn()) {
      logQuest("PUSH quest function %s(%s,%s,%s)", entry.call.function.c_str(),
               entry.call.args[0].c_str(), entry.call.args[1].c_str(), entry.call.args[2].c_str());
    }
    commands.push_back(std::move(entry));
  }
  backups.erase(backups.begin() + (backup - backups.data()));
  return true;
}

bool QuestStack::addTarget(const char* name) {
  const std::string key = questCut(name, kQuestEntryNameMax);
  auto at = std::lower_bound(targets.begin(), targets.end(), key, questNameLess);
  if (at != targets.end() && *at == key) return false;
  targets.insert(at, key);
  return true;
}

std::string QuestStack::dump(const std::vector<QuestStackEntry>& entries) {
  std::string text;
  for (size_t i = 0; i < entries.size(); ++i) {
    const QuestCall& call = entries[i].call;
    text += std::to_string(i) + "[" + call.function + "(" + call.args[0] + "," + call.args[1] +
            "," + call.args[2] + ")]->";
  }
  return text;
}
