// Finding the pointer's limit items in the interface registry.
#include "ui/still_frame_pointer_limits.h"

#include "ui/still_frame_data.h"
#include "ui/still_frame_item_script.h"
#include "ui/still_frame_script_data_item.h"

// Asks the source anew on each call. With no source set, or one that yields null, the lookup finds
// nothing instead of touching a registry.
PointerLimitItem* StillFramePointerLimits::findByName(const std::string& name) {
  StillFrameData* data = m_source ? m_source() : nullptr;
  return data ? data->findByName(name.c_str()) : nullptr;
}

PointerLimitItem* StillFramePointerLimits::itemFromScript(lua_State* state, int index) {
  return scriptItemAt(state, index);
}
