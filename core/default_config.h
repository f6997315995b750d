// The built-in default configuration: the compressed block that the build
// packs from default_config.ini (the tool in tools/), in the binary form that
// `ConfigStore::readBinary` reads.
#pragma once

#include <cstdint>

extern const uint8_t kDefaultConfigBlock[];
extern const int32_t kDefaultConfigBlockSize;
