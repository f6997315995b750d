// The writer of interface module data files (".sf"): the format the engine
// reads, field by field. The game never writes them; contentgen and the
// tests do.
#pragma once

#include <cstdint>

#include "modules/sf_module_data.h"

// The file: code name, class name, root group, root node. Bytes, or the
// first negative result; a name over 127 characters fails.
int32_t writeSfModuleData(const SFModuleDataHeader& data, DataStream& stream);
