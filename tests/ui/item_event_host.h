// Item event handlers in the engine's real script state: for every event a
// global function "on_<event name>" that notes "<item> <event>" (and
// "(<argument>)" when it got a text), plus "on_broken", which raises a
// script error, and "on_classof", which notes the class its item says it
// has. A test may act inside a handler through `onNote`, which runs after
// the note is taken.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "script/script_engine.h"
#include "script/script_events.h"
#include "tests/script/script_host.h"
#include "tests/support/test_support.h"
#include "ui/still_frame_item_script.h"
#include "ui/still_frame_script_data_item.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

// The channel (kind, level) of the first logged message with that text;
// (-1, -1) when there is none.
inline std::pair<int, int> itemEventChannel(const LogCapture& log, const std::string& text) {
  for (const LogMessage& m : log.messages()) {
    if (m.text == text) return {m.kind, m.level};
  }
  return {-1, -1};
}
inline const std::pair<int, int> kItemEventSystemLine{LOG_KIND_SYSTEM, LOG_INFO};
inline const std::pair<int, int> kItemEventInfoLine{LOG_KIND_GENERAL, LOG_INFO};
inline const std::pair<int, int> kItemEventScriptError{LOG_KIND_SCRIPT, LOG_ERROR};
inline const std::pair<int, int> kItemEventNotLogged{-1, -1};

class ItemEventHost {
 public:
  ItemEventHost() : m_previous(g_scriptEngine) {
    g_scriptEngine = &engine;
    std::string source;
    for (int event = 0; event < S_EVENT_COUNT; ++event) {
      const std::string name = scriptEventName(event);
      source += "function on_" + name + "(item, arg) note(item, '" + name + "', arg) end\n";
    }
    source += "function on_broken(item) error('broken handler') end\n";
    source += "function on_classof(item, arg) note(item, item:classof(), arg) end\n";
    m_scripts.add("item_events", source);
    engine.setResourceReader(&m_scripts);
    opened = engine.open();
    if (opened) {
      registerImageClass(engine.state());
      lua_register(engine.state(), "note", &ItemEventHost::note);
    }
    s_current = this;
  }
  ~ItemEventHost() {
    s_current = nullptr;
    engine.close();
    engine.setResourceReader(nullptr);
    g_scriptEngine = m_previous;
  }
  ItemEventHost(const ItemEventHost&) = delete;
  ItemEventHost& operator=(const ItemEventHost&) = delete;

  // Names the handler "on_<event name>" in the item's slot for each event.
  static void handle(StillFrameScriptDataItem& item, std::initializer_list<int> events) {
    for (int event : events) {
      item.setEventHandler(event, (std::string("on_") + scriptEventName(event)).c_str());
    }
  }

  // The notes taken since the last call, which empties them.
  std::vector<std::string> take() {
    std::vector<std::string> out;
    out.swap(notes);
    return out;
  }

  ScriptEngine engine;
  bool opened = false;
  std::vector<std::string> notes;
  std::function<void(StillFrameScriptDataItem& item, const std::string& event)> onNote;

 private:
  // note(item, event, argument)
  static int note(lua_State* state) {
    ItemEventHost* host = s_current;
    StillFrameScriptDataItem* item = scriptItemAt(state, 1);
    const char* event = lua_tostring(state, 2);
    std::string text = (item ? item->name : std::string("?")) + " " + (event ? event : "?");
    if (lua_type(state, 3) == LUA_TSTRING) {
      text += std::string("(") + lua_tostring(state, 3) + ")";
    } else if (!lua_isnil(state, 3)) {
      text += "<not text>";
    }
    if (!host) return 0;
    host->notes.push_back(text);
    if (host->onNote && item) host->onNote(*item, event ? event : "");
    return 0;
  }

  static inline ItemEventHost* s_current = nullptr;
  MemoryScripts m_scripts;
  ScriptEngine* m_previous;
};
