// The call record of saved modules: a delayed call or an animation's end
// call as function, two texts, the seconds left and the locked byte.
#pragma once

#include <cstdint>

class FieldReader;
class FieldWriter;
struct SFModuleDelayedCall;

// The function is kept to 127 characters (the rest of a longer stored name
// is skipped); the texts are of any length a u16 can state.
FieldWriter& writeSfModuleCall(FieldWriter& w, const SFModuleDelayedCall& call);
FieldReader& readSfModuleCall(FieldReader& r, SFModuleDelayedCall& call);
// The fewest bytes a record takes: three empty texts, time and lock.
constexpr int32_t kSfModuleCallMinBytes = 3 * 2 + 8 + 1;
