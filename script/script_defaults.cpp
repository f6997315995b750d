/*
 * Writes the defaults block of a domain, taking replacement bytes when some are set and the
 * built-in block otherwise.
 */
#include "script/script_defaults.h"

#include <memory>

#include "core/data_stream.h"

namespace {
std::unique_ptr<std::string> g_override[2];
}

int32_t writeDefaultsBlock(int domain, DataStream& out) {
  int slot = domain == 1 ? 1 : 0;
  if (const std::string* bytes = g_override[slot].get()) {
    // An empty replacement still counts as one: nothing is written and the built-in block is not
    // used.
    if (bytes->empty()) return 0;
    return out.writeExact(bytes->data(), int32_t(bytes->size()));
  }
  return writeBuiltinDefaultsBlock(slot, out);
}

bool defaultsBlockReplaced(int domain) { return g_override[domain == 1 ? 1 : 0] != nullptr; }

void script_test::overrideDefaultsBlock(int domain, const std::string* bytes) {
  int slot = domain == 1 ? 1 : 0;
  g_override[slot].reset(bytes ? new std::string(*bytes) : nullptr);
}
