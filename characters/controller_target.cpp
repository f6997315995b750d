// The target factory and record, the follower settings and the pose-only
// world and local targets.
#include "characters/controller_target.h"

#include "core/config_store.h"
#include "core/field_io.h"
#include "core/log.h"
#include "core/matrix_fields.h"

// Holds the follower settings in one shared record and turns controller targets into stream
// records and back. The settings keep their built-in values until readCompanionFollowSettings
// overwrites them from the configuration. Loading goes from the kind number to an empty object
// made by createControllerTarget, whose own load then fills it; writing puts out the same two
// parts in the same order. The two pose-only targets store their fields here, and each save must
// match its load field by field.
CompanionFollowSettings& companionFollowSettings() {
  static CompanionFollowSettings settings;
  return settings;
}

void readCompanionFollowSettings() {
  if (!g_config) return;
  ConfigStore& c = *g_config;
  CompanionFollowSettings& s = companionFollowSettings();
  s.maxSinAngleCompanion = c.readFloat("character", "max_sinangle_companion", 0.1f);
  s.distanceWalkCompanionCoeff = c.readFloat("character", "distance_walk_companion_coeff", 0.25f);
  s.distanceRunCompanionCoeff = c.readFloat("character", "distance_run_companion_coeff", 1.5f);
  s.companionUpdatePeriod = c.readFloat("character", "companion_update_period", 2.0f);
}

int32_t ControllerTarget_WORLD::save(DataStream& stream) {
  FieldWriter w(stream);
  writeMatrix34(w, pose);
  return w.result();
}

int32_t ControllerTarget_WORLD::load(DataStream& stream) {
  FieldReader r(stream);
  readMatrix34(r, pose);
  return r.result();
}

int32_t ControllerTarget_LOCAL::save(DataStream& stream) {
  FieldWriter w(stream);
  w.u32(object.value());
  writeMatrix34(w, pose);
  return w.result();
}

// The handle goes through a local, so object changes only once both fields were read.
int32_t ControllerTarget_LOCAL::load(DataStream& stream) {
  FieldReader r(stream);
  uint32_t handle = 0;
  r.u32(handle);
  readMatrix34(r, pose);
  if (r) object = ObjectHandle(handle);
  return r.result();
}

FieldReader& readControllerTargetName(FieldReader& r, std::string& name, size_t limit) {
  // The whole text is read before the cut: with a limit of 510, a 600-byte name keeps 510 bytes
  // and the stream still stands at the next field.
  r.text16(name);
  if (r && name.size() > limit) name.resize(limit);
  return r;
}

std::unique_ptr<ControllerTarget> createControllerTarget(int32_t kind) {
  switch (kind) {
    case ControllerTargetKind_NONE: return nullptr;
    case ControllerTargetKind_WAYPOINT: return std::make_unique<ControllerTarget_WAYPOINT>();
    case ControllerTargetKind_WORLD: return std::make_unique<ControllerTarget_WORLD>();
    case ControllerTargetKind_LOCAL: return std::make_unique<ControllerTarget_LOCAL>();
    case ControllerTargetKind_FOLLOW: return std::make_unique<ControllerTarget_FOLLOW>();
    case ControllerTargetKind_TRAJECTORY: return std::make_unique<ControllerTarget_TRAJECTORY>();
    case ControllerTargetKind_DIRECT_WAYPOINT:
      return std::make_unique<ControllerTarget_DIRECT_WAYPOINT>();
    default:
      logError("Can't create INVALID controller type %i", kind);
      return nullptr;
  }
}

int32_t readControllerTarget(DataStream& stream, std::unique_ptr<ControllerTarget>& out) {
  // Clearing first means that a failure further down leaves null, not the caller's previous
  // target.
  out.reset();
  FieldReader r(stream);
  int32_t kind = 0;
  r.i32(kind);
  if (!r || kind == ControllerTargetKind_NONE) return r.result();
  std::unique_ptr<ControllerTarget> target = createControllerTarget(kind);
  // An unknown kind's payload has no known length: reading on would take
  // its bytes for the fields that follow.
  if (!target) return -1;
  // The payload's result joins the reader's, so the check below also drops a half-loaded target.
  r.add(target->load(stream));
  if (!r) return r.result();
  out = std::move(target);
  return r.result();
}

int32_t writeControllerTarget(DataStream& stream, ControllerTarget* target) {
  FieldWriter w(stream);
  w.i32(target ? int32_t(target->getKind()) : int32_t(ControllerTargetKind_NONE));
  // A null target is complete after its kind 0, which readControllerTarget gives back as null.
  if (target && w) w.add(target->save(stream));
  return w.result();
}
