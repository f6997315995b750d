// What a script holds for a "Variable": a handle on a cell inside one of the
// trees (or a scratch cell). The handle does not own the cell; once the cell
// is released (its tree reloaded, its parent cleared) the handle resolves to
// null, so a script that kept it gets an error instead of freed memory.
// Bindings of other classes that take or give a "Variable" use this type.
#pragma once

#include <memory>

#include "script/script_variable.h"

struct VariableHandle {
  std::shared_ptr<VariableAnchor> anchor;

  VariableHandle() = default;
  explicit VariableHandle(ScriptVariable* cell) {
    if (cell) anchor = cell->anchor();
  }
  ScriptVariable* cell() const { return anchor ? anchor->cell : nullptr; }
};
