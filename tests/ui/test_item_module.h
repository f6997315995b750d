// A module as its items see it, for the interface tests: its order, alphas,
// state, world matrix and screen rectangle are fields the test sets; item
// references are written as names and resolved, when the module restores
// its links, from the items it was given.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/field_io.h"
#include "core/matrix34.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_item_module.h"
#include "ui/still_frame_script_data_item.h"

class TestItemModule : public StillFrameItemModule {
 public:
  const char* moduleName() const override { return name.c_str(); }
  int32_t order() const override { return moduleOrder; }
  float alpha() const override { return 1.0f; }
  float cameraAlpha() const override { return 1.0f; }
  uint32_t stateFlags() const override { return state; }
  void worldMatrix(Matrix34& out) const override { out = world; }
  void setCamera(const StillFrameTransform&, float) override {}
  void setClip(float, float, float, float) override {}
  void screenRect(float& x0, float& y0, float& x1, float& y1) const override {
    x0 = rect[0], y0 = rect[1], x1 = rect[2], y1 = rect[3];
  }
  int32_t writeItemLink(DataStream& stream, const StillFrameScriptDataItem* item) override {
    FieldWriter w(stream);
    w.text16(item ? item->name : std::string());
    return w.result();
  }
  int32_t readItemLink(DataStream& stream, StillFrameScriptDataItem** target) override {
    FieldReader r(stream);
    std::string text;
    r.text16(text, 127);
    if (r && target) {
      *target = nullptr;
      if (!text.empty()) pending.emplace_back(target, text);
    }
    return r.result();
  }
  void restoreItemLinks() override {
    for (auto& entry : pending) {
      auto found = items.find(entry.second);
      *entry.first = found == items.end() ? nullptr : found->second;
    }
    pending.clear();
  }
  // Made in the current registry as "<name>:<short name>" and listed for
  // the links.
  StillFrameScriptDataItem* createModuleItem(const char* shortName) override {
    StillFrameData* data = StillFrameData::current();
    std::string full = name + ":" + shortName;
    StillFrameScriptDataItem* item = data ? data->create(full) : nullptr;
    if (item) {
      item->module = this;
      items[item->name] = item;
    }
    return item;
  }

  std::string name = "m";
  int32_t moduleOrder = 0;
  uint32_t state = 0;
  Matrix34 world{1.0f};
  // Left, top, right, bottom on the screen.
  float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  std::map<std::string, StillFrameScriptDataItem*> items;
  std::vector<std::pair<StillFrameScriptDataItem**, std::string>> pending;
};
