// A resource file that holds many named binary items, read item by item
// through the file database as the resource unpacks and searched by name
// (the shader manager keeps its compiled programs in one). The file is a u32 item count, then per item a
// name (u16 length, at most 127 bytes), a u32 data length and the data;
// items are expected in byte order of their names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/memory_stream.h"

constexpr uint32_t CONTAINER_CHANGED = 0x2;

struct ContainerItem {
  std::string name;  // at most 127 characters
  // Items whose bytes are the same share one stream: read it through its
  // buffer, not its position.
  std::shared_ptr<MemoryStream> data;
};

class ResourceContainer {
 public:
  // `title` names the container in messages; `pathSlot` is the path-table
  // slot that holds its file name.
  ResourceContainer(const char* title, int pathSlot);

  // Reads the file named by the slot (its last component, extension and
  // name) through the file database, replacing the items; bool.
  bool load();
  // The item's bytes, or null (logged when `logMissing`).
  MemoryStream* find(const char* name, bool logMissing);
  // Writing back belongs to the tools: the engine prepares the content and
  // its target, whose file keeps its content, and reports the refusal.
  bool save();
  void release() { m_items.clear(); }

  // The serial form, shared by `load` and `save`.
  int32_t read(DataStream& stream);
  int32_t write(DataStream& stream) const;

  const std::vector<ContainerItem>& items() const { return m_items; }
  uint32_t flags = 0;

 private:
  int m_pathSlot;
  std::string m_name;
  std::vector<ContainerItem> m_items;  // sorted by name
};
