// The registry: keys under HKEY_LOCAL_MACHINE (the only root the program
// uses) with string and double-word values. The store is a plain text file,
// "registry.txt" in the application-data folder ($XDG_DATA_HOME, or
// ~/.local/share), read at every open and written back at every change, so a
// person or a test can set values by editing it:
//
//   [HKEY_LOCAL_MACHINE\Software\Company\Game]
//   "lang"="de"
//   "count"=dword:0000000a
//
// Key and value names match without regard to case; names holding control
// characters (a line break would split their line) are refused with
// ERROR_INVALID_PARAMETER. A change is written beside the file, which it then
// replaces, so a failed write keeps the previous store. Lines that are not a
// section or a value ("; comments" among them) are ignored. Reads of absent
// keys or values fail with ERROR_FILE_NOT_FOUND, as they would on Windows.
#pragma once

#include <cstdint>
#include <string>

#include "platform/files.h"  // the error codes

namespace platform {

struct RegistryKeyObject;
using HKEY = RegistryKeyObject*;
extern HKEY const HKEY_LOCAL_MACHINE;

using LONG = int32_t;

constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
constexpr uint32_t KEY_SET_VALUE = 0x0002;
constexpr uint32_t KEY_READ = 0x20019;
constexpr uint32_t KEY_WRITE = 0x20006;
constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;
constexpr uint32_t REG_OPTION_NON_VOLATILE = 0;
constexpr uint32_t REG_CREATED_NEW_KEY = 1;
constexpr uint32_t REG_OPENED_EXISTING_KEY = 2;
constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_DWORD = 4;

LONG RegOpenKeyExA(HKEY root, const char* subKey, uint32_t options, uint32_t access, HKEY* out);
LONG RegCreateKeyExA(HKEY root, const char* subKey, uint32_t options, uint32_t access, HKEY* out,
                     uint32_t* disposition);
// With `data` null only the size is told. A buffer too small fails with
// ERROR_MORE_DATA and the needed size. String data ends with its terminator.
LONG RegQueryValueExA(HKEY key, const char* name, uint32_t* type, void* data, uint32_t* size);
// REG_SZ (up to the first terminator) and REG_DWORD (4 bytes) are stored.
LONG RegSetValueExA(HKEY key, const char* name, uint32_t type, const void* data, uint32_t size);
LONG RegCloseKey(HKEY key);

namespace test {
// The host path of the store's file for the current environment.
std::string registryFilePath();
}  // namespace test

}  // namespace platform
