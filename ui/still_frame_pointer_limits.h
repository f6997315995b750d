// The interface registry as the pointer's limit items reach it: items by
// name, and items that scripts pass to the cursor.
#pragma once

#include <functional>
#include <string>

#include "input/pointer_limit_items.h"

class StillFrameData;

class StillFramePointerLimits : public PointerLimitItemRegistry {
 public:
  // Asked at every lookup, so that a registry the render core replaces or
  // drops is never reached through a stale pointer.
  using DataSource = std::function<StillFrameData*()>;

  StillFramePointerLimits() = default;
  explicit StillFramePointerLimits(StillFrameData* data) { setData(data); }
  void setSource(DataSource source) { m_source = std::move(source); }
  void setData(StillFrameData* data) {
    m_source = [data] { return data; };
  }

  // Case-insensitive, as the registry finds items.
  PointerLimitItem* findByName(const std::string& name) override;
  // A script value of the interface item class.
  PointerLimitItem* itemFromScript(lua_State* state, int index) override;

 private:
  DataSource m_source;
};
