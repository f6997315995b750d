// How one game object follows another: a target handle, the follower's
// transform relative to the target (or to one of its bones) and the bone's
// name. It is the last part of every object record of a saved game.
#pragma once

#include <cstdint>

#include "core/matrix34.h"
#include "objects/object_handle.h"

class DataStream;
class GameObject;

class ObjectLink {
 public:
  static constexpr size_t kBoneNameMax = 127;

  explicit ObjectLink(GameObject* owner);
  ObjectLink(const ObjectLink&) = delete;
  ObjectLink& operator=(const ObjectLink&) = delete;

  // Follows `target` (its bone `boneName` when one is given) at `local`.
  // No target is reported and leaves the link unset; true either way.
  bool set(GameObject* target, const Matrix34& local, const char* boneName);
  bool clear();
  // The owner's world transform from the target; false (with `out` the
  // identity) when there is no target, it is not shown, or it cannot give
  // its position. A target that is gone or cannot give its position unsets
  // the link with a logged error.
  bool evaluate(Matrix34& out);

  // The link fields of an object record: u32 target, twelve f32 of the
  // local transform, u16 bone name length and the name's bytes.
  int32_t save(DataStream& stream) const;
  int32_t load(DataStream& stream);

  ObjectHandle target() const { return m_target; }
  const Matrix34& local() const { return m_local; }
  const char* boneName() const { return m_boneName; }

 private:
  GameObject* m_owner;
  ObjectHandle m_target;
  // Meaningful only while a target is set.
  Matrix34 m_local{0.0f};
  char m_boneName[kBoneNameMax + 1] = {};
};

// Whether following the links from `parent` reaches `object`, so that
// linking `object` to `parent` would make the two follow each other for
// ever. A chain longer than any scene holds counts as a loop too.
bool linkWouldLoop(GameObject* parent, const GameObject* object);
