// Script classes "TimerCoreAPI", "TimerAPI" and "Timer", and the global
// "timersAPI". Timers are handed to the scripts as shared references, so a
// script that keeps a timer after its core removed it holds a detached timer,
// never freed memory.
#include "script/lua_binding.h"
#include "script/optional_text.h"
#include "script/timer_core.h"

namespace {

luabind::object timerObject(lua_State* state, TimerItem* timer) {
  if (!timer) return luabind::object();
  return luabind::object(state, timer->shared_from_this());
}

// TimerCoreAPI: both members ignore the object they are called on.
const char* apiClassOf(const TimerCoreAPI&) { return "TimerCoreAPI"; }
TimerCore* apiSceneCore(const TimerCoreAPI&) { return sceneTimerCore(); }
TimerCore* apiGlobalCore(const TimerCoreAPI&) { return g_timers ? g_timers->core() : nullptr; }

// TimerAPI
const char* coreClassOf(const TimerCore&) { return "TimerCore"; }
luabind::object coreCreate(lua_State* state, TimerCore& core, const char* name, float period) {
  return timerObject(state, core.create(name, period));
}
luabind::object coreCreateSystem(lua_State* state, TimerCore& core, const char* name,
                                 float period) {
  return timerObject(state, core.createSystem(name, period));
}
luabind::object coreGet(lua_State* state, TimerCore& core, const char* name) {
  return timerObject(state, core.get(name));
}
bool coreTest(TimerCore& core, const char* name) { return core.test(name); }
bool coreDelete(TimerCore& core, const char* name) { return core.remove(name); }
int coreCount(const TimerCore& core) { return core.count(); }

// Timer
const char* timerClassOf(const TimerItem&) { return "Timer"; }
// A nil handler name reaches the table as absent, which it refuses.
bool timerSetEvent(TimerItem& timer, int event, const luabind::object& handler) {
  return timer.events().set(event, optionalText(handler), timer.owner());
}
void timerClearEvents(TimerItem& timer) { timer.events().clear(); }
std::string timerGetEvent(TimerItem& timer, int event) {
  if (!checkScriptEventIndex(event, timer.owner())) return std::string();
  return timer.events().get(event);
}
bool timerStop(TimerItem& timer) { return timer.stop(); }
void timerSet(TimerItem& timer, float period) { timer.setPeriod(period); }
std::string timerId(const TimerItem& timer) { return timer.name(); }

}  // namespace

void registerTimerScriptClasses(lua_State* state) {
  using namespace luabind;
  module(state)[class_<TimerCoreAPI>("TimerCoreAPI")
                    .def("classof", &apiClassOf)
                    .def("get", &apiSceneCore)
                    .def("getGlobal", &apiGlobalCore),
                class_<TimerCore>("TimerAPI")
                    .def("classof", &coreClassOf)
                    .def_readwrite("debug", &TimerCore::debug)
                    .def("create", &coreCreate)
                    .def("create_system", &coreCreateSystem)
                    .def("get", &coreGet)
                    .def("test", &coreTest)
                    .def("delete", &coreDelete)
                    .def("count", &coreCount),
                class_<TimerItem, std::shared_ptr<TimerItem>>("Timer")
                    .def("classof", &timerClassOf)
                    .def_readwrite("elapsed", &TimerItem::elapsed)
                    .def_readwrite("period", &TimerItem::period)
                    .def_readwrite("loop", &TimerItem::loop)
                    .def("setEvent", &timerSetEvent)
                    .def("clearEvents", &timerClearEvents)
                    .def("getEvent", &timerGetEvent)
                    .def("stop", &timerStop)
                    .def("set", &timerSet)
                    .def("id", &timerId)];
  static TimerCoreAPI scriptFacade{TimerCoreAPI::NoCore{}};
  globals(state)["timersAPI"] = &scriptFacade;
}

void pushTimerItem(lua_State* state, void* timer) {
  auto* item = static_cast<TimerItem*>(timer);
  luabind::object(state, item->shared_from_this()).push(state);
}
