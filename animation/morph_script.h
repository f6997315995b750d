// Script class "Morph" and the global "morphs": scripts list the lip-sync
// tracks (".lip" files) the file database holds.
#pragma once

#include <cstdint>
#include <string>

struct lua_State;

class MorphScript {
 public:
  // "count": the ".lip" files of the file database (0 without one).
  int32_t count() const;
  // "name": the name of the index-th of them, counting from 1; "Invalid
  // INDEX" outside 1..count, "Invalid index" when the database has no such
  // file.
  std::string name(int32_t index) const;
};

// Registers the class and publishes `morphs` as "morphs". The object must
// outlive the state; the script bindings keep it.
void registerMorphScript(lua_State* state, MorphScript& morphs);
