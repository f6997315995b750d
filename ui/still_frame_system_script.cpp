// The interface's script classes, and the development global "sf_seam" that
// builds items by name: create(name, x, y, w, h), delete(name),
// attach(child, parent), count(), image(name, texture), event(name, event,
// function) (the event by number or by name), text(name, text, style),
// tween(name, field, easing, to, seconds[, from]), style(name, style),
// colour(name), particle(name, system), alpha_test(name, on) and
// clone(name, new name[, x, y]).
#include "script/lua_binding.h"
#include "script/script_events.h"
#include "ui/still_frame_class_script.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_item_script.h"
#include "ui/still_frame_script_data_item.h"
#include "ui/still_frame_system.h"
#include "ui/still_frame_texture_script.h"
#include "ui/unicode_input_box.h"

namespace {

StillFrameData* seamData() { return StillFrameData::current(); }

// The item named by the argument at `index`, or null.
StillFrameScriptDataItem* seamItem(lua_State* state, int index) {
  StillFrameData* data = seamData();
  const char* name = luaL_optstring(state, index, nullptr);
  return data && name ? data->findByName(name) : nullptr;
}

int seamCreate(lua_State* state) {
  StillFrameData* data = seamData();
  const char* name = luaL_optstring(state, 1, nullptr);
  StillFrameScriptDataItem* item = data && name ? data->create(name) : nullptr;
  if (item) {
    item->setItemRect(float(luaL_optnumber(state, 2, 0.0)), float(luaL_optnumber(state, 3, 0.0)),
                      float(luaL_optnumber(state, 4, 64.0)), float(luaL_optnumber(state, 5, 64.0)));
  }
  lua_pushboolean(state, item != nullptr);
  return 1;
}

int seamDelete(lua_State* state) {
  StillFrameData* data = seamData();
  const char* name = luaL_optstring(state, 1, nullptr);
  lua_pushboolean(state, data && name && data->deleteByName(name));
  return 1;
}

int seamAttach(lua_State* state) {
  StillFrameData* data = seamData();
  const char* child = luaL_optstring(state, 1, nullptr);
  const char* parent = luaL_optstring(state, 2, nullptr);
  StillFrameScriptDataItem* item = data && child ? data->findByName(child) : nullptr;
  lua_pushboolean(state, item && item->link.attachByName(parent));
  return 1;
}

int seamImage(lua_State* state) {
  const char* texture = luaL_optstring(state, 2, nullptr);
  StillFrameScriptDataItem* item = seamItem(state, 1);
  lua_pushboolean(state, item && texture && item->setItemImage(texture));
  return 1;
}

int seamEvent(lua_State* state) {
  const int event = lua_type(state, 2) == LUA_TNUMBER ? int(lua_tointeger(state, 2))
                                                      : scriptEventCode(luaL_optstring(state, 2, ""));
  const char* function = luaL_optstring(state, 3, "");
  StillFrameScriptDataItem* item = seamItem(state, 1);
  lua_pushboolean(state, item && event >= 0 && event < S_EVENT_COUNT &&
                             item->setEventHandler(event, function));
  return 1;
}

// text(name, text, style): the item shows the text laid out in the style;
// true and the glyph count.
int seamText(lua_State* state) {
  const char* text = luaL_optstring(state, 2, nullptr);
  const char* style = luaL_optstring(state, 3, "");
  StillFrameScriptDataItem* item = seamItem(state, 1);
  const bool ok = item && text && item->text.setText(text, -1.0f, style);
  lua_pushboolean(state, ok);
  lua_pushinteger(state, item ? lua_Integer(item->text.symbols.size()) : 0);
  return 2;
}

// tween(name, field, easing, to, seconds[, from]): a tween of the field.
int seamTween(lua_State* state) {
  const char* field = luaL_optstring(state, 2, "");
  const char* easing = luaL_optstring(state, 3, "");
  const TweenRange to(float(luaL_optnumber(state, 4, 0.0)));
  const TweenRange seconds(float(luaL_optnumber(state, 5, 0.0)));
  const bool hasFrom = lua_type(state, 6) == LUA_TNUMBER;
  const TweenRange from(float(luaL_optnumber(state, 6, 0.0)));
  StillFrameScriptDataItem* item = seamItem(state, 1);
  lua_pushboolean(state, item && item->effect.setTween(0.0f, 0.0f, field, easing, to, seconds,
                                                       hasFrom ? &from : nullptr));
  return 1;
}

// style(name, style): the style applied, its changed fields eased by the
// style's own tweens.
int seamStyle(lua_State* state) {
  const char* style = luaL_optstring(state, 2, nullptr);
  StillFrameScriptDataItem* item = seamItem(state, 1);
  lua_pushboolean(state, item && item->setStyleAnimated(-1.0f, style));
  return 1;
}

// colour(name): the item's colour channels and alpha.
int seamColour(lua_State* state) {
  StillFrameScriptDataItem* item = seamItem(state, 1);
  for (int i = 0; i < 4; ++i) lua_pushnumber(state, item ? item->colour[i] : 0.0);
  return 4;
}

// particle(name, system): the item carries that particle system (an empty
// name removes it).
int seamParticle(lua_State* state) {
  const char* system = luaL_optstring(state, 2, nullptr);
  StillFrameScriptDataItem* item = seamItem(state, 1);
  lua_pushboolean(state, item && system && item->particles.setParticle(system));
  return 1;
}

// alpha_test(name, on): the item is hit by its image's alpha, or as a
// rectangle.
int seamAlphaTest(lua_State* state) {
  StillFrameScriptDataItem* item = seamItem(state, 1);
  if (item) {
    if (lua_toboolean(state, 2)) {
      item->flags |= StillFrameScriptDataItem::kAlphaTest;
    } else {
      item->flags &= ~StillFrameScriptDataItem::kAlphaTest;
    }
  }
  lua_pushboolean(state, item != nullptr);
  return 1;
}

// clone(name, new name[, x, y]): a copy of the item under the new name,
// without its event handlers, moved to (x, y) when they are given.
int seamClone(lua_State* state) {
  StillFrameData* data = seamData();
  const char* copyName = luaL_optstring(state, 2, nullptr);
  StillFrameScriptDataItem* item = seamItem(state, 1);
  StillFrameScriptDataItem* copy = data && item && copyName ? data->clone(item, copyName) : nullptr;
  if (copy && lua_type(state, 3) == LUA_TNUMBER) copy->transform.x = float(lua_tonumber(state, 3));
  if (copy && lua_type(state, 4) == LUA_TNUMBER) copy->transform.y = float(lua_tonumber(state, 4));
  lua_pushboolean(state, copy != nullptr);
  return 1;
}

int seamCount(lua_State* state) {
  StillFrameData* data = seamData();
  lua_pushinteger(state, data ? lua_Integer(data->itemCount()) : 0);
  return 1;
}

void registerSeam(lua_State* state) {
  static const luaL_Reg functions[] = {{"create", seamCreate},
                                       {"delete", seamDelete},
                                       {"attach", seamAttach},
                                       {"count", seamCount},
                                       {"image", seamImage},
                                       {"event", seamEvent},
                                       {"text", seamText},
                                       {"tween", seamTween},
                                       {"style", seamStyle},
                                       {"colour", seamColour},
                                       {"particle", seamParticle},
                                       {"alpha_test", seamAlphaTest},
                                       {"clone", seamClone},
                                       {nullptr, nullptr}};
  lua_newtable(state);
  luaL_register(state, nullptr, functions);
  lua_setglobal(state, "sf_seam");
}

}  // namespace

bool StillFrameSystem::registerScriptClasses(lua_State* state) {
  if (!state) return true;
  // The items' own class comes with "StillFrame"; the development global
  // after the three.
  registerStillFrameClass(state, *m_data);
  registerUnicodeEditClass(state, dynamic_cast<UnicodeInputBox*>(m_inputBox.get()));
  registerTextureClass(state);
  registerSeam(state);
  return true;
}

StillFrameItemView* StillFrameSystem::itemFromScript(lua_State* state, int index) {
  return scriptItemAt(state, index);
}
