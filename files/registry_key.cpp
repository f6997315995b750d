/*
 * Wraps one registry handle, which the opening methods fill and the value methods use. Opening or
 * creating first closes the key held before, so an object owns at most one handle. A null handle
 * marks the closed state, in which reads and writes return false without calling the registry.
 */
#include "files/registry_key.h"

#include <cstring>

using namespace platform;

bool RegistryKey::open(HKEY root, const char* subKey) {
  close();
  // After the read-only fallback the key still counts as open, but writeValue then returns false
  // for lack of access.
  if (RegOpenKeyExA(root, subKey, 0, KEY_ALL_ACCESS, &m_key) != LONG(ERROR_SUCCESS) &&
      RegOpenKeyExA(root, subKey, 0, KEY_READ, &m_key) != LONG(ERROR_SUCCESS)) {
    m_key = nullptr;
  }
  return isOpen();
}

bool RegistryKey::create(HKEY root, const char* subKey) {
  close();
  uint32_t disposition = 0;
  if (RegCreateKeyExA(root, subKey, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, &m_key,
                      &disposition) != LONG(ERROR_SUCCESS)) {
    m_key = nullptr;
  }
  m_created = isOpen() && disposition == REG_CREATED_NEW_KEY;
  return isOpen();
}

bool RegistryKey::readValue(const char* name, uint32_t* out) const {
  if (!m_key || !out) return false;
  uint32_t size = sizeof *out;
  return RegQueryValueExA(m_key, name, nullptr, out, &size) == LONG(ERROR_SUCCESS);
}

bool RegistryKey::writeValue(const char* name, uint32_t value) {
  if (!m_key) return false;
  return RegSetValueExA(m_key, name, REG_DWORD, &value, sizeof value) == LONG(ERROR_SUCCESS);
}

bool RegistryKey::readString(const char* name, std::string* out) const {
  if (!m_key || !out) return false;
  char buffer[2048] = {};
  uint32_t size = sizeof buffer;
  if (RegQueryValueExA(m_key, name, nullptr, buffer, &size) != LONG(ERROR_SUCCESS)) return false;
  // Registry text may be stored without a terminating zero, so the scan is bounded by the buffer.
  out->assign(buffer, strnlen(buffer, sizeof buffer));
  return true;
}

void RegistryKey::close() {
  if (m_key) RegCloseKey(m_key);
  m_key = nullptr;
  m_created = false;
}
