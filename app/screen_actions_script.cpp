// "ScreenActions": the scripts' view of the current scene's screen actions.
// Screens and layers are kept sorted by name, so every edit that names one
// puts it back at its sorted place; the selected layer is found by name at
// each call.
#include "app/screen_actions_script.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/application.h"
#include "core/log.h"
#include "logic/quest_logic.h"
#include "logic/quest_states.h"
#include "objects/sprite.h"
#include "script/lua_binding.h"
#include "world/scene.h"
#include "world/scene_screen_actions.h"
#include "world/screen_action_data.h"

namespace {

// The limit for every name these functions store. Screens share the layers' limit: saScreenAdd and
// saScreenRename cut to it just as the layer functions do.
constexpr size_t kScriptActionsNameMax = ScreenActionLayer::kMaxName;

// Copies at most kScriptActionsNameMax characters; strnlen stops there, so a longer text is read
// no further, and null gives an empty string. Layers are cut the same way when added, renamed and
// selected, so an overlong name that added a layer still finds it when the script selects it by
// the same text.
std::string saCut(const char* text) {
  return std::string(text ? text : "", text ? strnlen(text, kScriptActionsNameMax) : 0);
}

// Asks for the current scene on each call, so no pointer into an earlier scene is kept here.
SceneScreenActions* saSet() {
  Scene* scene = currentScene();
  return scene ? scene->screenActions() : nullptr;
}

// Null when the scene, its set or the data is missing. A non-null result therefore means that
// saSet is non-null too, which saScreenRename and saScreenDel rely on when they use the set
// untested.
ScreenActionData* saData() {
  SceneScreenActions* set = saSet();
  return set ? set->data() : nullptr;
}

// The selected screen, or null with `message` (the no-screen message of
// the operation) logged.
ScreenActionScreen* saScreen(
    const char* message = "Can't access to current screen: Select screen first") {
  // A missing scene and a missing selection end in the same message, since either leaves no screen
  // to work on.
  SceneScreenActions* set = saSet();
  ScreenActionScreen* screen = set ? set->currentScreen() : nullptr;
  if (!screen) logError("%s", message);
  return screen;
}

// A negative index from findLayer means not found. The result points into screen.layers, so it
// holds only until a layer is inserted or erased.
ScreenActionLayer* saLayerNamed(ScreenActionScreen& screen, const char* name) {
  const int32_t index = screen.findLayer(name ? name : "");
  if (index < 0) {
    logError("Can't find action [%s]", name ? name : "");
    return nullptr;
  }
  return &screen.layers[size_t(index)];
}

// The selected layer: "Select action first" when no name is selected.
ScreenActionLayer* saSelected(const ScreenActionScript& script, bool report = true) {
  // The checks go from the selected name to the screen to the layer, so the message names the
  // first thing that is missing. With `report` false they stay silent, for callers that only read
  // the visibility or log a message of their own.
  if (script.layer.empty()) {
    if (report) logError("Select action first");
    return nullptr;
  }
  SceneScreenActions* set = saSet();
  ScreenActionScreen* screen = set ? set->currentScreen() : nullptr;
  if (!screen) {
    if (report) logError("Can't access to current screen: Select screen first");
    return nullptr;
  }
  // The selection is only a name, looked up in whichever screen is current now. After a change of
  // screen it finds the layer of the same name there, or none.
  const int32_t index = screen->findLayer(script.layer.c_str());
  if (index < 0) {
    if (report) logError("Can't find action [%s]", script.layer.c_str());
    return nullptr;
  }
  return &screen->layers[size_t(index)];
}

// Reaches a layer of the current screen by name and leaves the selection in script.layer alone. A
// missing screen and a missing layer are both logged and give null.
ScreenActionLayer* saByName(const char* name) {
  ScreenActionScreen* screen = saScreen();
  return screen ? saLayerNamed(*screen, name) : nullptr;
}

// Screens and layers are numbered from 1 for the scripts, as "test" counts.
bool saIndexValid(int32_t index, size_t count) { return index >= 1 && size_t(index) <= count; }

// Takes the entry out and puts it back at its sorted place under `name`.
template <class T, class Insert>
void saRename(std::vector<T>& items, size_t at, const std::string& name, Insert insert) {
  // Moved out before the erase, which shifts the later entries down over this slot. The entry is
  // then gone from the vector and the result of the insert is not looked at, so callers must first
  // make sure that the new name is free: a refused insert would lose the entry. `name` must not
  // refer to a string inside `items`, because the erase would change it.
  T moved = std::move(items[at]);
  items.erase(items.begin() + std::ptrdiff_t(at));
  moved.name = name;
  insert(std::move(moved));
}

const char* saClassOf(const ScreenActionScript&) { return "ScreenActions"; }

bool saShow(ScreenActionScript&, bool flag) {
  Scene* scene = currentScene();
  if (!scene) return logError("Can't show actions screen: load scene first");
  scene->screenActions()->setFlag4(flag);
  return true;
}

// Empty both without a scene and without a selected screen.
std::string saGetScreen(const ScreenActionScript&) {
  SceneScreenActions* set = saSet();
  return set ? set->selectedScreen() : std::string();
}

void saSetScreen(ScreenActionScript&, const char* name) {
  SceneScreenActions* set = saSet();
  if (!set) {
    logError("Can't select actions screen: load scene first");
    return;
  }
  set->selectScreen(name);
}

std::string saGetLayer(const ScreenActionScript& script) { return script.layer; }

// Stores the name without checking that such a layer exists; a wrong one shows only when a later
// call looks it up. Null or empty text clears the selection.
void saSetLayer(ScreenActionScript& script, const char* name) {
  const std::string next = saCut(name);
  logInfo("Select screen %s action from %s to %s", saGetScreen(script).c_str(),
          script.layer.c_str(), next.c_str());
  script.layer = next;
}

// False means a hidden layer, but also no selected layer or no screen; the silent lookup logs
// nothing to tell them apart.
bool saGetVisible(const ScreenActionScript& script) {
  const ScreenActionLayer* layer = saSelected(script, false);
  return layer && !layer->hidden();
}

// Visibility is kept inverted, as the kHidden bit: showing clears it, hiding sets it, and the
// other flag bits keep their values.
void saSetHidden(ScreenActionLayer& layer, bool visible) {
  if (visible) {
    layer.flags &= ~ScreenActionLayer::kHidden;
  } else {
    layer.flags |= ScreenActionLayer::kHidden;
  }
}

void saSetVisible(ScreenActionScript& script, bool visible) {
  // Looked up silently so that the message below is the only one logged.
  ScreenActionLayer* layer = saSelected(script, false);
  if (!layer) {
    logError("To change action visibility select action first");
    return;
  }
  saSetHidden(*layer, visible);
  logInfo("%s screen action grid [%s]", visible ? "Show" : "Hide", layer->name.c_str());
}

// -1 tells missing data from a scene that has no screens, which gives 0.
int saScreenCount(ScreenActionScript&) {
  const ScreenActionData* data = saData();
  return data ? int(data->screens.size()) : -1;
}

// Index 1 names screens[0]: with three screens, 1 to 3 are accepted while 0 and 4 answer
// "INVALID_INDEX". The index is a place in the sorted list, so adding, renaming or deleting a
// screen can change which one it names.
std::string saScreenName(ScreenActionScript&, int index) {
  const ScreenActionData* data = saData();
  if (!data) {
    logError("s_getScreenName:Can't operate with screens: load scene first");
    return "INVALID";
  }
  if (!saIndexValid(index, data->screens.size())) {
    logError("Fail get screen name: Invalid screen index %i", index);
    return "INVALID_INDEX";
  }
  return data->screens[size_t(index - 1)].name;
}

bool saScreenTest(ScreenActionScript&, const char* name) {
  const ScreenActionData* data = saData();
  return data && data->findScreen(name ? name : "") >= 0;
}

bool saScreenRename(ScreenActionScript&, const char* name) {
  ScreenActionData* data = saData();
  if (!data) return logError("s_changeScreenName:Can't operate with screens: load scene first");
  SceneScreenActions* set = saSet();
  // An empty selection never reaches findScreen, so it counts as nothing selected even if a screen
  // with an empty name exists.
  const int32_t at =
      set->selectedScreen().empty() ? -1 : data->findScreen(set->selectedScreen().c_str());
  if (at < 0) return logError("s_changeScreenName: Can't rename screen: Select screen first");
  const std::string next = saCut(name);
  // A screen given its own name must leave here, since the search below would find the screen
  // itself and report the name as used. The comparison comes after the cut, so an overlong text
  // that shortens to the present name also counts as unchanged.
  if (next == set->selectedScreen()) return true;
  if (data->findScreen(next.c_str()) >= 0)
    return logError("can't rename screen: name already used");
  saRename(data->screens, size_t(at), next,
           [data](ScreenActionScreen screen) { data->insertScreen(std::move(screen)); });
  // The set holds its selection by name. Without this it would keep the old name, which no longer
  // belongs to a screen.
  set->setSelectedScreen(next.c_str());
  return true;
}

bool saScreenAdd(ScreenActionScript&, const char* name) {
  ScreenActionData* data = saData();
  if (!data) return logError("s_addScreen: Can't operate with screens: load scene first");
  ScreenActionScreen screen;
  screen.name = saCut(name);
  // insertScreen refuses a name that is already taken, so no search is needed first.
  if (!data->insertScreen(std::move(screen))) {
    return logError("s_addScreen: can't add new screen: name already used");
  }
  return true;
}

bool saScreenDel(ScreenActionScript&) {
  ScreenActionData* data = saData();
  if (!data) return logError("s_delScreen: Can't operate with screens: load scene first");
  SceneScreenActions* set = saSet();
  if (set->selectedScreen().empty()) {
    return logError("s_delScreen: Can't delete screen: Select screen first");
  }
  const int32_t at = data->findScreen(set->selectedScreen().c_str());
  if (at < 0) return logError("PANIC: STRUCTURE BROKEN");
  data->screens.erase(data->screens.begin() + at);
  // Done after the erase so that the set does not go on naming the deleted screen.
  set->selectScreen(nullptr);
  return true;
}

// Unlike saScreenCount, this logs when there is nothing to count, because saScreen reports the
// missing screen.
int saLayerCount(ScreenActionScript&) {
  const ScreenActionScreen* screen = saScreen();
  return screen ? int(screen->layers.size()) : -1;
}

// Layer indices by order value, largest first; equal orders keep the
// stored (name) order.
std::vector<size_t> saSortedLayers(const ScreenActionScreen& screen) {
  // Sorts positions rather than layers, so the screen's own vector keeps the name order. Orders 2,
  // 7, 7, 4 give the positions 1, 2, 3, 0: the sort is stable, so the two sevens stay as stored
  // and a sorted index names the same layer from call to call.
  std::vector<size_t> order(screen.layers.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&screen](size_t a, size_t b) {
    return screen.layers[a].order > screen.layers[b].order;
  });
  return order;
}

std::string saLayerNameAt(int index, bool sorted) {
  const ScreenActionScreen* screen = saScreen();
  if (!screen) return "INVALID";
  const size_t count = screen->layers.size();
  if (!saIndexValid(index, count)) {
    logError("Invalid action index %i (1..%i)", index, int(count));
    return "INVALID_INDEX";
  }
  // The script's index is lowered by one before use. With orders 1, 5, 3 as stored, sorted index 1
  // gives position 1 and sorted index 3 gives position 0. The sort runs anew on each call, so a
  // changed order value shows at once.
  const size_t at = sorted ? saSortedLayers(*screen)[size_t(index - 1)] : size_t(index - 1);
  return screen->layers[at].name;
}

std::string saLayerName(ScreenActionScript&, int index) { return saLayerNameAt(index, false); }
std::string saLayerSortedName(ScreenActionScript&, int index) { return saLayerNameAt(index, true); }

bool saLayerTest(ScreenActionScript&, const char* name) {
  const ScreenActionScreen* screen = saScreen();
  return screen && screen->findLayer(name ? name : "") >= 0;
}

bool saLayerRename(ScreenActionScript& script, const char* name) {
  ScreenActionLayer* layer = saSelected(script, false);
  if (!layer) return logError("s_changeActionName: Can't get current action data");
  // Needs no null test: saSelected has just found a layer through this same set and screen.
  ScreenActionScreen* screen = saSet()->currentScreen();
  const std::string next = saCut(name);
  // As with screens, a layer given its own name must leave before the search, which would find the
  // layer itself.
  if (next == layer->name) return true;
  if (screen->findLayer(next.c_str()) >= 0) {
    return logError("Can't rename action [%s] to [%s]: Name already used", layer->name.c_str(),
                    next.c_str());
  }
  // Turns the pointer into an index while it is still good; saRename erases and inserts, after
  // which `layer` must not be used.
  const size_t at = size_t(layer - screen->layers.data());
  saRename(screen->layers, at, next,
           [screen](ScreenActionLayer moved) { screen->insertLayer(std::move(moved)); });
  // The selection follows the layer to its new name; otherwise the next saSelected would look for
  // the old one and fail.
  script.layer = next;
  return true;
}

// The colours of new layers, by the layer count before adding, mod 16.
constexpr uint32_t kScreenActionPalette[16] = {
    0xEB1A29, 0xCD3196, 0x8522AA, 0x3300FF, 0x00EAFF, 0x00FF84, 0xCCFF00, 0xFFFC00,
    0xFFC000, 0xFF9000, 0xC5C4FA, 0xFAC4EE, 0xF6B2BA, 0xF0F6B2, 0xB2F6B4, 0xC6B2F6,
};

bool saLayerAdd(ScreenActionScript&, const char* name) {
  ScreenActionScreen* screen =
      saScreen("s_addAction: Can't access to current screen: Select screen first");
  if (!screen) return false;
  ScreenActionLayer layer;
  layer.name = saCut(name);
  // Taken before the insert, so the first layer of an empty screen gets entry 0. That is 0xEB1A29,
  // split into 235, 26 and 41 and stored as about 0.92, 0.10 and 0.16. A screen with 16 layers
  // starts over at entry 0, and deleting layers lowers the count, so colours can repeat.
  const uint32_t rgb = kScreenActionPalette[screen->layers.size() % 16];
  layer.color[0] = float((rgb >> 16) & 0xFF) / 255.0f;
  layer.color[1] = float((rgb >> 8) & 0xFF) / 255.0f;
  layer.color[2] = float(rgb & 0xFF) / 255.0f;
  // Copied because the layer is moved into insertLayer, after which its name can't be counted on
  // for the message.
  const std::string added = layer.name;
  if (!screen->insertLayer(std::move(layer))) {
    return logError("s_addAction: Can't add action [%s]: Name already used", added.c_str());
  }
  return true;
}

bool saLayerDel(ScreenActionScript& script) {
  if (script.layer.empty()) return logError("s_delAction: select action before delete");
  ScreenActionScreen* screen = saScreen("s_delAction: Can't delete action: Select screen first");
  if (!screen) return false;
  const int32_t at = screen->findLayer(script.layer.c_str());
  if (at < 0) return logError("s_delAction: current action NOT FOUND");
  screen->layers.erase(screen->layers.begin() + at);
  // The name would otherwise outlive its layer. Left empty, later calls report that nothing is
  // selected until the script selects again.
  script.layer.clear();
  return true;
}

int saLayerGetOrder(ScreenActionScript& script) {
  const ScreenActionLayer* layer = saSelected(script);
  return layer ? layer->order : -1;
}

bool saLayerSetOrder(ScreenActionScript& script, int order) {
  ScreenActionLayer* layer = saSelected(script);
  if (!layer) return false;
  if (order < 0) return logError("Can't set negative action order value");
  // Two layers may not share an order through this call, but the layer itself is skipped, so
  // setting the value it already has succeeds. With layers at 3 and 5, moving the first to 5 is
  // refused and names the second. The set and screen need no test, as saSelected has just used
  // them.
  for (const ScreenActionLayer& other : saSet()->currentScreen()->layers) {
    if (&other != layer && other.order == order) {
      return logError("Can't set action [%s] order to [%i], already used by action [%s]",
                      layer->name.c_str(), order, other.name.c_str());
    }
  }
  layer->order = order;
  return true;
}

int saGetLayerOrder(ScreenActionScript&, const char* name) {
  const ScreenActionLayer* layer = saByName(name);
  return layer ? layer->order : -1;
}

bool saSetLayerOrder(ScreenActionScript&, const char* name, int order) {
  ScreenActionLayer* layer = saByName(name);
  if (!layer) return false;
  layer->order = order;
  return true;
}

int saLayerGetX(ScreenActionScript& script) {
  const ScreenActionLayer* layer = saSelected(script);
  return layer ? layer->helpX : -1;
}

int saLayerGetY(ScreenActionScript& script) {
  const ScreenActionLayer* layer = saSelected(script);
  return layer ? layer->helpY : -1;
}

bool saLayerSetXY(ScreenActionScript& script, int x, int y) {
  ScreenActionLayer* layer = saSelected(script);
  if (!layer) return false;
  // Both ends are allowed: 1024 passes and 1025 is refused. Nothing is written unless both
  // coordinates fit.
  if (x < 0 || x > 1024 || y < 0 || y > 1024) {
    return logError("s_setActionHelpXY: Invalid x,y values: Out of bounds");
  }
  layer->helpX = x;
  layer->helpY = y;
  return true;
}

bool saLayerSet(ScreenActionScript& script, int x, int y, bool value) {
  ScreenActionLayer* layer = saSelected(script);
  if (!layer) return false;
  // Cells count from 0, so kColumns and kRows are themselves out of range, unlike the upper bound
  // in saLayerSetXY. The check keeps setCell within the grid.
  if (x < 0 || x >= ScreenActionLayer::kColumns || y < 0 || y >= ScreenActionLayer::kRows) {
    return logError("s_setActionValue: Invalid x,y values: Out of bounds");
  }
  layer->setCell(x, y, value);
  return true;
}

// The channels are stored as given, without a range check; saLayerAdd fills the same fields with
// values from 0 to 1.
bool saLayerSetColor(ScreenActionScript& script, float r, float g, float b) {
  ScreenActionLayer* layer = saSelected(script);
  if (!layer) return false;
  layer->color[0] = r;
  layer->color[1] = g;
  layer->color[2] = b;
  return true;
}

// `channel` is 0, 1 or 2 for red, green and blue and is not checked. A missing layer gives -1,
// which no palette colour contains, so it can't be taken for black.
float saColorOf(ScreenActionScript& script, int channel) {
  const ScreenActionLayer* layer = saSelected(script);
  return layer ? layer->color[channel] : -1.0f;
}
float saLayerGetColorR(ScreenActionScript& s) { return saColorOf(s, 0); }
float saLayerGetColorG(ScreenActionScript& s) { return saColorOf(s, 1); }
float saLayerGetColorB(ScreenActionScript& s) { return saColorOf(s, 2); }

// Answers 0 for a missing layer, where saColorOf answers -1. That is also a valid channel value,
// so only the log tells the two apart.
float saNamedColor(const char* name, int channel) {
  const ScreenActionLayer* layer = saByName(name);
  return layer ? layer->color[channel] : 0.0f;
}
float saGetLayerColorR(ScreenActionScript&, const char* name) { return saNamedColor(name, 0); }
float saGetLayerColorG(ScreenActionScript&, const char* name) { return saNamedColor(name, 1); }
float saGetLayerColorB(ScreenActionScript&, const char* name) { return saNamedColor(name, 2); }

// Gives 0 for a missing layer, not the -1 of saLayerGetX, so the result alone doesn't show that
// the name was wrong.
int saGetLayerX(ScreenActionScript&, const char* name) {
  const ScreenActionLayer* layer = saByName(name);
  return layer ? layer->helpX : 0;
}

int saGetLayerY(ScreenActionScript&, const char* name) {
  const ScreenActionLayer* layer = saByName(name);
  return layer ? layer->helpY : 0;
}

bool saGetLayerVisible(ScreenActionScript&, const char* name) {
  const ScreenActionLayer* layer = saByName(name);
  return layer && !layer->hidden();
}

bool saSetLayerVisible(ScreenActionScript&, const char* name, bool visible) {
  ScreenActionLayer* layer = saByName(name);
  if (!layer) return false;
  saSetHidden(*layer, visible);
  return true;
}

// The world translation of the scene sprite named like screen `index`.
float saScreenAxis(int index, int axis) {
  const ScreenActionData* data = saData();
  if (!data || !saIndexValid(index, data->screens.size())) return 0.0f;
  const char* name = data->screens[size_t(index - 1)].name.c_str();
  Scene* scene = currentScene();
  // The empty name is ruled out first, so an unnamed screen goes to the error below without a
  // search of the scene.
  Sprite* sprite = scene && *name ? scene->findSprite(name) : nullptr;
  if (!sprite) {
    logError("Can't find game sprite with name [%s]", name);
    return 0.0f;
  }
  // Axis 0 is x and any other value is y. A result of 0 can also mean a bad index, which is not
  // logged, or a missing sprite, which is.
  const Vector3& at = sprite->worldTransform().t;
  return axis == 0 ? at.x : at.y;
}
float saGetScreenX(ScreenActionScript&, int index) { return saScreenAxis(index, 0); }
float saGetScreenY(ScreenActionScript&, int index) { return saScreenAxis(index, 1); }

bool saBeginDraw(ScreenActionScript&, bool flag) {
  Scene* scene = currentScene();
  if (!scene) return logError("Can't begin action draw: load scene first");
  scene->screenActions()->setVisible(flag);
  return true;
}

bool saEndDraw(ScreenActionScript&) {
  Scene* scene = currentScene();
  if (!scene) return logError("Can't finish action draw: load scene first");
  scene->screenActions()->clearVisible();
  return true;
}

bool saSetCursor(ScreenActionScript&, int value) {
  Scene* scene = currentScene();
  if (!scene) return logError("Can't set screen cursor: load scene first");
  scene->screenActions()->cursor = value;
  return true;
}

bool saExport(ScreenActionScript&) {
  logInfo("Export scene actions");
  return false;
}

// Shifts the World's index by one to match the numbering of layer_name: 2 becomes 3, and -1
// becomes 0, the same answer as without an application.
int saTest(ScreenActionScript&) { return g_app ? g_app->world.actionAtCursor() + 1 : 0; }

// Gives -1 while there is no quest logic, so the service can be called before the quest runtime
// exists.
int32_t saQuestAction(const char* object) {
  return g_questLogic ? g_questLogic->selectedRecord(object).action : -1;
}

void saScreenSwitched() {
  if (g_app) g_app->cameras.switchScreen();
}

}  // namespace

// `actions` is bound by address and not copied, so it must outlive every use of the global in this
// state. The selected layer is kept in that object and not in Lua.
void registerScreenActionsScriptClass(lua_State* state, ScreenActionScript& actions) {
  using namespace luabind;
  // The class has to be registered before the global is set below, because luabind needs it to
  // turn the pointer into a Lua object.
  module(state)[class_<ScreenActionScript>("ScreenActions")
                    .def("classof", &saClassOf)
                    .def("visible", &saShow)
                    .property("screen", &saGetScreen, &saSetScreen)
                    .property("layer", &saGetLayer, &saSetLayer)
                    .property("visible", &saGetVisible, &saSetVisible)
                    .def("screen_count", &saScreenCount)
                    .def("screen_name", &saScreenName)
                    .def("screen_test", &saScreenTest)
                    .def("screen_rename", &saScreenRename)
                    .def("screen_add", &saScreenAdd)
                    .def("screen_del", &saScreenDel)
                    .def("layer_count", &saLayerCount)
                    .def("layer_name", &saLayerName)
                    .def("layer_sorted_name", &saLayerSortedName)
                    .def("layer_test", &saLayerTest)
                    .def("layer_rename", &saLayerRename)
                    .def("layer_add", &saLayerAdd)
                    .def("layer_del", &saLayerDel)
                    .def("layer_getOrder", &saLayerGetOrder)
                    .def("layer_setOrder", &saLayerSetOrder)
                    .def("get_layer_order", &saGetLayerOrder)
                    .def("set_layer_order", &saSetLayerOrder)
                    .def("layer_getX", &saLayerGetX)
                    .def("layer_getY", &saLayerGetY)
                    .def("layer_setXY", &saLayerSetXY)
                    .def("layer_set", &saLayerSet)
                    .def("layer_setColor", &saLayerSetColor)
                    .def("layer_getColorR", &saLayerGetColorR)
                    .def("layer_getColorG", &saLayerGetColorG)
                    .def("layer_getColorB", &saLayerGetColorB)
                    .def("get_layer_colorR", &saGetLayerColorR)
                    .def("get_layer_colorG", &saGetLayerColorG)
                    .def("get_layer_colorB", &saGetLayerColorB)
                    .def("get_layer_x", &saGetLayerX)
                    .def("get_layer_y", &saGetLayerY)
                    .def("get_layer_visible", &saGetLayerVisible)
                    .def("set_layer_visible", &saSetLayerVisible)
                    .def("get_screen_x", &saGetScreenX)
                    .def("get_screen_y", &saGetScreenY)
                    .def("beginDraw", &saBeginDraw)
                    .def("endDraw", &saEndDraw)
                    .def("setCursor", &saSetCursor)
                    .def("export", &saExport)
                    .def("test", &saTest)];
  globals(state)["actions"] = &actions;
}

// The callbacks read g_questLogic and g_app when they are called, so neither has to exist yet at
// this point.
void connectScreenActionServices() {
  installSceneActionReader();
  screenActionServices().objectAction = &saQuestAction;
  screenActionServices().screenSwitched = &saScreenSwitched;
}

// Undoes the connect in reverse: the callbacks go first, then the reader. The whole service struct
// is replaced by a fresh one, so anything else set in it is dropped as well.
void disconnectScreenActionServices() {
  screenActionServices() = ScreenActionServices();
  removeSceneActionReader();
}
