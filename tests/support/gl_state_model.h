// A model of the GL state a stream of recorded calls leaves (the part the
// OpenGL Direct3D device sets: capabilities, masks, functions, viewport and
// scissor box, bindings of units, samplers, buffers, vertex arrays,
// programs and framebuffers, what vertex arrays, samplers, textures,
// programs and framebuffers hold), to tell a call that changes it from one
// that sets what GL holds already.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

class GlStateModel {
 public:
  // Takes a call (its words and the bytes it handed over, as the recording
  // layer keeps them) into the model. True when the call has to be made:
  // it sets state to a value the model does not know GL to hold, or does
  // work of another kind (a draw, a clear, a copy, an upload, a wait);
  // false for a setter of what GL holds already and for a query.
  bool apply(const char* name, const std::vector<uint64_t>& args,
             const std::vector<uint8_t>& data);
  // For a call whose arguments are not known: it may have set anything.
  void forgetAll() { m_state.clear(); }

 private:
  using Key = std::vector<uint64_t>;
  using Value = std::vector<uint64_t>;
  // Keeps `value` under `key`; true when it is not what the key held.
  bool set(const Key& key, const Value& value);
  // The value held under `key`, or null when unknown.
  const Value* get(const Key& key) const;
  // The first word under `key`; false when unknown.
  bool word(const Key& key, uint64_t* out) const;
  // Drops every key that starts with `prefix`.
  void forget(const Key& prefix);
  // Every binding key (a key of `kind` whose value is `name`) back to 0,
  // as GL does when the object is deleted.
  void unbind(uint64_t kind, uint64_t name);

  std::map<Key, Value> m_state;
};
