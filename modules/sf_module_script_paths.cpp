// Module paths (the module's own data, or another module's data named as a
// skin) and exclusive mode between a child module and its owner.
#include <cstring>
#include <string>

#include "core/log.h"
#include "modules/sf_module.h"
#include "modules/sf_module_data.h"
#include "modules/sf_module_script.h"
#include "modules/sf_module_script_manager.h"
#include "script/script_errors.h"

// Finds the data header that a request path refers to, and sets or clears the exclusive link
// between a child module and its owner. A path beginning with '&' names other data up to its first
// dot, and the caller's pointer is then moved past that dot; a plain path stays as it is and uses
// the module's own data. The exclusive link is kept as the child's name in the owner's script
// object, where signal routing reads it.
SFModuleDataHeader* SFModuleScript::resolvePath(const char*& request) {
  if (!request) {
    reportScriptError("Module [%s] request path is empty", codeName().c_str());
    return nullptr;
  }
  SFModuleData* data = m_data;
  if (*request == '&') {
    const char* dot = std::strchr(request, '.');
    if (!dot) {
      logError("Module [%s] request skin path [%s] is invalid ", codeName().c_str(), request);
      return nullptr;
    }
    std::string name(request + 1, dot);
    if (name.size() > kNameMax) name.resize(kNameMax);
    SFModuleScriptManager* manager = m_module.manager() ? m_module.manager() : g_sfModules;
    data = manager ? manager->dataManager().findOrCreate(name.c_str()) : nullptr;
    if (!data) return nullptr;
    // The caller goes on with the rest of the path: "&skin.a.b" looks up "skin" and leaves "a.b"
    // in request.
    request = dot + 1;
    // Layers of the skin may be kept by items (a queued animation): the
    // skin stays loaded while this module lives.
    if (data != m_data) {
      data->addReferrer(&m_module);
      bool known = false;
      for (SFModuleData* skin : m_skins) known = known || skin == data;
      if (!known) m_skins.push_back(data);
    }
  }
  return data ? data->header() : nullptr;
}

bool SFModuleScript::setExclusive(bool on) {
  if (owner.empty()) {
    return logError("SFMod: Can't set exclusive mode for root module [%s]", moduleName());
  }
  SFModuleScriptManager* manager = m_module.manager() ? m_module.manager() : g_sfModules;
  SFModule* ownerModule = manager ? manager->open(owner.c_str(), false) : nullptr;
  if (!ownerModule) return false;
  SFModuleScript& o = ownerModule->script();
  // The check covers clearing too: while one child holds the mode, a sibling can neither take it
  // nor end it.
  if (!o.exclusiveChild.empty() && o.exclusiveChild != moduleName()) {
    return logError("Can't %s exclusive mode [%s]-->[%s]: [%s] already in exclusive mode with [%s]",
                    on ? "set" : "clear", o.moduleName(), moduleName(), o.moduleName(),
                    o.exclusiveChild.c_str());
  }
  logInfo("%s exclusive mode [%s]->[%s]", on ? "Set" : "Clear", o.moduleName(), moduleName());
  if (on) {
    o.exclusiveChild = moduleName();
    if (o.exclusiveChild.size() > kNameMax) o.exclusiveChild.resize(kNameMax);
  } else {
    o.exclusiveChild.clear();
  }
  return true;
}
