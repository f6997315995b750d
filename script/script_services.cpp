#include "script/script_services.h"

ScriptServices& scriptServices() {
  static ScriptServices services;
  return services;
}
