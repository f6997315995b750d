// The module object: registration in its data's instance list, the frame
// step the manager runs, and the teardown.
#include "modules/sf_module.h"

#include "core/debug_switches.h"
#include "core/log.h"
#include "modules/sf_module_data.h"
#include "modules/sf_module_script.h"
#include "modules/sf_module_script_manager.h"

SFModule::SFModule(SFModuleData& data, SFModuleScriptManager* manager)
    : GameObject(data.holder.name()), m_data(data), m_manager(manager), m_madeHandle(handle()) {
  const SFModuleDataHeader* header = data.header();
  m_codeName = header ? header->codeName : "INVALID";
  m_className = header ? header->className : "INVALID_CLASS";
  m_script = std::make_unique<SFModuleScript>(*this, &data);
}

SFModule::~SFModule() {
  // A module deleted by someone else (the repository at shutdown) leaves
  // the manager's list first, so no loop meets it afterwards.
  if (m_manager) m_manager->moduleGone(this);
  m_script.reset();
  m_data.removeReferrer(this);
}

const SFModuleDataHeader* SFModule::data() const { return m_data.holder.resource; }

bool SFModule::isInstance() const { return m_script->isInstance(); }

bool SFModule::push() {
  if (flags & kRegistered) {
    return logError("SF module [%s] already registered: Cant push twice", m_codeName.c_str());
  }
  for (ResourceReferrer* known : m_data.referrers) {
    if (known == this) {
      return logResourceError("Can't push SFModule [%s]: Already pushed", m_codeName.c_str());
    }
  }
  if (debugSwitch(DEBUG_SFMODULE_LOG)) logResource("PUSH sfmodule [%s]", m_codeName.c_str());
  m_data.referrers.append(this);
  flags |= kRegistered;
  return true;
}

bool SFModule::pop(bool) {
  if (!(flags & kRegistered)) {
    return logError("SF Module [%s] not registered: Can't pop", m_codeName.c_str());
  }
  bool found = false;
  for (int32_t i = 0; i < m_data.referrers.count(); ++i) {
    if (m_data.referrers[i] != this) continue;
    // The last entry takes the free place.
    m_data.referrers[i] = m_data.referrers[m_data.referrers.count() - 1];
    m_data.referrers.removeAt(m_data.referrers.count() - 1);
    found = true;
    break;
  }
  if (!found) logResourceError("Cannot pop sfmodule [%s]: Not pushed now", m_codeName.c_str());
  flags &= ~kRegistered;
  return true;
}

bool SFModule::animateStep(const TimeFrame& frame, uint32_t) {
  m_script->update(frame.game().delta, frame.game().total);
  return true;
}

bool SFModule::release() {
  m_script->release();
  return true;
}
