// Links between game objects: setting, evaluation against the target's
// current position, and the link fields of an object record.
#include "objects/object_link.h"

#include <cstring>

#include "core/field_io.h"
#include "core/matrix_fields.h"
#include "core/log.h"
#include "core/text_helpers.h"
#include "objects/game_object.h"

namespace {

// The link's fixed fields: target handle, local transform and the bone
// name's length.
constexpr size_t kFixedBytes = 4 + 48 + 2;

}  // namespace

ObjectLink::ObjectLink(GameObject* owner) : m_owner(owner) {}

bool ObjectLink::set(GameObject* target, const Matrix34& local, const char* boneName) {
  m_target.reset();
  std::memset(m_boneName, 0, sizeof m_boneName);
  if (boneName) copyToNameBuffer(m_boneName, boneName);
  m_target.bind(target);
  m_local = local;
  return true;
}

bool ObjectLink::clear() {
  m_target.reset();
  std::memset(m_boneName, 0, sizeof m_boneName);
  return true;
}

bool ObjectLink::evaluate(Matrix34& out) {
  out = Matrix34(1.0f);
  if (m_target.isNull()) return false;
  GameObject* target = m_target.get();
  if (!target) {
    clear();
    return logError(
        "Can't evaluate linked object [%s] position: Parent object deleted. Release link",
        m_owner->instanceName());
  }
  if (!target->isDisplayed()) return false;
  Matrix34 parent(1.0f);
  if (m_boneName[0]) {
    const int32_t bone = target->findBone(m_boneName);
    const bool found =
        bone < 0 ? target->getWorldTransform(parent) : target->getBoneWorldTransform(parent, bone);
    if (!found) {
      m_target.reset();
      return logError("Can't link [%s] to <%s>->[%s]. Remove this link", m_owner->instanceName(),
                      m_boneName, target->instanceName());
    }
  } else if (!target->getWorldTransform(parent)) {
    m_target.reset();
    return logError("Can't link [%s] to [%s] bone. Remove this link", m_owner->instanceName(),
                    target->instanceName());
  }
  out = m_local;
  parent.transform(out);
  return true;
}

int32_t ObjectLink::save(DataStream& stream) const {
  // Saved with every object: the fixed fields go through the stream in one
  // piece.
  const size_t length = std::strlen(m_boneName);
  FieldPack<kFixedBytes> p;
  p.u32(m_target.value());
  writeMatrix34(p, m_local);
  p.u16(uint16_t(length));
  FieldWriter w(stream);
  w.put(p).bytes(m_boneName, int32_t(length));
  return w.result();
}

int32_t ObjectLink::load(DataStream& stream) {
  std::memset(m_boneName, 0, sizeof m_boneName);
  FieldReader r(stream);
  uint32_t target = 0;
  Matrix34 local(0.0f);
  uint16_t length = 0;
  {
    FieldUnpack<kFixedBytes> u(r);
    u.u32(target);
    readMatrix34(u, local);
    u.u16(length);
  }
  // The writer never stores more than the field holds; a longer name is
  // cut at the field's end and the rest of it skipped.
  const int32_t kept = length < kBoneNameMax ? length : int32_t(kBoneNameMax);
  r.bytes(m_boneName, kept);
  char surplus[256];
  for (int32_t left = length - kept; left > 0 && r; left -= int32_t(sizeof surplus)) {
    r.bytes(surplus, left < int32_t(sizeof surplus) ? left : int32_t(sizeof surplus));
  }
  if (!r) {
    std::memset(m_boneName, 0, sizeof m_boneName);
    return r.result();
  }
  m_target = ObjectHandle(target);
  m_local = local;
  return r.result();
}

bool linkWouldLoop(GameObject* parent, const GameObject* object) {
  GameObject* at = parent;
  for (int steps = 0; at && steps < 256; ++steps) {
    if (at == object) return true;
    const ObjectHandle next = at->link().target();
    at = next.isNull() ? nullptr : next.get();
  }
  return at != nullptr;
}
