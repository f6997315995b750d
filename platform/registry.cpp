#include "platform/registry.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"

namespace platform {

struct RegistryKeyObject {
  std::string path;  // below the root, "\" separated, as first created
  bool writable = false;
  bool isRoot = false;
};

namespace {

RegistryKeyObject g_localMachine{std::string(), true, true};
std::mutex g_registryLock;

const char kRootName[] = "HKEY_LOCAL_MACHINE";

struct Value {
  std::string name;
  uint32_t type = REG_SZ;
  std::string text;    // REG_SZ
  uint32_t number = 0;  // REG_DWORD
};

struct Key {
  std::string path;
  std::vector<Value> values;
};

// Normalises a key path: "/" as "\", no empty components.
std::string cleanPath(const std::string& path) {
  std::string out;
  std::string part;
  auto flushPart = [&] {
    if (part.empty()) return;
    if (!out.empty()) out += '\\';
    out += part;
    part.clear();
  };
  for (char c : path) {
    if (c == '\\' || c == '/') {
      flushPart();
    } else {
      part += c;
    }
  }
  flushPart();
  return out;
}

bool samePath(const std::string& a, const std::string& b) { return compareNoCase(a, b) == 0; }

std::string storePath() {
  std::string dir;
  if (!SHGetFolderPathA(&dir, false)) return std::string();
  return toHostPath(dir) + "/registry.txt";
}

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Reads a quoted text at `at` ("\\" and "\"" escaped); false when malformed.
bool readQuoted(const std::string& line, size_t& at, std::string* out) {
  if (at >= line.size() || line[at] != '"') return false;
  out->clear();
  for (++at; at < line.size(); ++at) {
    char c = line[at];
    if (c == '"') {
      ++at;
      return true;
    }
    if (c == '\\' && at + 1 < line.size()) c = line[++at];
    *out += c;
  }
  return false;
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

bool parseValue(const std::string& line, Value* v) {
  size_t at = 0;
  if (!readQuoted(line, at, &v->name)) return false;
  while (at < line.size() && line[at] == ' ') ++at;
  if (at >= line.size() || line[at] != '=') return false;
  ++at;
  while (at < line.size() && line[at] == ' ') ++at;
  if (line.compare(at, 6, "dword:") == 0) {
    std::string digits = trim(line.substr(at + 6));
    if (digits.empty() || digits.size() > 8) return false;
    uint32_t n = 0;
    for (char c : digits) {
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                             : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return false;
      n = n << 4 | uint32_t(d);
    }
    v->type = REG_DWORD;
    v->number = n;
    return true;
  }
  v->type = REG_SZ;
  return readQuoted(line, at, &v->text);
}

Key* findKey(std::vector<Key>& keys, const std::string& path) {
  for (Key& k : keys) {
    if (samePath(k.path, path)) return &k;
  }
  return nullptr;
}

// The stored key of that path, added when there is none.
Key& keyFor(std::vector<Key>& keys, const std::string& path) {
  if (Key* k = findKey(keys, path)) return *k;
  keys.push_back(Key{path, {}});
  return keys.back();
}

// Sets a value of the key, replacing one of the same name.
void putValue(Key& key, const Value& value) {
  for (Value& old : key.values) {
    if (samePath(old.name, value.name)) {
      old = value;
      return;
    }
  }
  key.values.push_back(value);
}

std::vector<Key> loadStore() {
  std::vector<Key> keys;
  std::string file = storePath();
  if (file.empty()) return keys;
  std::ifstream in(file, std::ios::binary);
  std::string raw;
  Key* current = nullptr;
  const std::string prefix = std::string(kRootName) + "\\";
  while (std::getline(in, raw)) {
    std::string line = trim(raw);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[' && line.back() == ']') {
      std::string name = line.substr(1, line.size() - 2);
      current = nullptr;
      if (compareNoCase(name.substr(0, prefix.size()), prefix) != 0) continue;
      std::string path = cleanPath(name.substr(prefix.size()));
      if (!path.empty()) current = &keyFor(keys, path);
      continue;
    }
    Value v;
    if (current && parseValue(line, &v)) putValue(*current, v);
  }
  return keys;
}

bool saveStore(const std::vector<Key>& keys) {
  std::string file = storePath();
  if (file.empty()) return false;
  std::ostringstream out;
  out << "; The registry of the platform layer (HKEY_LOCAL_MACHINE only).\n";
  for (const Key& k : keys) {
    out << "\n[" << kRootName << "\\" << k.path << "]\n";
    for (const Value& v : k.values) {
      out << quoted(v.name) << "=";
      if (v.type == REG_DWORD) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "dword:%08x", v.number);
        out << digits << "\n";
      } else {
        out << quoted(v.text) << "\n";
      }
    }
  }
  // The whole store is rewritten at each change: it goes to a file beside
  // the store that replaces it only once complete, so a failed write leaves
  // every key as it was.
  const std::string temporary = file + ".tmp";
  {
    std::ofstream f(temporary, std::ios::binary | std::ios::trunc);
    f << out.str();
    f.flush();
    if (!f) {
      std::remove(temporary.c_str());
      return false;
    }
  }
  if (std::rename(temporary.c_str(), file.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

// A name that can stand in the store's text form: a line break would end
// its section or value line early and move the rest under another key.
bool storableName(const char* name) {
  for (const char* c = name; c && *c; ++c) {
    if (static_cast<unsigned char>(*c) < 0x20) return false;
  }
  return true;
}

// A key exists when it is stored or lies above a stored key.
bool keyExists(const std::vector<Key>& keys, const std::string& path) {
  for (const Key& k : keys) {
    if (samePath(k.path, path)) return true;
    if (k.path.size() > path.size() && k.path[path.size()] == '\\' &&
        samePath(k.path.substr(0, path.size()), path)) {
      return true;
    }
  }
  return false;
}

bool validKey(HKEY key) { return key != nullptr; }

std::string fullPath(HKEY root, const char* subKey) {
  std::string sub = cleanPath(subKey ? subKey : "");
  if (root->isRoot || root->path.empty()) return sub;
  return sub.empty() ? root->path : root->path + "\\" + sub;
}

}  // namespace

HKEY const HKEY_LOCAL_MACHINE = &g_localMachine;

LONG RegOpenKeyExA(HKEY root, const char* subKey, uint32_t, uint32_t access, HKEY* out) {
  if (!out) return LONG(ERROR_INVALID_PARAMETER);
  *out = nullptr;
  if (!validKey(root)) return LONG(ERROR_INVALID_HANDLE);
  if (!storableName(subKey)) return LONG(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> g(g_registryLock);
  std::string path = fullPath(root, subKey);
  if (!path.empty() && !keyExists(loadStore(), path)) return LONG(ERROR_FILE_NOT_FOUND);
  *out = new RegistryKeyObject{path, (access & KEY_SET_VALUE) != 0, false};
  return LONG(ERROR_SUCCESS);
}

LONG RegCreateKeyExA(HKEY root, const char* subKey, uint32_t, uint32_t access, HKEY* out,
                     uint32_t* disposition) {
  if (!out) return LONG(ERROR_INVALID_PARAMETER);
  *out = nullptr;
  if (!validKey(root)) return LONG(ERROR_INVALID_HANDLE);
  if (!storableName(subKey)) return LONG(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> g(g_registryLock);
  std::string path = fullPath(root, subKey);
  if (path.empty()) return LONG(ERROR_INVALID_PARAMETER);
  std::vector<Key> keys = loadStore();
  bool exists = keyExists(keys, path);
  if (!exists) {
    keyFor(keys, path);
    if (!saveStore(keys)) return LONG(ERROR_ACCESS_DENIED);
  }
  if (disposition) *disposition = exists ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  *out = new RegistryKeyObject{path, (access & KEY_SET_VALUE) != 0, false};
  return LONG(ERROR_SUCCESS);
}

LONG RegQueryValueExA(HKEY key, const char* name, uint32_t* type, void* data, uint32_t* size) {
  if (!validKey(key)) return LONG(ERROR_INVALID_HANDLE);
  if (data && !size) return LONG(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> g(g_registryLock);
  std::vector<Key> keys = loadStore();
  Key* k = findKey(keys, key->path);
  const Value* v = nullptr;
  if (k) {
    for (const Value& each : k->values) {
      if (samePath(each.name, name ? name : "")) v = &each;
    }
  }
  if (!v) return LONG(ERROR_FILE_NOT_FOUND);
  std::string bytes;
  if (v->type == REG_DWORD) {
    for (int i = 0; i < 4; ++i) bytes += char(v->number >> (8 * i));
  } else {
    bytes = v->text;
    bytes += '\0';
  }
  if (type) *type = v->type;
  uint32_t needed = uint32_t(bytes.size());
  if (!data) {
    if (size) *size = needed;
    return LONG(ERROR_SUCCESS);
  }
  if (*size < needed) {
    *size = needed;
    return LONG(ERROR_MORE_DATA);
  }
  std::memcpy(data, bytes.data(), needed);
  *size = needed;
  return LONG(ERROR_SUCCESS);
}

LONG RegSetValueExA(HKEY key, const char* name, uint32_t type, const void* data, uint32_t size) {
  if (!validKey(key) || key->isRoot) return LONG(ERROR_INVALID_HANDLE);
  if (!key->writable) return LONG(ERROR_ACCESS_DENIED);
  if (!storableName(name) || (!data && size) || (type == REG_DWORD && size != 4) ||
      (type != REG_DWORD && type != REG_SZ)) {
    return LONG(ERROR_INVALID_PARAMETER);
  }
  Value v;
  v.name = name ? name : "";
  v.type = type;
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (type == REG_DWORD) {
    v.number = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
               uint32_t(bytes[3]) << 24;
  } else if (bytes) {
    const char* text = reinterpret_cast<const char*>(bytes);
    v.text.assign(text, strnlen(text, size));
  }
  std::lock_guard<std::mutex> g(g_registryLock);
  std::vector<Key> keys = loadStore();
  putValue(keyFor(keys, key->path), v);
  return saveStore(keys) ? LONG(ERROR_SUCCESS) : LONG(ERROR_ACCESS_DENIED);
}

LONG RegCloseKey(HKEY key) {
  if (!validKey(key)) return LONG(ERROR_INVALID_HANDLE);
  if (!key->isRoot) delete key;
  return LONG(ERROR_SUCCESS);
}

namespace test {
std::string registryFilePath() { return storePath(); }
}  // namespace test

}  // namespace platform
