// What the game core's save, load and progress units do around their steps:
// switch the scripts off and on, and flush the log.
#pragma once

#include "core/log.h"
#include "script/script_engine.h"

inline void setScriptsDisabled(bool disabled) {
  if (g_scriptEngine) g_scriptEngine->setDisabled(disabled);
}

inline void flushLog() {
  if (g_log) g_log->flush(true);
}
