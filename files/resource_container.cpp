#include "files/resource_container.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/debug_switches.h"
#include "core/field_io.h"
#include "core/log.h"
#include "core/path_parts.h"
#include "core/path_table.h"
#include "core/win_file_stream.h"
#include "files/file_database.h"
#include "files/resource_reader.h"
#include "platform/files.h"

namespace {
constexpr size_t kItemNameMax = 127;
// An item is at least its name length, its data length and no bytes.
constexpr int32_t kMinItemBytes = 2 + 4;
// The item count is checked against the content's length, which a stream
// that unpacks as it is read only claims: the list is reserved up to this
// and grows with what is really read.
constexpr uint32_t kReservedItems = 16384;
// An item's bytes are read in pieces of at most this, so that a length the
// content does not hold costs no more memory than the content.
constexpr int32_t kReadPiece = 64 * 1024;

// The container's resource address: the last component of the slot's text
// without its extension, and that extension.
void resourceAddress(const std::string& slotText, std::string& name, std::string& extension) {
  PathParts parts(slotText);
  extension = parts.extension();
  parts.stripExtension();
  name = parts.empty() ? std::string() : parts.last();
}

// Spreads bodies over the table of alike bodies; equal bodies are found by
// comparing their bytes, so this only has to be quick. Four lanes of words
// keep the multiplications from waiting on each other.
uint64_t hashBytes(const uint8_t* bytes, size_t n) {
  constexpr uint64_t kMul = 0xFF51AFD7ED558CCDull;
  auto mix = [](uint64_t h, uint64_t word) { return ((h << 29 | h >> 35) ^ word) * kMul; };
  uint64_t a = 0x9E3779B97F4A7C15ull ^ n, b = 0xC2B2AE3D27D4EB4Full;
  uint64_t c = 0x165667B19E3779F9ull, d = 0x27D4EB2F165667C5ull;
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    uint64_t words[4];
    std::memcpy(words, bytes + i, 32);
    a = mix(a, words[0]);
    b = mix(b, words[1]);
    c = mix(c, words[2]);
    d = mix(d, words[3]);
  }
  uint64_t h = a ^ mix(b, c) ^ mix(d, 0);
  for (; i + 8 <= n; i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, bytes + i, 8);
    h = mix(h, word);
  }
  uint64_t tail = 0;
  if (i < n) std::memcpy(&tail, bytes + i, n - i);
  h = mix(h, tail) * 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 32);
}

// The bytes of the item being read, kept between items.
class ItemBytes {
 public:
  // Reads `length` bytes; false when the stream fails or no memory is left.
  bool read(FieldReader& r, uint32_t length) {
    m_size = 0;
    while (m_size < length) {
      const uint32_t piece = std::min<uint32_t>(length - m_size, kReadPiece);
      if (!reserve(m_size + piece)) return false;
      if (!r.bytes(m_bytes.get() + m_size, int32_t(piece))) return false;
      m_size += piece;
    }
    return true;
  }
  const uint8_t* data() const { return m_bytes.get(); }
  uint32_t size() const { return m_size; }

 private:
  bool reserve(uint32_t n) {
    if (n <= m_capacity) return true;
    const uint32_t capacity = std::max(n, m_capacity * 2);
    std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[capacity]);
    if (!grown) return false;
    if (m_size) std::memcpy(grown.get(), m_bytes.get(), m_size);
    m_bytes = std::move(grown);
    m_capacity = capacity;
    return true;
  }
  std::unique_ptr<uint8_t[]> m_bytes;
  uint32_t m_capacity = 0;
  uint32_t m_size = 0;
};

// One stream per distinct body: a package of shader variants holds many
// bodies that came out alike. An open-addressed table of hashes, kept at
// most half full.
class AlikeBodies {
 public:
  explicit AlikeBodies(size_t expected) {
    size_t slots = 64;
    while (slots < expected * 2) slots *= 2;
    m_slots.assign(slots, 0);
  }
  // The stream holding these bytes: an earlier one of the same bytes, or a
  // new copy; null when no memory is left.
  std::shared_ptr<MemoryStream> find(const ItemBytes& bytes) {
    const uint64_t hash = hashBytes(bytes.data(), bytes.size());
    size_t at = size_t(hash) & (m_slots.size() - 1);
    for (; m_slots[at]; at = (at + 1) & (m_slots.size() - 1)) {
      const Body& body = m_bodies[m_slots[at] - 1];
      if (body.hash != hash || uint32_t(body.data->size()) != bytes.size()) continue;
      if (bytes.size() == 0 || std::memcmp(body.data->buffer(), bytes.data(), bytes.size()) == 0) {
        return body.data;
      }
    }
    auto data = std::make_shared<MemoryStream>(int32_t(bytes.size()));
    if (bytes.size() > 0) {
      if (!data->buffer()) return nullptr;
      std::memcpy(data->buffer(), bytes.data(), bytes.size());
    }
    m_bodies.push_back({hash, data});
    m_slots[at] = uint32_t(m_bodies.size());
    if (m_bodies.size() * 2 > m_slots.size()) grow();
    return data;
  }

 private:
  struct Body {
    uint64_t hash;
    std::shared_ptr<MemoryStream> data;
  };
  void grow() {
    m_slots.assign(m_slots.size() * 2, 0);
    for (size_t i = 0; i < m_bodies.size(); ++i) {
      size_t at = size_t(m_bodies[i].hash) & (m_slots.size() - 1);
      while (m_slots[at]) at = (at + 1) & (m_slots.size() - 1);
      m_slots[at] = uint32_t(i + 1);
    }
  }
  std::vector<uint32_t> m_slots;  // 0 empty, else a body's index + 1
  std::vector<Body> m_bodies;
};

}  // namespace

ResourceContainer::ResourceContainer(const char* title, int pathSlot)
    : m_pathSlot(pathSlot), m_name(std::string(title ? title : "").substr(0, 127)) {}

int32_t ResourceContainer::read(DataStream& s) {
  m_items.clear();
  FieldReader r(s);
  uint32_t count = 0;
  if (!r.count(count, kMinItemBytes)) return -1;
  std::vector<ContainerItem> items;
  items.reserve(std::min(count, kReservedItems));
  AlikeBodies alike(items.capacity());
  ItemBytes bytes;
  for (uint32_t i = 0; i < count; ++i) {
    items.emplace_back();
    ContainerItem& item = items.back();
    // The data length counts bytes that must be there.
    uint32_t length = 0;
    if (!r.text16(item.name, kItemNameMax).count(length, 1)) return -1;
    if (!bytes.read(r, length)) return -1;
    item.data = alike.find(bytes);
    if (!item.data) return -1;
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
  m_items.clear();
  // The items are read as the resource unpacks, so that only their names
  // and distinct bodies are held; the reader then checks that the rest of
  // the resource unpacks, as reading it whole would.
  ResourceReader reader;
  const bool opened =
      g_fileDatabase->openResource(reader, extension.c_str(), name.c_str(), nullptr);
  const int32_t got = opened ? read(reader.stream()) : -1;
  if (!opened || !reader.finish()) {
    m_items.clear();
    return logSystemError("Container %s: Can't open source file [%s]", m_name.c_str(),
                          slotText.c_str());
  }
  if (got < 0) {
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
