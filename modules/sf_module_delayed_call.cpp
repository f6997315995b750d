// Delayed module calls: the entry's mouse lock, and the module's list of
// them (adding, the drain's run, the pending test).
#include "modules/sf_module_delayed_call.h"

#include <algorithm>
#include <memory>

#include "core/debug_switches.h"
#include "core/log.h"
#include "modules/sf_module_script.h"
#include "ui/still_frame_data.h"

namespace {

constexpr size_t kSfdNameMax = 127;
// Delays below this run at the next drain.
constexpr double kSfdShortestDelay = 0.01;

// A std::string must not be built from a null pointer, so null texts become empty ones.
const char* sfdText(const char* text) { return text ? text : ""; }

void sfdCountLock(bool lock) {
  // Without a current registry there is no count to change and the request is dropped silently.
  if (StillFrameData* registry = StillFrameData::current()) registry->lockMouseEvents(lock);
}

}  // namespace

bool SFModuleDelayedCall::setMouseLock(const SFModuleScript* module, bool on) {
  const char* name = module ? module->moduleName() : "";
  // Taking a held lock or returning a free one would unbalance the shared count, so the request
  // stops here with false and changes nothing.
  if (on == locked) {
    return logError(
        on ? "Try twice lock [%s+%.2f]%s(%s,%s)" : "Try twice UNLOCK [%s+%.2f]%s(%s,%s)", name,
        time, function.c_str(), argument1.c_str(), argument2.c_str());
  }
  logSystem(
      on ? "add mouse lock for [%s+%.2f]%s(%s,%s)" : "remove mouse lock for [%s+%.2f]%s(%s,%s)",
      name, time, function.c_str(), argument1.c_str(), argument2.c_str());
  locked = on;
  // A lock that never raised the count (one read from a saved game) must
  // not lower it: that would take another holder's lock, or the count below
  // zero.
  if (on || counted) sfdCountLock(on);
  counted = on;
  return true;
}

void SFModuleDelayedCall::clear(const SFModuleScript* module) {
  // With a module the lock goes back through setMouseLock, which logs the module's name and resets
  // both flags. The branch below is therefore reached only when no module was given.
  if (locked && module) setMouseLock(module, false);
  if (locked) {
    logError("CRITICAL! Fix delayed func mouse lock");
    locked = false;
    if (counted) sfdCountLock(false);
    counted = false;
  }
  argument1.clear();
  argument1.shrink_to_fit();
  argument2.clear();
  argument2.shrink_to_fit();
}

// The sign of the delay selects the action: negative removes a matching entry, 0 runs the call now
// unless the module is asleep, and positive adds an entry or changes the time of a matching one.
// Removing something that is not listed still returns true.
bool SFModuleScript::addDelayedCall(bool lock, double delay, const char* function, const char* a1,
                                    const char* a2) {
  std::string name = sfdText(function);
  // Cut before the search, so that an overlong name matches the entry stored earlier under its cut
  // form.
  if (name.size() > kSfdNameMax) name.resize(kSfdNameMax);
  const std::string first = sfdText(a1), second = sfdText(a2);
  auto found =
      std::find_if(delayedCalls.begin(), delayedCalls.end(),
                   [&](const SFModuleDelayedCall& c) { return c.same(name, first, second); });
  if (found != delayedCalls.end()) {
    SFModuleDelayedCall& entry = *found;
    if (entry.locked) entry.setMouseLock(this, false);
    entry.time = delay;
    // A delay of 2.5 just leaves the entry with its new time. So does 0 while the module sleeps:
    // the entry stays, due at a drain after it wakes.
    if (!(delay <= 0.0) || (delay == 0.0 && asleep())) return true;
    if (delay < 0.0 && debugSwitch(DEBUG_SFMODULE_LOG) && !entry.quiet()) {
      logInfo("%s: Remove delayed module call %s(%s,%s)", moduleName(), name.c_str(), first.c_str(),
              second.c_str());
    }
    // The lock and texts are released before the last entry is moved into this place, which means
    // the list does not keep its order. The call further down uses the local copies of the name
    // and texts, because `entry` no longer refers to this call by then.
    entry.clear(this);
    *found = std::move(delayedCalls.back());
    delayedCalls.pop_back();
    if (delay < 0.0) return true;
    return call(this, name.c_str(), first.c_str(), second.c_str());
  }
  // An immediate call never enters the list, so it takes no mouse lock either.
  if (delay == 0.0 && !asleep()) return call(this, name.c_str(), first.c_str(), second.c_str());
  // Also a delay that is not a number adds nothing.
  if (!(delay >= 0.0)) return true;
  // The drain treats a time above 0 as still waiting; 0.005 therefore becomes 0 and is due at
  // once.
  if (delay < kSfdShortestDelay) delay = 0.0;
  SFModuleDelayedCall entry;
  entry.function = name;
  entry.argument1 = first;
  entry.argument2 = second;
  entry.time = delay;
  if (!entry.quiet()) {
    if (debugSwitch(DEBUG_SFMODULE_LOG)) {
      logInfo("Add delayed call: [%s]--> %s(%f.2,%s,%s)", moduleName(), name.c_str(), delay,
              first.c_str(), second.c_str());
    }
    // Quiet calls, those starting with "~", neither mark the module active nor count as pending in
    // hasPendingCalls.
    flags |= kActive;
  }
  delayedCalls.push_back(std::move(entry));
  if (lock) delayedCalls.back().setMouseLock(this, true);
  return true;
}

bool SFModuleScript::runDelayedCalls() {
  bool ran = false;
  // A called function may add or remove calls, or delete this module.
  const std::weak_ptr<int> alive = m_life;
  // Sleep is tested on every turn because a called function can put the module to sleep. The index
  // advances only past waiting entries: with times 0, 1.5, 0 the first runs and is erased, the
  // second is now at index 0 and is skipped, and the third runs at index 1.
  for (size_t i = 0; !asleep() && i < delayedCalls.size();) {
    if (delayedCalls[i].time > 0.0) {
      ++i;
      continue;
    }
    if (delayedCalls[i].locked) delayedCalls[i].setMouseLock(this, false);
    // Copied and erased before the call, since the called function may change the list and
    // invalidate references into it. The lock is already returned, so the copy does not carry one.
    const SFModuleDelayedCall due = delayedCalls[i];
    delayedCalls[i].clear(this);
    delayedCalls.erase(delayedCalls.begin() + std::ptrdiff_t(i));
    ran = true;
    call(this, due.function.c_str(), due.argument1.c_str(), due.argument2.c_str());
    // After the module is gone no member may be touched, not even the loop condition; only the
    // local weak pointer can still be asked.
    if (alive.expired()) return true;
  }
  return ran;
}

bool SFModuleScript::hasPendingCalls() const { return hasPendingCalls(0); }

bool SFModuleScript::hasPendingCalls(int depth) const {
  for (const SFModuleDelayedCall& c : delayedCalls) {
    if (!c.quiet()) return true;
  }
  // Bounds the walk when modules are linked in a ring, such as A to B and back to A, which the
  // test against `this` alone would not stop.
  if (depth >= 64) return false;
  for (const SFModuleScript* child : resolvedChildren()) {
    // A sleeping child is skipped together with everything below it, so its waiting calls do not
    // make the parent pending.
    if (child != this && !child->asleep() && child->hasPendingCalls(depth + 1)) return true;
  }
  return false;
}

void SFModuleScript::clearDelayedCalls() {
  // Each entry leaves the list before its lock goes back.
  std::vector<SFModuleDelayedCall> calls = std::move(delayedCalls);
  delayedCalls.clear();
  for (SFModuleDelayedCall& c : calls) c.clear(this);
}
