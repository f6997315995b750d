// Lookups of script variable cells for engine code: by dotted path and
// element index from a given cell. The lookups by domain and the typed cell
// accessors are members of ScriptVariables (script_variables.h).
#pragma once

#include <cstdint>

class ScriptVariable;

// The cell at `path` below `cell` (index < 0) or its child number index + 1.
// Without `noTest` a missing path or element gives null quietly; with it the
// lookup runs directly and reports its miss.
ScriptVariable* findVariableCell(ScriptVariable* cell, int32_t index, const char* path,
                                 bool noTest);
// Sets the cell's wide text (the interface's text input box); true.
bool setCellWString(ScriptVariable* cell, const char16_t* text);
