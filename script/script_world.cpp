#include "script/script_world.h"

#include "app/application.h"
#include "app/log.h"

bool ScriptWorld::fireEvent(int event) {
  return fireScriptEvent(m_events, event, nullptr, this, pushScriptWorld, owner());
}

void ScriptWorld::quitGame() {
  logInfo("Called exit from script");
  if (g_app) g_app->exit(2);
}
