// The configuration store's categories, its binary form (the built-in
// default configuration), its commit and the settings readers' reads. The
// text form is in config_store_ini.cpp.
#include "core/config_store.h"

#include <algorithm>
#include <cstring>

#include "core/compressed_block.h"
#include "core/data_stream.h"
#include "core/default_config.h"
#include "core/field_io.h"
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

// A refused name as it goes into a log line: line breaks shown as escapes.
std::string printableName(const std::string& name) {
  std::string out;
  for (char c : name.substr(0, kConfigNameMax)) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

// The block that `loadDefaults` unpacks; tests may put another in place.
const uint8_t* g_defaultsData = nullptr;
int32_t g_defaultsSize = 0;

}  // namespace

bool isConfigName(const std::string& name) {
  const std::string field = fieldName(name);
  if (field.find_first_of("\r\n=") != std::string::npos) return false;
  // Brackets only as one index after a base name ("time[CacheRenderTime_MESH]"),
  // which no file can take for a category line.
  const size_t open = field.find('[');
  if (open == std::string::npos) return field.find(']') == std::string::npos;
  const size_t close = field.find(']');
  return open > 0 && close == field.size() - 1 && close > open + 1 &&
         field.find_first_of("[]", open + 1) == close;
}

ConfigCategory::ConfigCategory(const std::string& name) : m_name(fieldName(name)) {}

void ConfigCategory::writeComment(const char* format, ...) {
  va_list args;
  va_start(args, format);
  m_comment = "\r\n" + commentLines(format, args);
  va_end(args);
}

ConfigVariable& ConfigCategory::variable(const std::string& name, int lock) {
  if (!isConfigName(name)) {
    logError("Invalid configuration variable name [%s] in category [%s]",
             printableName(name).c_str(), m_name.c_str());
    m_refused = std::make_unique<ConfigVariable>(std::string(), lock == 1 ? 1 : 0);
    return *m_refused;
  }
  std::string key = fieldName(name);
  return findOrInsert(m_variables, key,
                      [&] { return std::make_unique<ConfigVariable>(key, lock == 1 ? 1 : 0); });
}

const ConfigVariable* ConfigCategory::find(const std::string& name) const {
  return findSorted(m_variables, fieldName(name));
}

ConfigCategory& ConfigStore::category(const std::string& name) {
  // A category line ends at its first "]", so a category has no index.
  if (!isConfigName(name) || fieldName(name).find_first_of("[]") != std::string::npos) {
    logError("Invalid configuration category name [%s]", printableName(name).c_str());
    m_refused = std::make_unique<ConfigCategory>(std::string());
    return *m_refused;
  }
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
  FieldReader r(stream);
  auto fail = [&r] {
    logError("Configuration data is truncated or malformed");
    return r.result();
  };
  uint8_t save = 0, reload = 0;
  uint32_t categoryCount = 0;
  if (!r.u8(save).u8(reload).u32(categoryCount)) return fail();
  saveRequest = save;
  reloadRequest = reload;
  // Counts come from the data: every entry takes bytes, so a count larger
  // than the data ends in a failed read, never in a long loop.
  for (uint32_t c = 0; c < categoryCount; ++c) {
    std::string name, comment;
    uint32_t variableCount = 0;
    if (!r.text16(name).text16(comment).u32(variableCount)) return fail();
    ConfigCategory& cat = category(name);
    cat.setComment(comment);
    for (uint32_t v = 0; v < variableCount; ++v) {
      uint8_t lock = 0;
      std::string key, note, value;
      if (!r.u8(lock).text16(key).text16(note).text16(value)) return fail();
      ConfigVariable& var = cat.variable(key, lock);
      var.setLock(0);
      var.setText(value);
      var.setLock(lock);
      var.setComment(note);
    }
  }
  return r.result();
}

int32_t ConfigStore::writeBinary(DataStream& stream) const {
  FieldWriter w(stream);
  w.u8(saveRequest).u8(reloadRequest).u32(uint32_t(m_categories.size()));
  for (const auto& cat : m_categories) {
    if (!w) break;
    w.text16(cat->name()).text16(cat->comment()).u32(uint32_t(cat->variables().size()));
    for (const auto& var : cat->variables()) {
      if (!w) break;
      w.u8(var->lock()).text16(var->name()).text16(var->comment()).text16(var->value());
    }
  }
  return w.result();
}

void ConfigStore::commit() {
  // "setup.ini" in the per-user folder.
  const std::string path = g_paths ? g_paths->get(PATH_SETUP_INI) : std::string();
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
