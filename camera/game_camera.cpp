// The game camera's data, its reinitialisation and its saved record.
#include "camera/game_camera.h"

#include <initializer_list>
#include <string>
#include <utility>

#include "camera/game_camera_settings.h"
#include "core/data_stream.h"
#include "core/field_io.h"
#include "core/text_helpers.h"

namespace {

// A camera pose as the record stores it: its payload alone (limits, ranges,
// second pose).
void gameCameraWritePose(FieldWriter& w, const ZelkPose_Camera& pose) {
  // The payload goes straight to the stream, past the field writer, so its result has to be handed
  // to `w` for the total and any error to reach `result()`. The test keeps a failed record from
  // growing further.
  if (w) w.add(pose.writePayload(w.stream()));
}

// A new camera pose's name, transform and payload.
void gameCameraClearPose(ZelkPose_Camera& pose) {
  const ZelkPose_Camera fresh;
  // Copies the payload alone, which is why the name and transform are set separately below.
  fresh.copyPayloadTo(pose);
  pose.setName("");
  pose.transform = fresh.transform;
}

// The name and placement are not stored: the pose keeps a new pose's.
void gameCameraReadPose(FieldReader& r, ZelkPose_Camera& pose) {
  // Clearing comes first because the payload does not cover the name and transform; without it a
  // reused pose would keep its old ones.
  gameCameraClearPose(pose);
  if (r) r.add(pose.readPayload(r.stream()));
}

void gameCameraWriteMask(FieldWriter& w, const char* mask) { w.text16(mask); }

// A stored text longer than the field keeps its first 127 characters; the
// rest is read past.
void gameCameraReadMask(FieldReader& r, char (&mask)[GameCamera::kMaskSize]) {
  if (!r) return;
  std::string text;
  r.text16(text);
  // A text of 200 characters is cut to its first 127, leaving room for the terminator. After a
  // failed read the mask stays as it was.
  if (r) copyToNameBuffer(mask, text.substr(0, GameCamera::kMaskMaxLength).c_str());
}

}  // namespace

GameCameraSmoothing GameCameraSmoothing::fromSettings() {
  const GameCameraSettings& s = gameCameraSettings();
  GameCameraSmoothing smoothing;
  smoothing.count = s.smoothCount;
  smoothing.firstDelay = s.smoothDelay;
  smoothing.step = s.smoothStep;
  return smoothing;
}

void GameCameraSlot::clear() {
  index = -1;
  distance = -1.0f;
  parameter = 0.0f;
  kind = 0;
  gameCameraClearPose(pose);
  gameCameraClearPose(pose2);
}

GameCamera::GameCamera(GameCameraOwner* owner, const GameCameraSmoothing& smoothing)
    : m_owner(owner), m_smoothing(smoothing) {
  // Sizes the smoothers from `m_smoothing`, so that member must be set before this call.
  resetAll(0);
}

GameCamera::~GameCamera() {
  m_lookSmoother.release();
  m_positionSmoother.release();
  m_flyerSmoother.release();
}

void GameCamera::resetAll(int32_t flags) {
  m_flags = flags;
  gameCameraClearPose(m_workingPose);
  gameCameraClearPose(m_workingPose2);
  copyToNameBuffer(m_mask, "");
  copyToNameBuffer(m_nextMask, "");
  // Swapping with an empty vector gives the memory back, which `clear()` would not do. The list
  // holds plain pointers, so the poses they point to are not deleted.
  std::vector<ZelkPose_Camera*>().swap(m_cameraList);
  std::vector<GameCameraName>().swap(m_maskPrefixes);
  std::vector<GameCameraName>().swap(m_areaNames);
  m_autoMask = 0;
  for (VectorSmoother* s : {&m_lookSmoother, &m_positionSmoother, &m_flyerSmoother}) {
    // Built anew and moved in, so that no state of the old smoother survives the reset.
    VectorSmoother fresh;
    fresh.resize(m_smoothing.count, m_smoothing.firstDelay, m_smoothing.step);
    *s = std::move(fresh);
  }
  m_lastPosition = Vector3();
  m_lookPoint = Vector3();
  m_anchor = Vector3();
  m_active.clear();
  m_candidate.clear();
}

void GameCamera::reinitialise() {
  // Lighter than `resetAll`: the poses, smoothers, slots and next mask stay, and the other flag
  // bits are kept.
  std::vector<ZelkPose_Camera*>().swap(m_cameraList);
  copyToNameBuffer(m_mask, "");
  m_flags |= kFlagChanged;
}

void GameCamera::setMask(const char* text) { copyToNameBuffer(m_mask, text); }

void GameCamera::setNextMask(const char* text) { copyToNameBuffer(m_nextMask, text); }

int32_t GameCamera::write(DataStream& stream) const {
  // The field order is the format: `read` must take the same fields in the same sequence. The
  // candidate slot, look point, anchor and name lists are not stored.
  FieldWriter w(stream);
  w.i32(m_flags);
  gameCameraWritePose(w, m_workingPose);
  gameCameraWritePose(w, m_workingPose2);
  gameCameraWriteMask(w, m_mask);
  for (const VectorSmoother* s : {&m_lookSmoother, &m_positionSmoother, &m_flyerSmoother}) {
    if (w) w.add(s->write(stream));
  }
  w.f32(m_lastPosition.x).f32(m_lastPosition.y).f32(m_lastPosition.z);
  gameCameraWriteMask(w, m_nextMask);
  w.i32(m_active.index).f32(m_active.distance).f32(m_active.parameter).i32(m_active.kind);
  gameCameraWritePose(w, m_active.pose);
  gameCameraWritePose(w, m_active.pose2);
  return w.result();
}

int32_t GameCamera::read(DataStream& stream) {
  // Empties the camera list, which the record does not hold. The stored flags then replace the
  // whole flag word, including the bit set here.
  reinitialise();
  FieldReader r(stream);
  r.i32(m_flags);
  gameCameraReadPose(r, m_workingPose);
  gameCameraReadPose(r, m_workingPose2);
  gameCameraReadMask(r, m_mask);
  for (VectorSmoother* s : {&m_lookSmoother, &m_positionSmoother, &m_flyerSmoother}) {
    if (r) r.add(s->read(stream));
  }
  r.f32(m_lastPosition.x).f32(m_lastPosition.y).f32(m_lastPosition.z);
  gameCameraReadMask(r, m_nextMask);
  r.i32(m_active.index).f32(m_active.distance).f32(m_active.parameter).i32(m_active.kind);
  gameCameraReadPose(r, m_active.pose);
  gameCameraReadPose(r, m_active.pose2);
  if (!r) {
    // Half a record would leave a camera no update expects.
    resetAll(kFlagChanged);
  }
  // The reset above does not touch the reader, so the caller still gets the error.
  return r.result();
}
