#include "script/script_world.h"

#include "core/log.h"
#include "script/script_services.h"

bool ScriptWorld::fireEvent(int event) {
  return fireScriptEvent(m_events, event, nullptr, this, pushScriptWorld, owner());
}

void ScriptWorld::quitGame() {
  logInfo("Called exit from script");
  if (ScriptApplicationService* application = scriptServices().application) application->exit(2);
}
