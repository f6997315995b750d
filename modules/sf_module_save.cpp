// The module payload of a saved game: the object's flags, then the script
// state field by field. Items come back through the interface registry's
// creation for loading, their references once the whole payload is in.
#include <algorithm>
#include <unordered_set>

#include "core/field_io.h"
#include "core/log.h"
#include "core/matrix_fields.h"
#include "core/record_refusal.h"
#include "core/text_fields.h"
#include "modules/sf_module.h"
#include "modules/sf_module_call_record.h"
#include "modules/sf_module_save_animations.h"
#include "modules/sf_module_script.h"
#include "objects/game_object_type.h"
#include "objects/object_repository.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_script_data_item.h"

namespace {

// The fewest bytes of an item record: both flag words and an empty name.
constexpr int32_t kSfvItemMinBytes = 4 + 4 + 2;

void sfvWriteBox(FieldWriter& w, const SFModuleScript::Box& b) {
  w.f32(b.x).f32(b.y).f32(b.w).f32(b.h).f32(b.r).f32(b.cx).f32(b.cy);
  w.f32(b.minOrder).f32(b.maxOrder).f32(b.topOrder);
}

void sfvReadBox(FieldReader& r, SFModuleScript::Box& b) {
  r.f32(b.x).f32(b.y).f32(b.w).f32(b.h).f32(b.r).f32(b.cx).f32(b.cy);
  r.f32(b.minOrder).f32(b.maxOrder).f32(b.topOrder);
}

void sfvWriteItems(FieldWriter& w, const std::vector<StillFrameScriptDataItem*>& items) {
  w.u32(uint32_t(items.size()));
  for (const StillFrameScriptDataItem* item : items) {
    if (!w) break;
    w.add(item->save(w.stream()));
  }
}

// A chain-frame mark stands for a chain that names the item. Read from a
// saved game it is kept only where a chain of the payload names the item:
// any other would keep the item from ever being deleted.
void sfvKeepNamedChainFrames(const std::vector<StillFrameScriptDataItem*>& items,
                             const std::vector<StillFrameScriptDataItem*>& forgotten) {
  std::unordered_set<const StillFrameScriptDataItem*> named;
  for (const auto* list : {&items, &forgotten}) {
    for (const StillFrameScriptDataItem* item : *list) {
      for (size_t c = 0; c < item->frames.chainCount(); ++c) {
        for (const StillFrameScriptDataItem* frame : item->frames.chain(c).frames) {
          named.insert(frame);
        }
      }
    }
  }
  for (const auto* list : {&items, &forgotten}) {
    for (StillFrameScriptDataItem* item : *list) {
      if (!named.count(item)) item->frames.flags &= ~StillFrameFrames::kChainFrame;
    }
  }
}

}  // namespace

int32_t SFModule::save(DataStream& stream) {
  FieldWriter w(stream);
  w.u32(flags);
  if (w) w.add(m_script->save(stream));
  return w.result();
}

int32_t SFModule::load(DataStream& stream) {
  FieldReader r(stream);
  uint32_t stored = 0;
  if (!r.u32(stored)) {
    logError("Can't load module [%s]: save data is broken in its object flags",
             codeName().c_str());
    return r.result();
  }
  // Registration is the restore's business, never the saved game's.
  flags = stored & ~kRegistered;
  r.add(m_script->load(stream));
  return r.result();
}

int32_t SFModuleScript::save(DataStream& stream) const {
  FieldWriter w(stream);
  w.u32(uint32_t(orderValue)).u32(uint32_t(tag)).u32(flags);
  for (float c : clip) w.f32(c);
  if (w) w.add(transform.write(stream));
  w.f32(alphaValue);
  writeMatrix34(w, baseMatrix);
  writeMatrix34(w, parentMatrix);
  w.f32(inheritedAlpha);
  writeCutText(w, 2, exclusiveChild, kNameMax);
  writeCutText(w, 2, owner, kNameMax);
  writeCutText(w, 2, openArgument, kNameMax);
  sfvWriteItems(w, m_items);
  sfvWriteItems(w, m_forgotten);
  writeSfModuleAnimations(w, *this);
  w.u32(uint32_t(delayedCalls.size()));
  for (const SFModuleDelayedCall& call : delayedCalls) writeSfModuleCall(w, call);
  if (w) w.add(variables.write(stream));
  w.u32(uint32_t(children.size()));
  for (ObjectHandle child : children) w.u32(child.value());
  w.u32(top.value());
  sfvWriteBox(w, box);
  return w.result();
}

int32_t SFModuleScript::load(DataStream& stream) {
  // One line says why a payload is refused: a nested reader's own, or this
  // one naming the field.
  RecordRefusal refusal;
  const char* field = "order, tag, flags and clip";
  auto refuse = [&](int32_t result) {
    return refusal.refuse(result, "Can't load module [%s]: save data is broken in its %s",
                          codeName().c_str(), field);
  };
  FieldReader r(stream);
  uint32_t order = 0, savedTag = 0, savedFlags = 0;
  r.u32(order).u32(savedTag).u32(savedFlags);
  float savedClip[4] = {};
  for (float& c : savedClip) r.f32(c);
  if (!r) return refuse(r.result());
  field = "transform";
  r.add(transform.read(stream));
  if (!r) return refuse(r.result());
  field = "alpha and matrices";
  r.f32(alphaValue);
  readMatrix34(r, baseMatrix);
  readMatrix34(r, parentMatrix);
  r.f32(inheritedAlpha);
  if (!r) return refuse(r.result());
  field = "exclusive, owner and source names";
  readCutText(r, 2, exclusiveChild, kNameMax);
  readCutText(r, 2, owner, kNameMax);
  readCutText(r, 2, openArgument, kNameMax);
  if (!r) return refuse(r.result());
  orderValue = int32_t(order);
  tag = int32_t(savedTag);
  // A saved module is never an instance module: those are not saved.
  flags = savedFlags & ~kInstance;
  std::copy(savedClip, savedClip + 4, clip);

  StillFrameData* registry = StillFrameData::current();
  auto readItems = [&](std::vector<StillFrameScriptDataItem*>& into, const char* what) {
    field = what;
    uint32_t count = 0;
    if (!r.count(count, kSfvItemMinBytes)) return;
    if (count && !registry) {
      logError("Can't load module [%s] items: no interface registry", codeName().c_str());
      r.fail();
      return;
    }
    for (uint32_t i = 0; i < count && r; ++i) {
      StillFrameScriptDataItem* item = registry->createForLoad(this);
      r.add(item->load(stream));
      if (r) {
        into.push_back(item);
      } else {
        // A record that failed was never live: no handler of it runs, and
        // a chain-frame mark it read names no chain, so nothing may keep it
        // from going.
        item->flags2 &= ~StillFrameScriptDataItem::kInOwnHandler;
        item->frames.flags &= ~StillFrameFrames::kChainFrame;
        registry->deleteItem(item, true);
      }
    }
  };
  readItems(m_items, "items");
  if (r) readItems(m_forgotten, "forgotten items");
  if (r) {
    field = "animations";
    readSfModuleAnimations(r, *this);
  }

  if (r) {
    field = "delayed calls";
    uint32_t calls = 0;
    r.count(calls, kSfModuleCallMinBytes);
    for (uint32_t i = 0; i < calls && r; ++i) {
      SFModuleDelayedCall call;
      readSfModuleCall(r, call);
      // The saved locked byte is kept; the lock count knows nothing of it.
      if (r) delayedCalls.push_back(std::move(call));
    }
  }
  if (r) {
    field = "variables";
    r.add(variables.read(stream));
  }

  std::vector<ObjectHandle> savedChildren;
  if (r) {
    field = "child modules";
    uint32_t childCount = 0;
    r.count(childCount, 4);
    for (uint32_t i = 0; i < childCount && r; ++i) {
      uint32_t value = 0;
      if (r.u32(value)) savedChildren.emplace_back(value);
    }
  }
  uint32_t topValue = 0;
  Box savedBox;
  if (r) {
    field = "top module and box";
    r.u32(topValue);
    sfvReadBox(r, savedBox);
  }
  if (!r) {
    // The references point into items of this payload; none may be
    // resolved later.
    dropItemLinks();
    sfvKeepNamedChainFrames(m_items, m_forgotten);
    return refuse(r.result());
  }
  children.swap(savedChildren);
  top = ObjectHandle(topValue);
  box = savedBox;
  restoreItemLinks();
  sfvKeepNamedChainFrames(m_items, m_forgotten);
  return r.result();
}

void SFModuleScript::dropBadHandles() {
  auto isModule = [this](ObjectHandle handle) {
    if (handle.isNull() || !g_objects) return false;
    GameObject* object = g_objects->liveObject(handle.index());
    return object && object != &m_module && object->objectType() == GameObjectType_SFMODULE &&
           dynamic_cast<SFModule*>(object) != nullptr;
  };
  std::vector<ObjectHandle> kept;
  for (ObjectHandle child : children) {
    const bool twice = std::find(kept.begin(), kept.end(), child) != kept.end();
    if (!twice && isModule(child)) {
      kept.push_back(child);
    } else {
      logError("Module [%s]: saved child handle %u dropped", codeName().c_str(), child.value());
    }
  }
  children.swap(kept);
  if (!top.isNull() && !isModule(top)) {
    logError("Module [%s]: saved top module handle %u dropped", codeName().c_str(), top.value());
    top.reset();
  }
}
