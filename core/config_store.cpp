// The configuration store's categories, its binary form (the built-in
// default configuration), its commit and the settings readers' reads. The
// text form is in config_store_ini.cpp.
#include "core/config_store.h"

#include <algorithm>
#include <cstring>

#include "core/compressed_block.h"
#include "core/data_stream.h"
#include "core/default_config.h"
#include "core/memory_stream.h"
#include "core/path_table.h"

ConfigStore* g_config = nullptr;

namespace {

// Names compare byte by byte (strcmp order); names longer than a name field
// are cut before the search, so a long name finds what it created.
std::string fieldName(const std::string& name) {
  std::string cut = name.substr(0, kConfigNameMax);
  size_t nul = cut.find('\0');
  return nul == std::string::npos ? cut : cut.substr(0, nul);
}

// Bisection over a table sorted by name: where the name is or belongs.
template <typename Table>
auto lowerBoundByName(Table& table, const std::string& name) {
  return std::lower_bound(
      table.begin(), table.end(), name,
      [](const auto& e, const std::string& n) { return e->name().compare(n) < 0; });
}

template <typename T>
const T* findSorted(const std::vector<std::unique_ptr<T>>& table, const std::string& name) {
  auto at = lowerBoundByName(table, name);
  return at != table.end() && (*at)->name() == name ? at->get() : nullptr;
}

// The entry of that name, created by `make` at its sorted place when missing.
template <typename T, typename Make>
T& findOrInsert(std::vector<std::unique_ptr<T>>& table, const std::string& name, Make make) {
  auto at = lowerBoundByName(table, name);
  if (at != table.end() && (*at)->name() == name) return **at;
  return **table.insert(at, make());
}

// The block that `loadDefaults` unpacks; tests may put another in place.
const uint8_t* g_defaultsData = nullptr;
int32_t g_defaultsSize = 0;

}  // namespace

ConfigCategory::ConfigCategory(const std::string& name) : m_name(fieldName(name)) {}

void ConfigCategory::writeComment(const char* format, ...) {
  va_list args;
  va_start(args, format);
  m_comment = "\r\n" + commentLines(format, args);
  va_end(args);
}

ConfigVariable& ConfigCategory::variable(const std::string& name, int lock) {
  std::string key = fieldName(name);
  return findOrInsert(m_variables, key,
                      [&] { return std::make_unique<ConfigVariable>(key, lock == 1 ? 1 : 0); });
}

const ConfigVariable* ConfigCategory::find(const std::string& name) const {
  return findSorted(m_variables, fieldName(name));
}

ConfigCategory& ConfigStore::category(const std::string& name) {
  std::string key = fieldName(name);
  return findOrInsert(m_categories, key, [&] { return std::make_unique<ConfigCategory>(key); });
}

const ConfigCategory* ConfigStore::findCategory(const std::string& name) const {
  return findSorted(m_categories, fieldName(name));
}

void ConfigStore::setDefaultsBlock(const uint8_t* data, int32_t size) {
  g_defaultsData = data;
  g_defaultsSize = data ? size : 0;
}

bool ConfigStore::loadDefaults() {
  const uint8_t* data = g_defaultsData ? g_defaultsData : kDefaultConfigBlock;
  int32_t size = g_defaultsData ? g_defaultsSize : kDefaultConfigBlockSize;
  MemoryStream packed(data, size);
  MemoryStream unpacked;
  if (unpacked.readBlock(false, packed, packed.size()) <= 0) {
    return logError("Can't unpack the built-in default configuration");
  }
  return readBinary(unpacked) >= 0;
}

int32_t ConfigStore::readBinary(DataStream& stream) {
  clear();
  int32_t total = 0;
  auto fail = [&total] {
    logError("Configuration data is truncated or malformed");
    return total < 0 ? total : -1;
  };
  uint8_t flags[2] = {0, 0};
  uint32_t categoryCount = 0;
  if (!addCount(total, stream.readExact(flags, 2)) ||
      !addCount(total, stream.readValue(categoryCount))) {
    return fail();
  }
  saveRequest = flags[0];
  reloadRequest = flags[1];
  // Counts come from the data: every entry takes bytes, so a count larger
  // than the data ends in a failed read, never in a long loop.
  for (uint32_t c = 0; c < categoryCount; ++c) {
    std::string name, comment;
    uint32_t variableCount = 0;
    if (!addCount(total, stream.readString16(name)) ||
        !addCount(total, stream.readString16(comment)) ||
        !addCount(total, stream.readValue(variableCount))) {
      return fail();
    }
    ConfigCategory& cat = category(name);
    cat.setComment(comment);
    for (uint32_t v = 0; v < variableCount; ++v) {
      uint8_t lock = 0;
      std::string key, note, value;
      if (!addCount(total, stream.readValue(lock)) || !addCount(total, stream.readString16(key)) ||
          !addCount(total, stream.readString16(note)) ||
          !addCount(total, stream.readString16(value))) {
        return fail();
      }
      ConfigVariable& var = cat.variable(key, lock);
      var.setLock(0);
      var.setText(value);
      var.setLock(lock);
      var.setComment(note);
    }
  }
  return total;
}

int32_t ConfigStore::writeBinary(DataStream& stream) const {
  int32_t total = 0;
  const uint8_t flags[2] = {saveRequest, reloadRequest};
  if (!addCount(total, stream.writeExact(flags, 2)) ||
      !addCount(total, stream.writeValue(uint32_t(m_categories.size())))) {
    return total;
  }
  for (const auto& cat : m_categories) {
    if (!addCount(total, stream.writeString16(cat->name())) ||
        !addCount(total, stream.writeString16(cat->comment())) ||
        !addCount(total, stream.writeValue(uint32_t(cat->variables().size())))) {
      return total;
    }
    for (const auto& var : cat->variables()) {
      if (!addCount(total, stream.writeValue(var->lock())) ||
          !addCount(total, stream.writeString16(var->name())) ||
          !addCount(total, stream.writeString16(var->comment())) ||
          !addCount(total, stream.writeString16(var->value()))) {
        return total;
      }
    }
  }
  return total;
}

void ConfigStore::commit() {
  // Path slot 96: "setup.ini" in the per-user folder.
  const std::string path = g_paths ? g_paths->get(96) : std::string();
  if (saveRequest) {
    saveRequest = 0;
    writeFile(0, path);
  }
  if (reloadRequest) {
    reloadRequest = 0;
    readFile(path, false, false);
  }
}

namespace {
ConfigVariable& readerVariable(ConfigStore& store, const char* section, const char* key) {
  return store.category(section ? section : "").variable(key ? key : "", 1);
}
}  // namespace

float ConfigStore::readFloat(const char* section, const char* key, float def) {
  float value = def;
  readerVariable(*this, section, key).readFloat(value, def);
  return value;
}

int ConfigStore::readInt(const char* section, const char* key, int def) {
  int32_t value = def;
  readerVariable(*this, section, key).readInt(value, def);
  return value;
}

bool ConfigStore::readBool(const char* section, const char* key, bool def) {
  bool value = def;
  readerVariable(*this, section, key).readBool(value, def);
  return value;
}

std::string ConfigStore::readString(const char* section, const char* key, const std::string& def) {
  std::string value;
  readerVariable(*this, section, key).readString(value, def);
  return value;
}
