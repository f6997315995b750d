// An interface item that scrolls its children: up to three handle items
// (horizontal, vertical, both ways) and four background items follow the
// scroll, the content range follows the children's bounds, and dragging a
// handle scrolls.
#pragma once

#include <cstdint>

class StillFrameScriptDataItem;

class StillFrameScrollController {
 public:
  explicit StillFrameScrollController(StillFrameScriptDataItem& owner) : m_owner(owner) {}
  StillFrameScrollController(const StillFrameScrollController&) = delete;
  StillFrameScrollController& operator=(const StillFrameScrollController&) = delete;

 private:
  StillFrameScriptDataItem& m_owner;
};
