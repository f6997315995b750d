// Finding the pointer's limit items in the interface registry.
#include "ui/still_frame_pointer_limits.h"

#include "ui/still_frame_limit_item.h"

PointerLimitItem* StillFramePointerLimits::findByName(const std::string& name) {
  StillFrameData* data = m_source ? m_source() : nullptr;
  if (!data) return nullptr;
  return dynamic_cast<StillFrameLimitItem*>(data->findByName(name));
}
