#include "script/script_world.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "core/game_time.h"
#include "core/log.h"
#include "core/path_table.h"
#include "platform/shell.h"
#include "platform/window.h"
#include "script/script_errors.h"
#include "script/script_services.h"
#include "script/script_world_services.h"

namespace {

ScriptWorldFacade* facade() { return scriptWorldServices().facade; }
ScriptWorldApplication* application() { return scriptWorldServices().application; }

const char* text(const char* value) { return value ? value : ""; }

std::string lowerCut(const char* value, size_t limit) {
  std::string out(text(value));
  if (out.size() > limit) out.resize(limit);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool startsWithNoCase(const char* value, const char* prefix) {
  for (; *prefix; ++value, ++prefix) {
    if (std::tolower(static_cast<unsigned char>(*value)) != *prefix) return false;
  }
  return true;
}

// A component Windows reads as the parent folder: "..", and dots and spaces
// that it trims down to it (". .", "...").
bool isParentComponent(const std::string& part) {
  int dots = 0;
  for (char c : part) {
    if (c == '.') ++dots;
    else if (c != ' ') return false;
  }
  return dots >= 2;
}

// A name stays inside the folder it is joined to: no root, no drive or
// stream (":"), no parent component.
bool staysInside(const char* name) {
  if (name[0] == '\\' || name[0] == '/' || std::strchr(name, ':')) return false;
  const char* start = name;
  for (const char* p = name;; ++p) {
    if (*p == '\\' || *p == '/' || *p == '\0') {
      // Quotes vanish when the path is joined, so they cannot hide a "..".
      std::string part;
      for (const char* q = start; q < p; ++q) {
        if (*q != '"') part.push_back(*q);
      }
      if (isParentComponent(part)) return false;
      if (*p == '\0') return true;
      start = p + 1;
    }
  }
}

}  // namespace

ScriptWorldServices& scriptWorldServices() {
  static ScriptWorldServices services;
  return services;
}

bool ScriptWorld::fireEvent(int event) {
  return fireScriptEvent(m_events, event, nullptr, this, pushScriptWorld, owner());
}

void ScriptWorld::quitGame() {
  logInfo("Called exit from script");
  if (ScriptApplicationService* app = scriptServices().application) app->exit(2);
}

void ScriptWorld::quitGameOnFailure(const char* why) {
  logError("Called exit from script on a failure: %s", why && *why ? why : "no reason given");
  if (ScriptApplicationService* app = scriptServices().application) app->exitOnFailure();
}

bool ScriptWorld::sky() const { return facade() && facade()->skyVisible(); }

void ScriptWorld::setSky(bool visible) {
  if (facade() && facade()->hasScene()) facade()->setSkyVisible(visible);
}

int ScriptWorld::lightMode() const { return facade() ? facade()->sceneSkyLightMode() : 1; }

bool ScriptWorld::setLightMode(int mode) {
  if (!facade() || !facade()->hasScene()) {
    return logError("Can't set sky light mode: load scene first");
  }
  facade()->setSkyLightMode(mode);
  return true;
}

int ScriptWorld::weather() const { return facade() ? facade()->sceneSkyWeather() : 0; }

bool ScriptWorld::setWeather(int weather) {
  if (!facade() || !facade()->hasScene()) {
    return logError("Can't set sky weather: load scene first");
  }
  facade()->setWeather(weather);
  return true;
}

int ScriptWorld::cameraMode() const { return application() ? application()->cameraMode() : 0; }

bool ScriptWorld::setCameraMode(int mode) {
  return application() && application()->setCameraMode(mode);
}

std::string ScriptWorld::cameraMask() const {
  return application() ? application()->cameraMask() : std::string();
}

void ScriptWorld::setCameraMask(const char* mask) {
  if (application()) application()->setCameraMask(text(mask));
}

bool ScriptWorld::isFullscreen() const { return application() && application()->isFullscreen(); }

bool ScriptWorld::isOnDisplay() const { return application() && application()->isOnDisplay(); }

bool ScriptWorld::paused() const { return application() && application()->paused(); }

void ScriptWorld::setPaused(bool on) {
  if (application()) application()->setPause(on);
}

bool ScriptWorld::setEvent(int event, const char* handler) {
  return m_events.set(event, handler, owner());
}

std::string ScriptWorld::getEvent(int event) const {
  if (!checkScriptEventIndex(event, owner())) return std::string();
  return m_events.get(event);
}

std::string ScriptWorld::eventId(int event) const {
  if (!checkScriptEventIndex(event, owner())) return std::string();
  return scriptEventName(event);
}

int ScriptWorld::eventCode(const char* name) {
  return scriptEventCode(lowerCut(name, 127).c_str());
}

std::string ScriptWorld::locales() const {
  if (!g_paths || g_paths->get(PATH_LANGUAGE).empty()) return "en";
  return g_paths->get(PATH_LANGUAGE);
}

bool ScriptWorld::setCameraPose(const char* waypoint, float distance) {
  if (!facade()) return false;
  return facade()->setFixedCameraWaypoint(text(waypoint), distance);
}

void ScriptWorld::setFpsPose(float x, float y, float z) {
  if (ScriptCameraRig* rig = scriptWorldServices().cameraRig) rig->setOffset(x, y, z);
}

void ScriptWorld::setFpsOffset(float distance) {
  if (ScriptCameraRig* rig = scriptWorldServices().cameraRig) rig->setDistance(distance);
}

bool ScriptWorld::setLightSet(const char* lightSet, int mode) {
  return facade() && facade()->setSceneLightset(mode, text(lightSet), nullptr);
}

bool ScriptWorld::setTriggerLightSet(const char* area, const char* lightSet, int mode) {
  return facade() && facade()->setSceneLightset(mode, text(lightSet), text(area));
}

std::string ScriptWorld::actionModel() const {
  return facade() ? facade()->actionModel() : std::string("none");
}

std::string ScriptWorld::actionName() const {
  return facade() ? facade()->actionName() : std::string();
}

bool ScriptWorld::cursorInCurrentArea() const {
  return facade() && facade()->cursorInCurrentArea();
}

std::string ScriptWorld::actionLayer() const {
  return facade() ? facade()->actionLayer() : std::string("none");
}

int ScriptWorld::setMainCharacter(const char* name) {
  return facade() && facade()->setMainCharacterByName(text(name)) ? 1 : 0;
}

int ScriptWorld::enumObj(int type) const {
  return facade() ? facade()->countObjectsOfType(type) : 0;
}

std::string ScriptWorld::enumObjName(int type, int n) const {
  return facade() ? facade()->objectNameAt(type, n) : std::string("INVALID");
}

int ScriptWorld::enumObjFind(int type, const char* name) const {
  return facade() ? facade()->findObjectIndex(type, lowerCut(name, 127).c_str()) : 0;
}

int ScriptWorld::testObjectAim(const char* name) {
  if (!facade()) return 0;
  const std::string aim = lowerCut(("aim_" + std::string(text(name))).c_str(), 127);
  return facade()->hasNearestWaypoint(aim.c_str()) ? 1 : 0;
}

bool ScriptWorld::cameraEffect(const char* effect) {
  return facade() && facade()->setCameraEffect(text(effect));
}

bool ScriptWorld::rain(bool on) { return facade() && facade()->showRain(on); }

bool ScriptWorld::buildRain() { return facade() && facade()->generateRainMap(); }

bool ScriptWorld::catchAim(const char* name) {
  if (!facade() || !facade()->hasScene()) {
    return logError("Can't update current scene aim point: load scene first");
  }
  return facade()->updateAimPoint(text(name));
}

bool ScriptWorld::alignAim(const char* a, const char* b, const char* c) {
  if (!facade() || !facade()->hasScene()) {
    return logError(c ? "Can't move current scene aim point: load scene first"
                      : "Can't align current scene aim point: load scene first");
  }
  return facade()->alignDynamicWaypoint(text(a), text(b), c);
}

bool ScriptWorld::setGroupVisibility(int type, const char* match, bool show) {
  return facade() && facade()->customizeObjectsMatching(type, text(match), show);
}

bool ScriptWorld::linkObjects(const char* model, const char* target, const char* bone) {
  if (!facade() || !facade()->findModel(text(model))) {
    return logError("Failed attach model [%s] to [%s->%s]", text(model), text(target), text(bone));
  }
  return facade()->linkModel(text(model), text(target), text(bone));
}

bool ScriptWorld::unlinkObject(const char* model) {
  if (!facade() || !facade()->findModel(text(model))) {
    return logError("Failed deattach model [%s]", text(model));
  }
  return facade()->unlinkModel(text(model));
}

float ScriptWorld::distance2object(const char* a, const char* b) {
  Matrix34 first(0.0f), second(0.0f);
  if (!facade() || !facade()->getPose(text(a), first)) {
    first = Matrix34(0.0f);
    reportScriptError("Invalid arg1 [%s]: enter correct value", text(a));
  }
  if (!facade() || !facade()->getPose(text(b), second)) {
    second = Matrix34(0.0f);
    reportScriptError("Invalid arg2 [%s]: enter correct value", text(b));
  }
  const float dx = first.t.x - second.t.x;
  const float dy = first.t.y - second.t.y;
  const float dz = first.t.z - second.t.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

std::string ScriptWorld::clipboard() const {
  std::string out;
  if (!application() || !application()->clipboardText(&out)) return std::string();
  if (out.size() > 1000) out.resize(1000);
  return out;
}

void ScriptWorld::setClipboard(const char* value) {
  if (application()) application()->setClipboardText(text(value));
}

bool ScriptWorld::openWebExplorer(const char* value) {
  return platform::startProcess("explorer", {text(value)}, platform::SW_SHOWNORMAL);
}

bool ScriptWorld::openWeb(const char* target) {
  // The shell's "open" runs whatever it is given; only web pages are asked for.
  if (!startsWithNoCase(text(target), "http://") && !startsWithNoCase(text(target), "https://")) {
    return reportScriptError("Can't open [%s]: only http and https addresses are opened",
                             text(target));
  }
  return platform::ShellExecuteA(nullptr, "open", target, nullptr, nullptr,
                                 platform::SW_SHOWNORMAL) > platform::SHELL_RESULT_OK_ABOVE;
}

bool ScriptWorld::openExtResource(const char* name) {
  if (!staysInside(text(name))) {
    return reportScriptError("Can't open external resource [%s]: it leaves the game folder",
                             text(name));
  }
  const std::string root = g_paths ? g_paths->get(PATH_EXTERNAL_ROOT) : std::string();
  return platform::startProcess("explorer", {joinPath(root, text(name))},
                                platform::SW_SHOWNORMAL);
}

bool ScriptWorld::updateLogic() { return application() && application()->updateLogic(); }

bool ScriptWorld::importExternalTexture(const char* name) {
  ScriptInterfaceService* items = scriptWorldServices().interfaceItems;
  return items && items->importExternalTexture(text(name));
}

void ScriptWorld::startGameMode() {
  if (!application() || !application()->leaveStartupMode()) return;
  logSystem("Start game mode and enable CPU resources optimization for window");
}

void ScriptWorld::deleteSystemSplash() {
  if (ScriptInterfaceService* items = scriptWorldServices().interfaceItems) {
    items->deleteItem("sys_splash");
  }
  logSystem("Delete system splash");
}

bool ScriptTime::paused() const { return g_gameTime && g_gameTime->pause != 0; }

void ScriptTime::setPaused(bool on) {
  if (g_gameTime) g_gameTime->pause = on ? 1 : 0;
}

double ScriptTime::system() const { return g_gameTime ? g_gameTime->frameRealTime() : 0.0; }
