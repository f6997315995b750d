// The scene's screen actions: registration with the resource, the selected
// screen, the hit test and the activity test of its layers.
#include "world/scene_screen_actions.h"

#include <cstring>
#include <utility>

#include "core/log.h"
#include "objects/sprite.h"
#include "platform/text.h"
#include "render/world_data_managers.h"
#include "objects/model_services.h"
#include "world/screen_action_data.h"

namespace {

constexpr size_t kActionsNameMax = ScreenActionLayer::kMaxName;

// Null becomes an empty string. strnlen stops at the limit, so no more than kActionsNameMax
// characters of the text are looked at.
std::string actionsCut(const char* text) {
  return std::string(text ? text : "", text ? strnlen(text, kActionsNameMax) : 0);
}

std::string actionsLower(std::string text) {
  for (char& c : text) c = platform::toLowerAnsi(c);
  return text;
}

}  // namespace

// One set of services for the whole program, made on the first call. Its callbacks may be unset,
// so callers test each one before using it.
ScreenActionServices& screenActionServices() {
  static ScreenActionServices services;
  return services;
}

// The activity test lives beside the hit test: it asks the scene for the
// screen sprite and the quest runtime (through the services) for the state.
bool ScreenActionLayer::isActive(ModelScene* scene, const char* screenName) const {
  // The object name: after the first ':' (not the first character, within
  // the first 128), then up to the first '=' (not the first character).
  const char* text = name.c_str();
  // For "spr:door=open" the colon is at 3, so the object part is "door=open"; the '=' at 4 then
  // leaves "door" as the object name. In ":door" the colon is the first character and the whole
  // text is kept.
  const char* colon = std::strchr(text, ':');
  const char* object = (colon && colon != text && colon - text < 128) ? colon + 1 : text;
  std::string objectName = object;
  std::string variant;
  const size_t equals = objectName.find('=');
  const bool hasVariant = equals != std::string::npos && equals != 0;
  if (hasVariant) {
    variant = objectName.substr(equals + 1, kActionsNameMax);
    objectName.resize(equals);
  }
  const ScreenActionServices& services = screenActionServices();
  // The lookup uses the name without its variant. With no callback the action counts as unknown,
  // and the layer is inactive.
  const int32_t action = services.objectAction ? services.objectAction(objectName.c_str()) : -1;
  if (action < 0) return false;
  // A layer without the "spr:" prefix depends on its action alone. The sprite tests below are for
  // prefixed layers, for which the screen's sprite must exist.
  if (name.compare(0, 4, "spr:") != 0) return true;

  const char* screen = screenName ? screenName : "";
  Sprite* sprite = scene && *screen ? scene->findSprite(screen) : nullptr;
  if (!sprite) return logError("Can't find game sprite with name [%s]", screen);
  if (hasVariant) {
    // With a variant the element must match in full: "spr:door=open" asks for the element
    // "door=open", not for "door".
    const std::string element = name.substr(4);
    const int32_t index = sprite->findElement(element.c_str());
    if (index < 0) {
      return logError("Expected full 1:1 linked sprite [%s] for layer [%s]", element.c_str(),
                      name.c_str());
    }
    const SpriteElementState* state = sprite->elementState(index);
    return state && state->visible();
  }
  // Without a variant there are two tries. For "spr:door" the element "door" decides if it exists;
  // otherwise the layer is active when at least one element starting with "door=" is visible.
  const int32_t index = sprite->findElement(objectName.c_str());
  if (index >= 0) {
    const SpriteElementState* state = sprite->elementState(index);
    return state && state->visible();
  }
  // Element names are kept lower-cased, as findElement looks them up.
  const std::string prefix = actionsLower(objectName) + "=";
  const int32_t any = sprite->anyElementVisible(prefix.c_str());
  // A negative answer is treated as no element having the prefix and is logged; zero means a plain
  // inactive layer.
  if (any < 0) return logError("Expected 1:N linked sprite with name [%s???]", prefix.c_str());
  return any > 0;
}

SceneScreenActions::SceneScreenActions(ModelScene* scene, const char* sceneName,
                                       ScreenActionResource* resource)
    : m_scene(scene), m_sceneName(sceneName ? sceneName : ""), m_resource(resource) {}

SceneScreenActions::~SceneScreenActions() { releaseCheck(); }

// Falls back to the scene name, so that messages can name the set even when it has no resource.
const char* SceneScreenActions::name() const {
  return m_resource ? m_resource->holder.name() : m_sceneName.c_str();
}

// With a resource, pushSet does the registration and works on the flags passed to it. Without one
// the pushed bit is the whole registration, and a second push is refused here.
bool SceneScreenActions::push() {
  if (m_resource) return m_resource->pushSet(*this, flags);
  if (pushed()) return logError("Can't push screen actions [%s]: Already pushed", name());
  flags |= kPushed;
  return true;
}

bool SceneScreenActions::pop() {
  if (m_resource) return m_resource->popSet(*this, flags);
  if (!pushed()) return logError("Can't pop screen actions [%s]: push first", name());
  flags &= ~kPushed;
  return true;
}

// The quiet way to let go: does nothing when not pushed. releaseCheck, run by the destructor, pops
// as well but logs that the set was still pushed, so owners should call this first.
void SceneScreenActions::release() {
  if (pushed()) pop();
}

void SceneScreenActions::releaseCheck() {
  if (!pushed()) return;
  logError("Found unreleased scene action data [%s]", name());
  pop();
}

void SceneScreenActions::loadData() {
  if (!m_resource) return;
  ResourceHolder<ZelkSceneActionData>& holder = m_resource->holder;
  // Loads on first use. A busy holder is left alone, and loadedResource then gives null unless the
  // header is loaded.
  if (!holder.headerLoaded() && !holder.isBusy()) holder.loadHeader();
}

ZelkSceneActionData* SceneScreenActions::loadedResource() {
  loadData();
  if (!m_resource || !m_resource->holder.headerLoaded()) return nullptr;
  return m_resource->holder.resource;
}

ScreenActionData* SceneScreenActions::data() {
  return dynamic_cast<ScreenActionData*>(loadedResource());
}

// The selection is kept as a name and looked up on each call, so it still finds its screen if the
// order of the screens changes. No selection gives null without a message. The pointer leads into
// the screens vector and must not be kept across a change of that vector.
ScreenActionScreen* SceneScreenActions::currentScreen() {
  if (m_selected.empty()) return nullptr;
  ScreenActionData* content = data();
  if (!content) {
    logError("Can't load screen data source");
    return nullptr;
  }
  const int32_t index = content->findScreen(m_selected.c_str());
  if (index < 0) {
    logError("Current selected screen is invalid: Maybe screens structure changed?");
    return nullptr;
  }
  return &content->screens[size_t(index)];
}

// Null clears the selection without loading the data or calling screenSwitched. An unknown name is
// refused and leaves the old selection in place.
bool SceneScreenActions::selectScreen(const char* screen) {
  if (!screen) {
    m_selected.clear();
    return true;
  }
  ScreenActionData* content = data();
  if (!content) return logError("Can't load screen data source");
  if (content->findScreen(screen) < 0) {
    return logError("Can't select screen [%s]: screen with specified name NOT exist", screen);
  }
  m_selected = actionsCut(screen);
  if (screenActionServices().screenSwitched) screenActionServices().screenSwitched();
  return true;
}

// Neither checks the name nor calls screenSwitched. A name that does not exist is noticed later,
// when currentScreen looks it up.
void SceneScreenActions::setSelectedScreen(const char* screen) { m_selected = actionsCut(screen); }

// Returns the index of the active layer with the highest order at that cell, or -1. Among equal
// orders the later layer wins: with orders 1, 3, 3, all active there, the result is 2.
int32_t SceneScreenActions::hitTest(int32_t x, int32_t y) {
  if (x < 0 || x >= ScreenActionLayer::kColumns || y < 0 || y >= ScreenActionLayer::kRows) {
    return -1;
  }
  const ScreenActionScreen* screen = currentScreen();
  if (!screen) return -1;
  int32_t winner = -1;
  int32_t winnerOrder = 0;
  const std::vector<ScreenActionLayer>& layers = screen->layers;
  for (size_t i = 0; i < layers.size(); ++i) {
    const ScreenActionLayer& layer = layers[i];
    // The order is compared only once there is a winner, so layers with negative orders can win
    // too. The cell and order tests come before isActive, which searches the sprite and may log
    // errors.
    if (!layer.cell(x, y) || (winner >= 0 && layer.order < winnerOrder)) continue;
    if (!layer.isActive(m_scene, m_selected.c_str())) continue;
    winner = int32_t(i);
    winnerOrder = layer.order;
  }
  return winner;
}

// Unlike currentScreen, this gives -1 without logging when the data or the screen is not there.
int32_t SceneScreenActions::selectedScreenIndex() {
  if (m_selected.empty()) return -1;
  const ScreenActionData* screens = data();
  return screens ? screens->findScreen(m_selected.c_str()) : -1;
}

void SceneScreenActions::setFlag4(bool on) {
  if (on) {
    flags |= kFlag4;
  } else {
    flags &= ~kFlag4;
  }
}

// Sets one of the two bits and clears the other. clearVisible removes both, which leaves a third
// state, neither shown nor hidden by choice.
void SceneScreenActions::setVisible(bool on) {
  flags = on ? (flags | kVisible) & ~kHidden : (flags & ~kVisible) | kHidden;
}

void SceneScreenActions::clearVisible() { flags &= ~(kVisible | kHidden); }

std::unique_ptr<SceneScreenActions> createSceneActions(SceneActionDataManager* manager,
                                                       ModelScene* scene, const char* sceneName) {
  ScreenActionResource* item = manager ? manager->request(sceneName ? sceneName : "") : nullptr;
  // A busy resource is logged, but the set is still made with it. A missing manager or item gives
  // a set without a resource, so the caller does not get null in these cases.
  if (item && item->holder.isBusy()) {
    logError("Can't create screen actions resources [%s]", item->holder.name());
  }
  return std::make_unique<SceneScreenActions>(scene, sceneName, item);
}
