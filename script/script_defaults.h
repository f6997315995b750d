// The built-in default trees of the script variables: one compressed block
// per domain (0 globals, 1 locales), holding the tree in its stream form. The
// blocks are compiled at build time from the readable sources in
// script/defaults/ by tools/script_defaults.
#pragma once

#include <cstdint>
#include <string>

class DataStream;

// Writes the block of a domain (any domain but 1 is the globals) to `out`;
// the bytes written or a negative error.
int32_t writeDefaultsBlock(int domain, DataStream& out);

// Whether the block of a domain is replaced (script_test below).
bool defaultsBlockReplaced(int domain);

// Written by the build: the compiled blocks.
int32_t writeBuiltinDefaultsBlock(int domain, DataStream& out);

namespace script_test {
// Replaces the block of a domain by these bytes until called with null.
void overrideDefaultsBlock(int domain, const std::string* bytes);
}  // namespace script_test
