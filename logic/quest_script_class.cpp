// Script class "Quest", bound to the one quest runtime.
#include "logic/quest_script_class.h"

#include <string>

#include "core/log.h"
#include "logic/quest_logic.h"
#include "script/lua_binding.h"

namespace {

const char* questClassOf(const QuestLogic&) { return "Quest"; }

// These five read the current command, so their values change with each command and each rule
// test. They return copies, which stay intact when the command is replaced.
std::string questObject(const QuestLogic& q) { return q.stack.current.object; }
std::string questModule(const QuestLogic& q) { return q.stack.current.call.module; }
std::string questArg1(const QuestLogic& q) { return q.stack.current.call.args[0]; }
std::string questArg2(const QuestLogic& q) { return q.stack.current.call.args[1]; }
std::string questArg3(const QuestLogic& q) { return q.stack.current.call.args[2]; }

std::string questName(const QuestLogic& q) { return q.context.name; }
// Assignment is refused because the name has to match the context built for it, and
// selectedTable() searches by it. A quest is selected through "begin", which does both.
void questSetName(QuestLogic&, const char*) {
  logScriptError("Can't set quest name directly: use setQuest function instead");
}

// The bit is a template argument, so each script property gets its own plain function to bind.
// Bits are tested by mask: flags of 10 answer true for kDebug (2) and kGlobal (8), false for
// kDebugTraceRun (4).
template <uint32_t Bit>
bool questFlag(const QuestLogic& q) {
  return (q.flags & Bit) != 0;
}
template <uint32_t Bit>
void questSetFlag(QuestLogic& q, bool on) {
  if (on) {
    q.flags |= Bit;
  } else {
    // Clears this bit alone: taking kGlobal (8) from 10 leaves kDebug (2).
    q.flags &= ~Bit;
  }
}

bool questWait(const QuestLogic& q) { return q.stack.waiting(); }
void questSetWait(QuestLogic& q, bool on) { q.stack.setWait(on); }
int32_t questRequest(const QuestLogic& q) { return q.stack.request; }
// Goes through the stack's setter, unlike the getter, which reads the field directly.
void questSetRequest(QuestLogic& q, int32_t value) { q.stack.setRequest(value); }
int32_t questTop(const QuestLogic& q) { return int32_t(q.stack.commands.size()); }
// Writing "top" moves the insert position, while reading it gives the number of queued commands.
// The two are separate values, so a script can't expect to read back what it wrote.
void questSetTop(QuestLogic& q, int32_t value) { q.stack.insertPosition = value; }

bool questTestEmpty(QuestLogic& q) { return q.stack.isEmpty(); }
bool questTestBackup(QuestLogic& q, const char* name) { return q.stack.hasBackup(name); }
// Calls the stack's step(), not the drain round that QuestLogic::run() makes from the main loop.
bool questRun(QuestLogic& q) { return q.stack.step(); }
bool questBegin(QuestLogic& q, const char* name) { return q.begin(name); }
bool questEvent(QuestLogic& q, const char* name) { return q.event(name); }
bool questAction(QuestLogic& q, const char* object, const char* action) {
  return q.action(object, action);
}
bool questTryAction(QuestLogic& q, const char* object, const char* action) {
  return q.tryAction(object, action);
}
// "init" reports the objects that lack the action; "recall" below passes over them silently.
bool questInit(QuestLogic& q, const char* action) { return q.initAll(action); }
bool questRecall(QuestLogic& q, const char* action) { return q.recallAll(action); }

// Stores the value only. The table and the record are made when missing, so a state can be set for
// a quest that isn't selected.
void questSetState(QuestLogic& q, const char* quest, const char* object, int32_t value) {
  q.state(quest, object).state = value;
}
void questSetTag(QuestLogic& q, const char* quest, const char* object, int32_t value) {
  q.state(quest, object).tag = value;
}
// Goes through setAction() rather than writing the field, because the record must also be applied
// to the scene.
void questSetAction(QuestLogic& q, const char* quest, const char* object, int32_t value) {
  q.setAction(quest, object, value);
}
// The mode steers later actions: after "locked" is set, callObjectAction() prefers "open=locked"
// to "open". Only the selected quest's table is consulted there. A null mode is stored as an empty
// one, and a long one is cut to the short-name limit.
void questSetMode(QuestLogic& q, const char* quest, const char* object, const char* mode) {
  std::string text = mode ? mode : "";
  if (text.size() > kQuestShortNameMax) text.resize(kQuestShortNameMax);
  q.state(quest, object).mode = text;
}
void questSetNumber(QuestLogic& q, const char* quest, const char* object, int32_t index,
                    float value) {
  q.setNumber(quest, object, index, value);
}
// The getters take a non-const runtime because asking for an unknown object adds its record, which
// then also goes into the saved game.
int32_t questGetState(QuestLogic& q, const char* quest, const char* object) {
  return q.state(quest, object).state;
}
int32_t questGetTag(QuestLogic& q, const char* quest, const char* object) {
  return q.state(quest, object).tag;
}
int32_t questGetAction(QuestLogic& q, const char* quest, const char* object) {
  return q.state(quest, object).action;
}
std::string questGetMode(QuestLogic& q, const char* quest, const char* object) {
  return q.state(quest, object).mode;
}
float questGetNumber(QuestLogic& q, const char* quest, const char* object, int32_t index) {
  return q.getNumber(quest, object, index);
}
// Asks without making a record, so a script should call it before any getter for the same object.
bool questDefined(QuestLogic& q, const char* quest, const char* object) {
  return q.isDefined(quest, object);
}
// Queues a single command given by a function name and three arguments, whereas the other "push"
// takes only a backup name.
bool questPushCommand(QuestLogic& q, const char* function, const char* arg1, const char* arg2,
                      const char* arg3) {
  return q.stack.pushCommand(function, arg1, arg2, arg3);
}
bool questPushBackup(QuestLogic& q, const char* name) { return q.stack.push(name); }
bool questPop(QuestLogic& q, const char* name) { return q.stack.pop(name); }
bool questAddTarget(QuestLogic& q, const char* name) { return q.stack.addTarget(name); }
void questClearTarget(QuestLogic& q) { q.stack.clearTargets(); }

}  // namespace

// Binds the functions above as methods and properties of the class. "push" and "test" are each
// registered twice, and luabind picks the overload by the arguments: test() asks whether the stack
// is empty, test(name) whether that backup exists.
void registerQuestScriptClass(lua_State* state) {
  using namespace luabind;
  module(state)[class_<QuestLogic>("Quest")
                    .def("classof", &questClassOf)
                    .property("object", &questObject)
                    .property("arg1", &questArg1)
                    .property("arg2", &questArg2)
                    .property("arg3", &questArg3)
                    .property("module", &questModule)
                    .property("name", &questName, &questSetName)
                    .property("debug", &questFlag<QuestLogic::kDebug>,
                              &questSetFlag<QuestLogic::kDebug>)
                    .property("global", &questFlag<QuestLogic::kGlobal>,
                              &questSetFlag<QuestLogic::kGlobal>)
                    .property("debug_trace_run", &questFlag<QuestLogic::kDebugTraceRun>,
                              &questSetFlag<QuestLogic::kDebugTraceRun>)
                    .property("wait", &questWait, &questSetWait)
                    .property("request", &questRequest, &questSetRequest)
                    .def("test", &questTestEmpty)
                    .def("run", &questRun)
                    .def("begin", &questBegin)
                    .def("event", &questEvent)
                    .def("action", &questAction)
                    .def("try_action", &questTryAction)
                    .def("init", &questInit)
                    .def("recall", &questRecall)
                    .def("setState", &questSetState)
                    .def("setTag", &questSetTag)
                    .def("setAction", &questSetAction)
                    .def("setMode", &questSetMode)
                    .def("setNumber", &questSetNumber)
                    .def("getState", &questGetState)
                    .def("getTag", &questGetTag)
                    .def("getAction", &questGetAction)
                    .def("getMode", &questGetMode)
                    .def("getNumber", &questGetNumber)
                    .def("defined", &questDefined)
                    .def("push", &questPushCommand)
                    .property("top", &questTop, &questSetTop)
                    .def("push", &questPushBackup)
                    .def("pop", &questPop)
                    .def("test", &questTestBackup)
                    .def("add_target", &questAddTarget)
                    .def("clear_target", &questClearTarget)];
  // The runtime has to exist before registration, or the global is not set here. Lua gets a plain
  // pointer and doesn't own the object, so the application must keep it alive as long as scripts
  // can reach it.
  if (g_questLogic) globals(state)["quest"] = g_questLogic;
}
