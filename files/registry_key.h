// A key of the registry (the program uses keys under HKEY_LOCAL_MACHINE
// only), opened or created, with 4-byte and string values.
#pragma once

#include <cstdint>
#include <string>

#include "platform/registry.h"

class RegistryKey {
 public:
  RegistryKey() = default;
  ~RegistryKey() { closeIfOpen(); }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // Opens with all access, or with read access when that is refused.
  bool open(platform::HKEY root, const char* subKey);
  // Opens or creates the key; `created()` tells whether it is new.
  bool create(platform::HKEY root, const char* subKey);
  bool isOpen() const { return m_key != nullptr; }
  bool created() const { return m_created; }

  // Reads a 4-byte value (of any type).
  bool readValue(const char* name, uint32_t* out) const;
  bool writeValue(const char* name, uint32_t value);
  // Reads a value of at most 2048 bytes as text.
  bool readString(const char* name, std::string* out) const;

  void close();
  void closeIfOpen() { close(); }

 private:
  platform::HKEY m_key = nullptr;
  bool m_created = false;
};
