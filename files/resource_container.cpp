#include "files/resource_container.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "core/debug_switches.h"
#include "core/field_io.h"
#include "core/log.h"
#include "core/path_parts.h"
#include "core/path_table.h"
#include "core/win_file_stream.h"
#include "files/file_database.h"
#include "platform/files.h"

namespace {
constexpr size_t kItemNameMax = 127;
// An item is at least its name length, its data length and no bytes.
constexpr int32_t kMinItemBytes = 2 + 4;
// The container's resource address: the last component of the slot's text
// without its extension, and that extension.
void resourceAddress(const std::string& slotText, std::string& name, std::string& extension) {
  PathParts parts(slotText);
  extension = parts.extension();
  parts.stripExtension();
  name = parts.empty() ? std::string() : parts.last();
}

}  // namespace

ResourceContainer::ResourceContainer(const char* title, int pathSlot)
    : m_pathSlot(pathSlot), m_name(std::string(title ? title : "").substr(0, 127)) {}

int32_t ResourceContainer::read(DataStream& s) {
  m_items.clear();
  FieldReader r(s);
  uint32_t count = 0;
  if (!r.count(count, kMinItemBytes)) return -1;
  std::vector<ContainerItem> items(count);
  // Items with the same bytes share one buffer (a package of shader
  // variants holds many bodies that came out alike).
  std::unordered_map<size_t, std::vector<size_t>> alike;
  for (size_t i = 0; i < items.size(); ++i) {
    ContainerItem& item = items[i];
    // The data length counts bytes that must be there.
    uint32_t length = 0;
    if (!r.text16(item.name, kItemNameMax).count(length, 1)) return -1;
    item.data = std::make_shared<MemoryStream>(int32_t(length));
    if (!r.bytes(item.data->buffer(), int32_t(length))) return -1;
    const std::string_view bytes(reinterpret_cast<const char*>(item.data->buffer()), length);
    std::vector<size_t>& same = alike[std::hash<std::string_view>()(bytes)];
    bool shared = false;
    for (size_t k : same) {
      MemoryStream& other = *items[k].data;
      if (uint32_t(other.size()) == length &&
          (length == 0 || std::memcmp(other.buffer(), bytes.data(), length) == 0)) {
        item.data = items[k].data;
        shared = true;
        break;
      }
    }
    if (!shared) same.push_back(i);
  }
  m_items = std::move(items);
  return r.result();
}

int32_t ResourceContainer::write(DataStream& s) const {
  FieldWriter w(s);
  w.u32(uint32_t(m_items.size()));
  for (const ContainerItem& item : m_items) {
    if (!w) break;
    int32_t length = item.data ? item.data->size() : 0;
    w.text16(item.name).u32(uint32_t(length));
    if (length > 0) w.bytes(item.data->buffer(), length);
  }
  return w.result();
}

bool ResourceContainer::load() {
  const std::string& slotText = g_paths->get(m_pathSlot);
  std::string name, extension;
  resourceAddress(slotText, name, extension);
  MemoryStream stream;
  if (!g_fileDatabase->loadResource(stream, extension.c_str(), name.c_str(), nullptr)) {
    return logSystemError("Container %s: Can't open source file [%s]", m_name.c_str(),
                          slotText.c_str());
  }
  m_items.clear();
  stream.seekTo(0);
  if (read(stream) < 0) {
    return logSystemError("Container %s: Can't read data from memory file", m_name.c_str());
  }
  if (debugSwitch(DEBUG_RESOURCE_LOG)) {
    logSystem("Loaded container %s from file [%s]", m_name.c_str(), slotText.c_str());
  }
  return true;
}

MemoryStream* ResourceContainer::find(const char* name, bool logMissing) {
  std::string wanted = name ? name : "";
  auto at = std::lower_bound(m_items.begin(), m_items.end(), wanted,
                             [](const ContainerItem& item, const std::string& n) {
                               return item.name < n;
                             });
  if (at != m_items.end() && at->name == wanted) return at->data.get();
  if (logMissing) {
    logSystemError("Container %s: can't find resource [%s] in database", m_name.c_str(),
                   wanted.c_str());
  }
  return nullptr;
}

bool ResourceContainer::save() {
  int64_t room = 0;
  for (const ContainerItem& item : m_items) room += (item.data ? item.data->size() : 0) + 128;
  MemoryStream stream;
  if (room > 0 && !stream.reserve(int32_t(std::min<int64_t>(room, INT32_MAX)))) {
    return logSystemError("Container %s: Can't write data to memory file", m_name.c_str());
  }
  if (write(stream) < 0) {
    return logSystemError("Container %s: Can't write data to memory file", m_name.c_str());
  }
  const std::string& slotText = g_paths->get(m_pathSlot);
  std::string name, extension;
  resourceAddress(slotText, name, extension);
  std::string target;
  uint32_t id = g_fileDatabase->findFile(extension.c_str(), name.c_str(), nullptr);
  if (!id || !g_fileDatabase->filePath(target, id, true)) {
    target = joinPath(g_paths->get(PATH_EXE_DIR), slotText);
  }
  // The target is opened for writing without being truncated: the save is
  // refused below, and the file must keep its content.
  std::unique_ptr<WinFileStream> file = WinFileStream::openFile(
      target, platform::GENERIC_WRITE, platform::OPEN_EXISTING, 0);
  if (!file) {
    return logSystemError("Container %s: Can't open file [%s]", m_name.c_str(), target.c_str());
  }
  if (!g_fileDatabase->refuseStreamSave(stream, file.get(), 0)) {
    return logSystemError("Container %s: Can't write data to file [%s]", m_name.c_str(),
                          target.c_str());
  }
  return true;
}
