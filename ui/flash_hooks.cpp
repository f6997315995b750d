// The kit's log and the movies' game command.
#include "ui/flash_hooks.h"

#include <string>

#include "core/log.h"
#include "script/script_call.h"
#include "ui/still_frame_ui_services.h"

// Passes the kit's callbacks on to the engine: log text goes to the program's log, a null text as
// an empty one, and a movie's command becomes an immediate script call.
void flashLog(bool error, const char* text) {
  const char* shown = text ? text : "";
  if (error) {
    logError("GAMESWF: %s", shown);
  } else {
    logInfo("GAMESWF: %s", shown);
  }
}

void flashGameCommand(const gameswf::fn_call& call) {
  std::string texts[4];
  for (int i = 0; i < 4; ++i) {
    // Missing or non-string arguments keep their empty text, so the script gets four texts
    // whatever the movie passed.
    if (i < call.nargs && call.args && call.arg(i).is_string())
      texts[i] = call.arg(i).to_string_ref();
  }
  ScriptCall command;
  command.initWithFourArgs("quest_flash_cmd", texts[0].c_str(), texts[1].c_str(), texts[2].c_str(),
                           texts[3].c_str(), 0.0f);
  if (StillFrameUiServices* services = stillFrameUiServices()) {
    services->callScriptNow(command, "Flash2Game>");
  }
}
