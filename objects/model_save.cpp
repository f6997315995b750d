// The model's part of a saved game: its payload written field by field and
// read back into a model made for loading, and the eight bytes of an element.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/field_io.h"
#include "core/matrix_fields.h"
#include "core/log.h"
#include "core/text_fields.h"
#include "geometry/zelk_model.h"
#include "objects/handle_list_fields.h"
#include "objects/model.h"
#include "objects/model_element.h"

namespace {

// The lip-sync player's marker: a player's own payload follows 256; 2048
// stands alone. The animation core writes and reads players; while it is
// not connected, a saved player cannot be read.
constexpr uint32_t kMorphFollows = 256;
constexpr uint32_t kMorphNone = 2048;

// The model's fixed fields after its name: placement, scale, look and walk
// distances and the reserved word; written with the empty reserved name's
// length, the area and the flags after them.
constexpr size_t kPlacementBytes = 48 + 12 + 12;
constexpr size_t kPlacementAndFlagsBytes = kPlacementBytes + 2 + 4 + 8;

// A u16-length name into a 128-byte field: at most 127 characters are kept
// and the surplus bytes are skipped, so a longer name cannot overrun it. A
// zero byte inside the stored name ends it, as it would the fixed field.
// Read straight into the field: a model has three of them.
void readName(FieldReader& r, char (&field)[Model::kNameMax + 1]) {
  uint16_t length = 0;
  r.u16(length);
  if (r) {
    const int32_t left = r.remaining();
    if (left < 0 || uint32_t(length) > uint32_t(left)) r.fail();
  }
  if (!r) {
    std::memset(field, 0, sizeof(field));
    return;
  }
  const uint32_t kept = std::min<uint32_t>(length, Model::kNameMax);
  if (kept) r.bytes(field, int32_t(kept));
  char surplus[64];
  for (uint32_t rest = length - kept; rest > 0 && r;) {
    const uint32_t n = std::min<uint32_t>(rest, sizeof(surplus));
    r.bytes(surplus, int32_t(n));
    rest -= n;
  }
  if (!r) {
    std::memset(field, 0, sizeof(field));
    return;
  }
  const size_t used = strnlen(field, kept);
  std::memset(field + used, 0, sizeof(field) - used);
}

}  // namespace

int32_t ModelElement::save(DataStream& stream) const {
  FieldWriter w(stream);
  w.u32(flags).i32(currentLod);
  return w.result();
}

int32_t ModelElement::load(DataStream& stream) {
  FieldReader r(stream);
  uint32_t savedFlags = 0;
  int32_t lod = 0;
  r.u32(savedFlags).i32(lod);
  if (!r) return r.result();
  if (lod < 0 || lod >= kLods) {
    logError("Can't load model [%s] element [%i]: invalid lod [%i]", m_model.instanceName(),
             m_index, lod);
    return -1;
  }
  // The element comes back unpushed and outside any instancing group; its
  // lights are collected again by the first frame.
  flags = savedFlags & ~(kPushed | kInstancedDraw | kInstanced);
  currentLod = lod;
  lightSet = nullptr;
  lightHandles.clear();
  return r.result();
}

int32_t Model::save(DataStream& stream) {
  prefetchParts(false);
  FieldWriter w(stream);
  w.text16(m_instanceName);
  // The fixed fields after the name go through the stream in one piece.
  FieldPack<kPlacementAndFlagsBytes> p;
  writeMatrix34(p, m_world);
  p.f32(m_scale.x).f32(m_scale.y).f32(m_scale.z);
  p.f32(lookDistance).f32(walkDistance).u32(reserved);
  // The reserved name is always empty.
  p.u16(0);
  p.i32(areaIndex).u64(flags);
  w.put(p);
  if (!w) return w.result();
  w.add(writeModelProperty(property, stream));
  w.u32(uint32_t(elements.size()));
  for (const auto& element : elements) {
    if (!w) break;
    w.add(element->save(stream));
  }
  w.u32(m_controller ? uint32_t(m_controller->kind()) : uint32_t(ModelControllerType_NONE));
  if (w && m_controller) w.add(m_controller->save(stream));
  writeHandleList(w, attachments.lightHandles);
  writeHandleList(w, attachments.particleHandles);
  if (w) w.add(actionPoints.save(stream));
  if (w && m_animation) w.add(m_animation->save(stream));
  if (m_morph) {
    if (w) w.add(m_morph->save(stream));
  } else {
    w.u32(kMorphNone);
  }
  w.text16(m_currentLightSet);
  return w.result();
}

int32_t Model::load(DataStream& stream) {
  // Loading rebuilds the elements, which a registered model still draws.
  if (pushed()) {
    logError("Can't load model [%s]: Unregister before loading", m_instanceName);
    return -1;
  }
  FieldReader r(stream);
  readName(r, m_instanceName);
  {
    FieldUnpack<kPlacementBytes> u(r);
    readMatrix34(u, m_world);
    u.f32(m_scale.x).f32(m_scale.y).f32(m_scale.z);
    u.f32(lookDistance).f32(walkDistance).u32(reserved);
  }
  char reservedName[kNameMax + 1];
  readName(r, reservedName);
  r.i32(areaIndex).u64(flags);
  if (!r) return r.result();
  m_inverseWorld.setInverse(m_world);

  // Everything that depends on where the model is and what it is drawn
  // with is recomputed by the first frame; the scene's push registers it.
  flags |= kLightSetDue | kAreaDue | kLightsDue | kBoundsChanged | kMaterialsDue;
  flags &= ~(kPushed | kPlacedUnseen | kApplyingMaterials);

  r.add(readModelProperty(property, stream));
  if (!r) return r.result();

  uint32_t count = 0;
  r.count(count, 8);
  if (!r) return r.result();
  ZelkModelDefault* model = data();
  const uint32_t expected = model ? uint32_t(model->elements.size()) : 0;
  if (count != expected) {
    logError("Can't load model [%s]: saved elements count %u, but model [%s] has %u",
             m_instanceName, count, resourceName(), expected);
    return -1;
  }
  for (auto& element : elements) element->release();
  elements.clear();
  elements.reserve(count);
  for (uint32_t i = 0; i < count && r; ++i) {
    elements.push_back(std::make_unique<ModelElement>(*this, int32_t(i)));
    r.add(elements.back()->load(stream));
  }
  if (!r) return r.result();

  uint32_t kind = 0;
  r.u32(kind);
  if (!r) return r.result();
  // A controller's payload can only be read by the controller itself.
  if (!createController(int32_t(kind)) && kind != ModelControllerType_NONE) {
    logError("Can't load model [%s]: can't create controller of type [%u]", m_instanceName, kind);
    return -1;
  }
  if (m_controller) r.add(m_controller->load(stream));

  readHandleList(r, attachments.lightHandles);
  readHandleList(r, attachments.particleHandles);
  if (r) r.add(actionPoints.load(stream));
  if (r && m_animation) r.add(m_animation->load(stream));
  if (!r) return r.result();

  releaseMorph();
  if (MorphPlayerLoader loader = morphPlayerLoader()) {
    // The player comes back unpushed; the model's push pushes it again.
    std::unique_ptr<MorphPlayer> player;
    r.add(loader(stream, *this, player));
    if (!r) return r.result();
    m_morph = std::move(player);
    readName(r, m_currentLightSet);
    return r.result();
  }
  uint32_t marker = 0;
  r.u32(marker);
  if (!r) return r.result();
  if (marker == kMorphFollows) {
    logError("Can't load model [%s]: lip-sync player data can't be read", m_instanceName);
    return -1;
  }
  if (marker != kMorphNone) {
    logError("Can't load model [%s]: invalid lip-sync marker [%u]", m_instanceName, marker);
    return -1;
  }

  readName(r, m_currentLightSet);
  return r.result();
}
