// The walk over shader byte code that every reader of it shares: from the
// version token to the end token, stepping over comments by their length
// and over instructions of shader model 2 and later by theirs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// The number of tokens up to and with the end token when it lies within
// the first `available` tokens, else 0. The first token is the version
// token and is not checked here.
size_t shaderTokenCount(const uint32_t* function, size_t available);

}  // namespace platform
