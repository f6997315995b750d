// Script events: the 26 event kinds of script-visible objects, the table of
// handler names such an object carries, and the firing of one event, which
// calls the global script function named in the event's slot.
#pragma once

#include <cstdint>
#include <string>

class DataStream;
struct lua_State;

enum S_EVENT {
  ON_MOUSE_OVER = 0,
  ON_MOUSE_OUT = 1,
  ON_MOUSE_DOWN = 2,
  ON_MOUSE_DBL_DOWN = 3,
  ON_MOUSE_UP = 4,
  ON_MOUSE1_DOWN = 5,
  ON_MOUSE1_DBL_DOWN = 6,
  ON_MOUSE1_UP = 7,
  ON_ACTION = 8,
  ON_ACTION_OVER = 9,
  ON_ACTION_OUT = 10,
  ON_ACTION_LAYER_OVER = 11,
  ON_ACTION_LAYER_OUT = 12,
  ON_PICKER_OVER = 13,
  ON_PICKER_OUT = 14,
  ON_PLAY = 15,
  ON_STOP = 16,
  ON_RELEASE = 17,
  ON_SCROLL_X_SHOW = 18,
  ON_SCROLL_X_HIDE = 19,
  ON_SCROLL_Y_SHOW = 20,
  ON_SCROLL_Y_HIDE = 21,
  ON_SCROLL_X_LIMIT_ENTER = 22,
  ON_SCROLL_X_LIMIT_LEAVE = 23,
  ON_SCROLL_Y_LIMIT_ENTER = 24,
  ON_SCROLL_Y_LIMIT_LEAVE = 25,
  S_EVENT_COUNT = 26
};

// The script name of an event ("onAction"); null outside 0..25.
const char* scriptEventName(int event);
// The event whose name equals `name` ignoring case, or -1.
int scriptEventCode(const char* name);

// Who owns a table, for messages: the type name (`TimerItem`, `ScriptWorld`)
// and the object's name.
struct EventOwner {
  const char* type;
  const char* name;
};

// Checks an event index that came from a script; a bad one is reported
// with the script call stack and refused.
bool checkScriptEventIndex(int event, const EventOwner& owner);

// One handler name per event kind; an empty name is an empty slot.
class ScriptEventTable {
 public:
  static constexpr int kSlots = S_EVENT_COUNT;
  // Handler names are handed out and fired with at most this many characters.
  static constexpr size_t kNameMax = 127;

  // Stores a copy of `handler` in the slot (an empty text empties it). A null
  // handler or an index outside 0..25 is refused with a logged message.
  bool set(int event, const char* handler, const EventOwner& owner);
  // The handler name, at most 127 characters; empty for an empty slot or an
  // index outside 0..25.
  std::string get(int event) const;
  bool isEmpty(int event) const;
  void clear();

  // 26 entries in event order, each a u16 byte count and the bytes.
  int32_t write(DataStream& stream) const;
  // `section` names the table in the line that refuses a name cut short
  // ("world events"); without one the caller says why.
  int32_t read(DataStream& stream, const char* section = nullptr);

  bool operator==(const ScriptEventTable& other) const;

 private:
  std::string m_slots[kSlots];
};

// Reads a name stored as a u16 byte count and the bytes, kept up to its first
// zero byte. A count above `maxLength` is refused with a logged error that
// names `what` ("timer name"); a name cut short by the data, with one that
// names the saved section and the field (none without a section: the
// caller says why).
int32_t readStoredName16(DataStream& stream, std::string& out, size_t maxLength, const char* what,
                         const char* section);

// Pushes the firing object onto the Lua stack as an instance of its script
// class (supplied by the object's binding unit).
using PushScriptObject = void (*)(lua_State* state, void* object);

// Raises an event: calls the slot's handler with the object and `argument`
// (nil when null). True when the slot is empty, the engine is disabled or the
// handler ran; false when the handler is undefined or failed.
bool fireScriptEvent(const ScriptEventTable& table, int event, const char* argument, void* object,
                     PushScriptObject push, const EventOwner& owner);
