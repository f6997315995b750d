// The items' events: the dispatch rules every event of an item goes through
// (disabled items, text items passing events to their parent, the held-back
// mouse-over), the call of the handler script function, and the test by
// which the mouse picks an item (the hit itself: still_frame_hit_test.cpp).
#include "ui/still_frame_item_events.h"

#include <string>

#include "core/game_time.h"
#include "core/log.h"
#include "script/script_call_table.h"
#include "script/script_engine.h"
#include "script/script_events.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_script_data_item.h"
#include "ui/still_frame_settings.h"

namespace {

// The class name the event messages give.
constexpr const char* kEventClassName = "StillFrameScriptDataItem";

std::function<double()>& eventClockHook() {
  static std::function<double()> hook;
  return hook;
}

// The delay of a held-back onMouseOver as the registry last computed it.
double eventOverDelay() {
  const StillFrameData* data = StillFrameData::current();
  return data ? data->delayedOverDelay() : 0.0;
}

// Runs the target's handler with its in-handler mark set. A handler may
// raise another event of the same item: the mark stays until the outermost
// handler has returned.
void eventRunHandler(StillFrameScriptDataItem& target, int event, const char* argument) {
  const uint32_t wasInHandler = target.flags2 & StillFrameScriptDataItem::kInOwnHandler;
  target.flags2 |= StillFrameScriptDataItem::kInOwnHandler;
  target.callEventHandler(event, argument, &target);
  target.flags2 = (target.flags2 & ~StillFrameScriptDataItem::kInOwnHandler) | wasInHandler;
}

}  // namespace

double stillFrameMouseTime() {
  const std::function<double()>& hook = eventClockHook();
  if (hook) return hook();
  return g_gameTime ? g_gameTime->frameRealTime() : 0.0;
}

void setStillFrameMouseClock(std::function<double()> clock) { eventClockHook() = std::move(clock); }

StillFrameScriptDataItem& StillFrameScriptDataItem::eventTarget() {
  StillFrameScriptDataItem* target = this;
  for (int depth = 0; depth < StillFrameScriptDataItem::kParentChainLimit; ++depth) {
    StillFrameScriptDataItem* parent = target->link.parent();
    if (target->text.symbols.empty() || !parent) break;
    target = parent;
  }
  return *target;
}

bool StillFrameScriptDataItem::fireEvent(StillFrameScriptDataItem* item, int event,
                                         const char* argument, bool recheck) {
  return item ? fireEvent(*item, event, argument, recheck) : true;
}

bool StillFrameScriptDataItem::fireEvent(StillFrameScriptDataItem& item, int event,
                                         const char* argument, bool recheck) {
  if ((item.flags2 & (kForgottenState | kEventsDisabled)) && event != ON_ACTION) {
    const char* name = scriptEventName(event);
    logSystem("Events Disabled for SF [%s]: ignore [%s]", item.name.c_str(), name ? name : "");
    return true;
  }
  StillFrameScriptDataItem& target = item.eventTarget();
  const StillFrameSettings& settings = stillFrameSettings();
  const bool delayed = settings.supportDelayedOver && !(target.flags2 & kDisableDelayedOver);
  if (event == ON_MOUSE_OVER) {
    target.flags2 |= kMouseOver;
    if (delayed) {
      const double now = stillFrameMouseTime();
      if (recheck) {
        if (now - target.pendingOverTime < eventOverDelay()) return true;
        target.pendingOverTime = 0.0;
      } else if (target.pendingOverTime == 0.0) {
        target.pendingOverTime = now;
        return true;
      }
    }
  } else if (event == ON_MOUSE_OUT) {
    target.flags2 &= ~kMouseOver;
    if (delayed && target.pendingOverTime > 0.0) {
      // The held-back over and this out are both dropped.
      target.pendingOverTime = 0.0;
      return true;
    }
  }
  if (target.events.isEmpty(event)) return true;
  // Items the handler deletes are freed after it: the target among them
  // (the registry refuses to delete it while the mark is set, but clearing
  // the registry does not ask).
  StillFrameData* data = StillFrameData::current();
  if (data) {
    StillFrameData::HandlerScope scope(*data);
    eventRunHandler(target, event, argument);
  } else {
    eventRunHandler(target, event, argument);
  }
  return true;
}

bool StillFrameScriptDataItem::callEventHandler(int event, const char* argument,
                                                StillFrameScriptDataItem* item) {
  if (events.isEmpty(event)) return true;
  const std::string handler = events.get(event);  // at most 127 characters
  if (!item) {
    return logError("Try to call NULL ptr event %s(%s NULL)", handler.c_str(), kEventClassName);
  }
  if (!g_scriptEngine || g_scriptEngine->disabled()) return true;
  const ScriptCallOutcome outcome = callScriptFunctionWithText(
      g_scriptEngine->state(), handler.c_str(),
      [item](lua_State* state) { pushStillFrameItem(state, item); }, argument);
  if (outcome == ScriptCallOutcome::kMissing) return false;
  if (outcome == ScriptCallOutcome::kFailed) {
    return logScriptError("Exception %s(%s* [%s]): Unknown", handler.c_str(), kEventClassName,
                          item->name.c_str());
  }
  return true;
}

void StillFrameScriptDataItem::leaveMouseOver(StillFrameScriptDataItem& item) {
  if (item.flags2 & kMouseOver) fireEvent(item, ON_MOUSE_OUT, nullptr, false);
}

bool StillFrameScriptDataItem::setEventHandler(int event, const char* handler) {
  return events.set(event, handler, EventOwner{kEventClassName, name.c_str()});
}

bool StillFrameScriptDataItem::hitTestMouse(const StillFrameScriptDataItem& item, int32_t best,
                                            float x, float y) {
  if (item.forgotten() || (item.flags & (kTransparent | kShadowItem)) || !item.visible()) {
    return false;
  }
  if ((item.flags & kTweenTransparent) && item.effect.hasTweens()) return false;
  if (item.link.followsCursor() || item.mouseKey() <= best) return false;
  const int32_t px = int32_t(x), py = int32_t(y);
  if (!item.hitTest(px, py)) return false;
  return !(item.module && (item.flags & kModuleClip)) || item.insideModuleRect(px, py);
}
