// The animations of the module payload: a u32 count and each animation's
// record, in the order of the module's sorted animation array.
#pragma once

#include <cstdint>

class FieldReader;
class FieldWriter;
class SFModuleScript;

FieldWriter& writeSfModuleAnimations(FieldWriter& w, const SFModuleScript& module);
// Replaces the module's animations with the saved ones; a record that does
// not go through (an easing index outside the table among them) fails.
FieldReader& readSfModuleAnimations(FieldReader& r, SFModuleScript& module);
