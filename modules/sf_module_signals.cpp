// Module function calls and signals: the call by short name, the queue, and
// the routing of a signal to the handler of a related module.
#include <algorithm>
#include <cstdio>

#include "core/debug_switches.h"
#include "core/log.h"
#include "modules/sf_module_data.h"
#include "modules/sf_module_script_class.h"
#include "modules/sf_module_script_manager.h"
#include "script/script_bool_call.h"
#include "script/script_engine.h"
#include "script/script_errors.h"

extern "C" {
#include <lua.h>
}

namespace {

// Runs script functions for modules. A direct call builds the function name from a short name and
// the module's class, while a signal is delivered at once or waits in a queue that dispatchSignals
// empties. Both signal routes end in deliverSignal, which tries modules in a fixed order of kinds
// and stops at the first handler that returns true. Handlers may change the module list or queue
// more signals, so the loops work on copies and look modules up again. Function names built here
// are cut to this length.
constexpr size_t kSfsNameMax = 127;

std::string sfsJoin(const std::string& a, const std::string& b) {
  std::string name = a + "__" + b;
  if (name.size() > kSfsNameMax) name.resize(kSfsNameMax);
  return name;
}

const char* sfsText(const char* text) { return text ? text : ""; }

// Travels through the untyped context pointer to sfsPushCall. The texts are borrowed, so they have
// to last until the call returns.
struct SfsCallArguments {
  SFModuleScript* module;
  const char* texts[4];
  int count;
};

// The result counts the pushed values and has to match them: the module first, then the leading
// texts.
int sfsPushCall(lua_State* state, const void* context) {
  const auto& a = *static_cast<const SfsCallArguments*>(context);
  pushSfModuleScript(state, a.module);
  for (int i = 0; i < a.count; ++i) lua_pushstring(state, a.texts[i]);
  return 1 + a.count;
}

struct SfsEventArguments {
  SFModuleScript* receiver;
  SFModuleScript* sender;
  const char* argument;
};

// The receiver comes before the sender, so a handler sees its own module as the first argument.
// The sender pointer is null for a signal sent by no module.
int sfsPushEvent(lua_State* state, const void* context) {
  const auto& a = *static_cast<const SfsEventArguments*>(context);
  pushSfModuleScript(state, a.receiver);
  pushSfModuleScript(state, a.sender);
  lua_pushstring(state, a.argument);
  return 3;
}

}  // namespace

// A leading '~' sets quiet, then a leading '&' takes the rest as the full name. For class Door,
// "open" gives "Door__open", and "~&init" gives "init" with quiet set. The order counts: in
// "&~init" the '~' stays part of the name. Both outputs are filled even when the function does not
// exist; the result tells only that.
bool SFModuleScript::functionName(const SFModuleScript& module, const char* name,
                                  std::string& out, bool& quiet) {
  const char* text = sfsText(name);
  quiet = *text == '~';
  if (quiet) ++text;
  if (*text == '&') {
    out = text + 1;
    if (out.size() > kSfsNameMax) out.resize(kSfsNameMax);
  } else {
    out = sfsJoin(module.className(), text);
  }
  return scriptFunctionExists(out.c_str());
}

bool SFModuleScript::call(SFModuleScript* module, const char* function, const char* a1,
                          const char* a2, const char* a3, const char* a4) {
  if (!module) return false;
  if (!module->data() || !module->module().data()) {
    return reportScriptError("fail call sfmodule function [%s] - sf module [%s] data not found",
                             sfsText(function), module->moduleName());
  }
  if (!function) return reportScriptError("Try to call  NULL module function");
  std::string full;
  bool quiet = false;
  // A function that does not exist is not reported here: the call just returns false, so optional
  // functions can be tried freely.
  if (!functionName(*module, function, full, quiet) || !g_scriptEngine) return false;
  a1 = sfsText(a1), a2 = sfsText(a2), a3 = sfsText(a3), a4 = sfsText(a4);
  if (!quiet) {
    module->flags |= kActive;
    if (debugSwitch(DEBUG_SFMODULE_LOG)) {
      const std::string second = *a2 ? std::string(", ") + a2 : std::string();
      logInfo("Call function [%s]--> %s(%s%s)", module->moduleName(), full.c_str(), a1,
              second.c_str());
    }
  }
  SfsCallArguments arguments{module, {a1, a2, a3, a4}, 0};
  // The count ends at the last non-empty text, so empty ones before it keep their place: "a", "",
  // "b", "" gives 3, and the script receives "a", "" and "b".
  for (int i = 0; i < 4; ++i) {
    if (*arguments.texts[i]) arguments.count = i + 1;
  }
  const ScriptBoolOutcome outcome =
      callScriptBoolFunction(g_scriptEngine->context(), full.c_str(), &sfsPushCall, &arguments);
  if (outcome.status == ScriptBoolOutcome::kReturned) return outcome.value;
  return logScriptError("SF Function Exception %s(%s,%s) [%s]: Unknown", full.c_str(), a1, a2,
                        module->moduleName());
}

// With a leading '&' the signal is delivered now and the result is the handler's answer. Otherwise
// true means only that the signal was queued, and the sender's name is not checked until
// dispatchSignals takes the record.
bool SFModuleScriptManager::signal(const char* sender, const char* name, const char* argument) {
  const char* signalName = sfsText(name);
  if (*signalName == '&') {
    SFModule* from = nullptr;
    if (sender && *sender) {
      from = findRegistered(sender);
      if (!from) {
        return logError("Ignored signal %s[%s] to unregistered module [%s]", signalName + 1,
                        sfsText(argument), sender);
      }
    }
    return deliverSignal(from, signalName + 1, argument);
  }
  SFModuleSignal queued;
  // The record owns copies, since the caller's texts may be gone by the time it is dispatched. The
  // two names are shortened, the argument is not.
  queued.module = std::string(sfsText(sender)).substr(0, kSfsNameMax);
  queued.signal = std::string(signalName).substr(0, kSfsNameMax);
  queued.argument = sfsText(argument);
  m_signals.push_back(std::move(queued));
  return true;
}

// Delayed calls run before the queue, so signals they queue go out in this same run. The result is
// true when a delayed call reports true or a record was taken, even one dropped for an
// unregistered sender.
bool SFModuleScriptManager::dispatchSignals(int runDelayedCalls) {
  bool any = false;
  if (runDelayedCalls) {
    // A call may open or delete modules: each is looked up before its turn.
    const std::vector<SFModule*> modules = m_modules;
    for (SFModule* module : modules) {
      // indexOf compares the pointer with the current list before anything is read through it;
      // registered() must come after, because the module may already have been deleted.
      if (!module || indexOf(module) < 0 || !module->registered()) continue;
      if (module->script().runDelayedCalls()) any = true;
    }
  }
  while (m_signalHead < m_signals.size()) {
    // Handlers may queue more: take the record out before delivering it.
    const SFModuleSignal record = std::move(m_signals[m_signalHead]);
    ++m_signalHead;
    // Records are taken by moving the head, and the storage is emptied when the last one is out.
    // With three records the list is cleared before the third is delivered, so a signal queued by
    // that handler starts again at index 0.
    if (m_signalHead == m_signals.size()) {
      m_signals.clear();
      m_signalHead = 0;
    }
    any = true;
    SFModule* from = nullptr;
    if (!record.module.empty()) {
      from = findRegistered(record.module.c_str());
      if (!from) {
        logError("Ignored signal %s[%s] to unregistered module [%s]", record.signal.c_str(),
                 record.argument.c_str(), record.module.c_str());
        continue;
      }
    }
    deliverSignal(from, record.signal.c_str(), record.argument.c_str());
  }
  return any;
}

bool SFModuleScriptManager::sendEvent(bool quiet, SFModule* sender, SFModule* receiver,
                                      const char* handler, const char* signal,
                                      const char* argument) {
  if (!receiver || !g_scriptEngine) return false;
  ScriptContext& context = g_scriptEngine->context();
  // A missing handler ends here without a log line, which lets deliverSignal try one module after
  // another. When found, the function stays on the script stack until callPushedBoolFunction uses
  // it, so code in between must leave that stack as it was.
  if (!pushScriptFunctionSilently(context, handler)) return false;
  // Both modules are marked before the handler runs, since it may delete either of them.
  if (!quiet) {
    receiver->script().flags |= SFModuleScript::kActive;
    if (sender) sender->script().flags |= SFModuleScript::kActive;
  }
  if (debugSwitch(DEBUG_SFMODULE_LOG)) {
    logInfo("Send SFM event: [%s]--> %s(%s) --> [%s] >>%s()",
            sender ? sender->resourceName() : "NULL", signal, sfsText(argument),
            receiver->resourceName(), handler);
  }
  SfsEventArguments arguments{&receiver->script(), sender ? &sender->script() : nullptr,
                              sfsText(argument)};
  const ScriptBoolOutcome outcome = callPushedBoolFunction(context, &sfsPushEvent, &arguments);
  switch (outcome.status) {
    case ScriptBoolOutcome::kReturned:
      return outcome.value;
    case ScriptBoolOutcome::kNotBoolean:
      return logScriptError("SFSIG %s(%s) : %s", signal, sfsText(argument),
                            outcome.error.c_str());
    case ScriptBoolOutcome::kFailed:
      return logScriptError("SF %s(%s) error", signal, sfsText(argument));
    case ScriptBoolOutcome::kUndefined:
      break;
  }
  return false;
}

// Reads the prefixes '~' (quiet), one '*' that is dropped, and a second '*' that limits delivery
// to siblings: "~**open" is the quiet sibling signal "open". Four passes follow: owned modules,
// roots with children, the sender itself, then roots without children. The sibling limit and the
// other relation tests need an owner that was found; without one they are skipped.
bool SFModuleScriptManager::deliverSignal(SFModule* sender, const char* name,
                                          const char* argument) {
  const char* text = sfsText(name);
  const bool quiet = *text == '~';
  if (quiet) ++text;
  if (*text == '*') ++text;
  const bool siblings = *text == '*';
  if (siblings) ++text;
  const std::string signal = text;
  argument = sfsText(argument);
  std::string handler;
  for (int kind = 0; kind < 4; ++kind) {
    // A handler may open or delete modules, the sender among them: after a
    // change of the list every module is looked up again before use.
    const std::vector<SFModule*> visit = m_modules;
    SFModule* ownerModule = nullptr;
    if (sender && !sender->script().owner.empty()) {
      ownerModule = open(sender->script().owner.c_str(), false);
    }
    const uint64_t snapshot = m_changes;
    for (SFModule* target : visit) {
      // Once the list has changed, this stays true for the rest of the pass, so each later target
      // is checked before it is read. If the sender is gone, delivery ends.
      if (m_changes != snapshot) {
        if (sender && indexOf(sender) < 0) return false;
        if (ownerModule && indexOf(ownerModule) < 0) ownerModule = nullptr;
        if (indexOf(target) < 0) continue;
      }
      if (!target) continue;
      const SFModuleScript& t = target->script();
      if (t.asleep()) continue;
      const bool hasOwner = !t.owner.empty();
      const bool hasChildren = !t.children.empty();
      bool taken = false;
      switch (kind) {
        case 0: taken = hasOwner && target != sender; break;
        case 1: taken = !hasOwner && hasChildren && target != sender; break;
        case 2: taken = target == sender; break;
        default: taken = !hasOwner && !hasChildren && target != sender; break;
      }
      if (!taken) continue;
      if (ownerModule) {
        const SFModuleScript& s = sender->script();
        // While the sender's owner has an exclusive child, roots with children are left out.
        if (kind == 1 && !ownerModule->script().exclusiveChild.empty()) continue;
        const bool childOfSender = t.owner == sender->codeName();
        const bool senderOwner = s.owner == target->codeName();
        // Without the second '*', the sender's children, modules without an owner, the sender's
        // owner and the sender pass. With it, only other modules of the same owner do: if A owns B
        // and C, a signal from B reaches C only as "**name".
        if (!siblings) {
          if (!(childOfSender || !hasOwner || senderOwner || target == sender)) continue;
        } else if (!(hasOwner && t.owner == s.owner && target != sender && !childOfSender &&
                     !senderOwner)) {
          continue;
        }
      }
      // This looks at the target's owner, not the sender's: when that owner has an exclusive
      // child, its other children receive nothing.
      if (hasOwner) {
        SFModule* p = find(t.owner.c_str());
        if (p && !p->script().exclusiveChild.empty() &&
            p->script().exclusiveChild != target->resourceName()) {
          continue;
        }
      }
      // Signal "open" for class Door looks for "open__Door", and "openSELF__Door" when the sender
      // is the target. The part before "__" is kept apart for the log messages.
      handler.assign(signal);
      if (kind == 2) handler += "SELF";
      const size_t signalLength = handler.size();
      handler += "__";
      handler += t.className();
      if (handler.size() > kSfsNameMax) handler.resize(kSfsNameMax);
      const std::string kindSignal = handler.substr(0, signalLength);
      if (sendEvent(quiet, sender, target, handler.c_str(), kindSignal.c_str(), argument)) {
        return true;
      }
    }
  }
  // No handler returned true, so the sender gets a last chance under a name such as
  // "FAIL__open__Door", as both receiver and sender.
  if (sender && indexOf(sender) >= 0) {
    const std::string fallback = sfsJoin("FAIL__" + signal, sender->className());
    if (sendEvent(quiet, sender, sender, fallback.c_str(), signal.c_str(), argument)) return true;
    // The fallback handler may have deleted the sender, whose name the message below would read.
    if (indexOf(sender) < 0) return false;
  }
  if (debugSwitch(DEBUG_SFMODULE_LOG)) {
    logError("LOST SFM event: [%s]--> %s(%s) --> ???", sender ? sender->resourceName() : "NULL",
             signal.c_str(), argument);
  }
  return false;
}
