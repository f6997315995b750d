// The event stack of an interface item: named layers that save the item's
// handlers when a screen installs its own over them and restore them when
// the layer goes. Layers whose names begin with "$" stay above the others.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/script_events.h"

class DataStream;

class EventStack {
 public:
  static constexpr size_t kNameMax = 127;
  // The fewest bytes of a stored layer: its name's count, its flags and the
  // counts of its 26 empty handler names.
  static constexpr int32_t kStoredLayerMinBytes = 2 + 4 + 2 * 26;
  static constexpr uint32_t kPopped = 1;  // popped, but still under a live layer

  struct Layer {
    std::string name;  // lower case
    uint32_t flags = 0;
    ScriptEventTable saved;  // the handlers in effect beneath this layer
  };

  // `active` is the owning item's own table; `owner` names it in messages.
  bool push(ScriptEventTable& active, const char* name);
  bool setEvent(ScriptEventTable& active, const char* name, int event, const char* handler,
                const EventOwner& owner);
  bool pop(ScriptEventTable& active, const char* name);
  // Frees the handlers in effect beneath every layer.
  void clearBase(ScriptEventTable& active);
  void clear() { m_layers.clear(); }
  // Hands the active table and the layers to another item; this one is emptied.
  void moveTo(EventStack& other, const ScriptEventTable& active, ScriptEventTable& otherActive);
  // The other item's tables and layers become a copy of this item's active
  // table and layers; this one keeps its own.
  void copyTo(const ScriptEventTable& active, EventStack& other,
              ScriptEventTable& otherActive) const;
  // Logs one line per layer, bottom first, then "top" for the active table.
  void dump(const ScriptEventTable& active) const;

  // u32 layer count; per layer a u16 name length and the name, u32 flags and
  // the saved table.
  int32_t write(DataStream& stream) const;
  int32_t read(DataStream& stream);

  size_t count() const { return m_layers.size(); }
  const Layer& layer(size_t index) const { return m_layers[index]; }

 private:
  int find(const std::string& lowerName) const;
  // The table that holds the handlers in effect for layer `index`.
  ScriptEventTable& tableFor(size_t index, ScriptEventTable& active);

  std::vector<Layer> m_layers;  // 0 is the bottom
};
