// The camera blender: pushing shots onto the stack, the per-frame update of
// its items with their transitions and screenshot dissolves, and its saved
// record.
#include "camera/camera_blender.h"

#include <cstring>
#include <iterator>
#include <utility>

#include "core/data_stream.h"
#include "core/field_io.h"
#include "core/log.h"
#include "core/matrix_fields.h"
#include "core/quaternion.h"
#include "render/render_settings.h"
#include "render/still_frame_services.h"

namespace {

// The image-source flags a dissolve clears before it shows the screenshot.
constexpr uint32_t kBlenderDissolveClearedFlags = 4u | 8u;

// A shot's curve power; 0 stands for 1.
float blenderPower(const CameraShot& shot) { return shot.blendPower == 0.0f ? 1.0f : shot.blendPower; }

// A time for an envelope: below 0, and not a number, count as 0.
double blenderTime(float seconds) { return seconds > 0.0f ? double(seconds) : 0.0; }

// The item's evaluated view as a pose.
Matrix34 blenderItemPose(const CameraShotView& view) {
  Matrix34 pose;
  pose.axes = quaternionToMatrix3(view.orientation);
  pose.t = view.position;
  return pose;
}

// (1 - x) a + x b, a value of a command that a shot lacks counting as 0.
float blenderMix(float x, bool hasA, float a, bool hasB, float b) {
  return (1.0f - x) * (hasA ? a : 0.0f) + x * (hasB ? b : 0.0f);
}

void blenderCopyName(char (&field)[CameraItem::kNameSize], const char* text) {
  std::memset(field, 0, sizeof field);
  const size_t length = std::strlen(text);
  std::memcpy(field, text, length < sizeof field ? length : sizeof field - 1);
}

bool blenderNameEnds(const char (&field)[CameraItem::kNameSize]) {
  return std::memchr(field, 0, sizeof field) != nullptr;
}

// The 24-byte memory image of a fade curve: rate, shape, from, to and four
// spare bytes.
void blenderWriteFade(FieldWriter& w, const BlenderFade& fade) {
  w.f64(fade.rate).f32(fade.shape).f32(fade.from).f32(fade.to).u32(0);
}

void blenderReadFade(FieldReader& r, BlenderFade& fade) {
  uint32_t spare = 0;
  r.f64(fade.rate).f32(fade.shape).f32(fade.from).f32(fade.to).u32(spare);
}

}  // namespace

int32_t writeBlenderImage(DataStream& stream, const BlenderHeader& envelope) {
  FieldWriter w(stream);
  w.f32(envelope.value).flag8(envelope.running).u8(0).u16(0);
  blenderWriteFade(w, envelope.fadeIn);
  blenderWriteFade(w, envelope.fadeOut);
  w.f64(envelope.start).f64(envelope.end).f64(envelope.time);
  w.f32(envelope.low).f32(envelope.high).f32(envelope.coefficient).u32(0);
  return w.result();
}

int32_t readBlenderImage(DataStream& stream, BlenderHeader& envelope) {
  BlenderHeader loaded;
  FieldReader r(stream);
  uint8_t spare8 = 0;
  uint16_t spare16 = 0;
  uint32_t spare32 = 0;
  r.f32(loaded.value).flag8(loaded.running).u8(spare8).u16(spare16);
  blenderReadFade(r, loaded.fadeIn);
  blenderReadFade(r, loaded.fadeOut);
  r.f64(loaded.start).f64(loaded.end).f64(loaded.time);
  r.f32(loaded.low).f32(loaded.high).f32(loaded.coefficient).u32(spare32);
  if (!r) return r.result();
  envelope = loaded;
  return r.result();
}

CameraBlender::CameraBlender(CameraBlenderOwner& owner) : m_owner(owner) {
  m_items.reserve(kReservedItems);
}

// ---------------------------------------------------------------------------
// Pushing shots.

bool CameraBlender::pushShots(const CameraShotList& shots, const TimeFrame& frame) {
  if (shots.empty()) return false;
  const bool stacked = !m_items.empty();
  if (stacked) {
    m_currentPose = m_owner.currentPose();
  } else {
    m_owner.storedModePose(m_currentPose);
  }
  m_outputPose = m_currentPose;
  if (stacked) {
    // What the stack shows now becomes a hold without an end, which the
    // first shot fades from when it has a blend. It is evaluated no more;
    // alone it shows the view at the push, and a transition from it starts
    // from the poses and commands of its last evaluation. It stays at full
    // level until the stack is emptied.
    eraseItems(1, m_items.size());
    CameraItem& hold = m_items[0];
    hold.shot.flags &= ~CameraShot::kTrack;
    hold.view.orientation = Quaternion::fromMatrix(m_outputPose.axes);
    hold.view.position = m_outputPose.t;
    BlenderHeader& envelope = hold.envelope;
    envelope.setLow(0.0f);
    envelope.setHigh(1.0f);
    envelope.setStart(0.0, 0.0);
    envelope.update(frame);
  }
  for (size_t i = 0; i < shots.size(); ++i) {
    pushShot(shots[i], i + 1 < shots.size() ? &shots[i + 1] : nullptr, i == 0);
  }
  m_owner.forcePlayerMode(frame);
  return true;
}

void CameraBlender::pushShot(const CameraShot& shot, const CameraShot* next, bool first) {
  double blend = shot.dissolve ? 0.0 : blenderTime(shot.blendTime);
  if (first) {
    if (blend > 0.0 && !m_items.empty()) {
      // The last active item stays, to fade from.
      size_t kept = m_items.size();
      for (size_t i = m_items.size(); i-- > 0;) {
        if (m_items[i].active) {
          kept = i;
          break;
        }
      }
      if (kept == m_items.size()) {
        blend = 0.0;
      } else {
        eraseItems(kept + 1, m_items.size());
        eraseItems(0, kept);
      }
    }
    if (!(blend > 0.0)) eraseItems(0, m_items.size());
  }
  // The new item waits until the end of the last one.
  double wait = 0.0;
  if (!m_items.empty()) {
    const BlenderHeader& last = m_items.back().envelope;
    const double left = last.end - last.time;
    if (left > 0.0) wait = left;
  }
  m_items.emplace_back();
  CameraItem& item = m_items.back();
  item.shot = shot;
  BlenderHeader& envelope = item.envelope;
  envelope.running = false;
  envelope.value = 0.0f;
  envelope.setLow(0.0f);
  envelope.setHigh(1.0f);
  envelope.coefficient = blenderPower(shot);
  envelope.setStart(wait, blend);
  envelope.setLow(0.0f);
  // It fades out while the next one fades in, along the same curve; the
  // last one ends with a cut.
  envelope.coefficient = blenderPower(next ? *next : shot);
  const double fadeOut = next && !next->dissolve ? blenderTime(next->blendTime) : 0.0;
  envelope.setFinish(blend + wait + blenderTime(shot.delay), fadeOut);
  envelope.run();
}

// ---------------------------------------------------------------------------
// The update.

bool CameraBlender::update(Matrix34& pose, float& zoom, const TimeFrame& frame) {
  if (m_items.empty()) return logError("INVALID CAMERA BLENDER STATE: STACK IS EMPTY AT UPDATE START");
  m_owner.gameRigView(m_headPose, frame);
  bool ok = true;
  for (size_t i = 0; i < m_items.size(); ++i) {
    if (!updateItem(m_items[i], frame)) ok = false;
  }
  // The items at the front that have ended go. One still waiting for its
  // start stays: a frame that brings no time (or stops the one before just
  // short of the next one's start) must not empty the stack. A hold has no
  // end: once the items after it have ended it shows the view it held.
  size_t ended = 0;
  while (ended < m_items.size()) {
    const CameraItem& item = m_items[ended];
    const bool waiting = item.envelope.running && item.envelope.time <= item.envelope.start;
    if (item.active || waiting) break;
    ++ended;
  }
  eraseItems(0, ended);
  if (!m_items.empty()) {
    if (m_items.size() >= 2 && m_items[1].envelope.running) {
      Matrix34 blended;
      float blendedZoom = 0.0f;
      if (transition(m_items[0], m_items[1], m_items[1].envelope.value, blended, blendedZoom)) {
        m_outputPose = blended;
        m_zoom = blendedZoom;
      } else {
        ok = false;
      }
    } else {
      const CameraItem& item = m_items[0];
      const float x = item.envelope.value;
      Quaternion orientation;
      orientation.slerp(Quaternion::fromMatrix(m_currentPose.axes), item.view.orientation, x);
      m_outputPose.axes = quaternionToMatrix3(orientation);
      m_outputPose.t.lerpVector3(x, m_currentPose.t, item.view.position);
      m_zoom = item.shot.has(CameraShot::kFov) ? 1.0f + x * (item.view.fovFactor - 1.0f) : 0.0f;
    }
  }
  pose = m_outputPose;
  zoom = m_zoom;
  if (m_items.empty()) clear(frame);
  return ok;
}

bool CameraBlender::updateItem(CameraItem& item, const TimeFrame& frame) {
  BlenderHeader& envelope = item.envelope;
  if (!envelope.running) {
    if (item.active) {
      return logError("Camera [%s] must be stopped when stack blender disabled",
                      item.shot.cameraName);
    }
    return true;
  }
  updateDissolve(item, frame);
  const float before = envelope.value;
  if (!envelope.update(frame)) {
    return logError("Camera [%s] blender not updated correctly", item.shot.cameraName);
  }
  if (!envelope.running) return stopItem(item);
  if (envelope.value == 0.0f) return true;
  item.active = true;
  if (before == 0.0f) {
    // The first visible frame.
    startDissolve(item);
    if (!evaluateItem(item)) return false;
    if (item.shot.has(CameraShot::kSyncPlayer)) {
      m_currentPose = blenderItemPose(item.view);
      m_owner.movePlayerSources(m_currentPose, frame);
    }
    return true;
  }
  if (item.shot.has(CameraShot::kTrack)) return evaluateItem(item);
  return true;
}

bool CameraBlender::stopItem(CameraItem& item) {
  if (!item.active) {
    return logError("Camera item [%s] already stopped. Can't stop twice", item.shot.cameraName);
  }
  item.envelope.stop();
  releaseDissolve(item);
  item.active = false;
  return true;
}

bool CameraBlender::evaluateItem(CameraItem& item) {
  item.view.currentPose = m_currentPose;
  item.view.headPose = m_headPose;
  return item.shot.evaluate(m_owner.shotWorld(), item.view);
}

bool CameraBlender::transition(CameraItem& from, CameraItem& to, float x, Matrix34& pose,
                               float& zoom) {
  const CameraShot& a = from.shot;
  const CameraShot& b = to.shot;
  // The source poses have done their part in the evaluations.
  Matrix34 destination, look;
  lerpTransform(x, from.view.basePose, to.view.basePose, pose);
  lerpTransform(x, from.view.destinationPose, to.view.destinationPose, destination);
  lerpTransform(x, from.view.lookPose, to.view.lookPose, look);
  // The destination's position is the orbit centre, unless the shot faded
  // to orbits a centre of its own.
  Vector3 centre = destination.t;
  if (to.view.hasCentre) {
    CameraShotWorld& world = m_owner.shotWorld();
    Vector3 pointA = pose.t, pointB;
    if (from.view.hasCentre && !from.shot.centrePoint(world, pose, pointA)) return false;
    if (!to.shot.centrePoint(world, pose, pointB)) return false;
    centre.lerpVector3(x, pointA, pointB);
  }
  const bool rotA = a.has(CameraShot::kRotation), rotB = b.has(CameraShot::kRotation);
  if (rotA || rotB) {
    rotateShotPose(pose, centre, blenderMix(x, rotA, a.yaw, rotB, b.yaw),
                   blenderMix(x, rotA, a.pitch, rotB, b.pitch));
  }
  const bool twistA = a.has(CameraShot::kTwist), twistB = b.has(CameraShot::kTwist);
  if (twistA || twistB) twistShotPose(pose, blenderMix(x, twistA, a.twist, twistB, b.twist));
  const bool panA = a.has(CameraShot::kPan), panB = b.has(CameraShot::kPan);
  if (panA || panB) {
    panShotPose(pose, blenderMix(x, panA, a.panX, panB, b.panX),
                blenderMix(x, panA, a.panY, panB, b.panY));
  }
  const bool zoomA = a.has(CameraShot::kZoom), zoomB = b.has(CameraShot::kZoom);
  if (zoomA || zoomB) zoomShotPose(pose, blenderMix(x, zoomA, a.zoom, zoomB, b.zoom));
  const bool fovA = a.has(CameraShot::kFov), fovB = b.has(CameraShot::kFov);
  zoom = fovA || fovB ? blenderMix(x, fovA, a.fov, fovB, b.fov) + 1.0f : 0.0f;
  if (to.view.hasTarget && !faceShotPoint(pose, look.t)) return false;
  // The pose as a rotation and a position; no shake while shots blend.
  pose.axes = quaternionToMatrix3(Quaternion::fromMatrix(pose.axes));
  return true;
}

// ---------------------------------------------------------------------------
// The screenshot dissolve.

void CameraBlender::startDissolve(CameraItem& item) {
  if (!item.shot.dissolve) return;
  blenderCopyName(item.dissolveItemName, kDissolveItem);
  // The cut happens before this frame is drawn: the back buffer still holds
  // the last frame, which the dissolve shows fading over the new view (an
  // empty texture would show a black screen instead).
  m_owner.captureLastFrame();
  if (StillFrameService* items = m_owner.stillFrameItems()) {
    StillFrameItemView* view = items->createItem(kDissolveItem);
    // Another item's dissolve may still show it: this one takes it over.
    if (!view) view = items->findItem(kDissolveItem);
    if (view) {
      const RenderSettings& settings = renderSettings();
      view->setItemRect(0.0f, 0.0f, float(settings.sfVirtualWidth),
                        float(settings.sfVirtualHeight));
      view->setItemSourceFlags(view->itemSourceFlags() & ~kBlenderDissolveClearedFlags);
      view->setItemImage(kDissolveTexture);
      view->setItemColour(0.5f, 0.5f, 0.5f, 1.0f);
    }
  }
  BlenderHeader& envelope = item.dissolveEnvelope;
  envelope.setHigh(1.0f);
  envelope.setLow(0.0f);
  envelope.coefficient = blenderPower(item.shot);
  envelope.setStart(0.0, 0.0);
  envelope.setFinish(0.0, blenderTime(item.shot.blendTime));
  envelope.run();
  // A step of no time puts the level at its high now: the screenshot shows
  // at its normal colour on this frame and fades from there, reaching 0
  // after the blend time.
  envelope.update(TimeFrame());
}

void CameraBlender::updateDissolve(CameraItem& item, const TimeFrame& frame) {
  BlenderHeader& envelope = item.dissolveEnvelope;
  if (envelope.running && !envelope.update(frame)) {
    logError("Camera effect [%s] blender not updated correctly", item.shot.cameraName);
  }
  if (!envelope.running) {
    if (item.dissolveItemName[0]) releaseDissolve(item);
    return;
  }
  StillFrameService* items = m_owner.stillFrameItems();
  StillFrameItemView* view = items && item.dissolveItemName[0] ? items->findItem(item.dissolveItemName)
                                                               : nullptr;
  if (view) {
    const float level = envelope.value;
    view->setItemColour(level / 2.0f, level / 2.0f, level / 2.0f, level);
  }
}

void CameraBlender::releaseDissolve(CameraItem& item) {
  item.dissolveEnvelope.stop();
  if (!item.dissolveItemName[0]) return;
  char name[CameraItem::kNameSize];
  std::memcpy(name, item.dissolveItemName, sizeof name);
  std::memset(item.dissolveItemName, 0, sizeof item.dissolveItemName);
  // An interface item that another item's dissolve still shows stays.
  for (const CameraItem& other : m_items) {
    if (other.dissolveEnvelope.running && std::strcmp(other.dissolveItemName, name) == 0) return;
  }
  if (StillFrameService* items = m_owner.stillFrameItems()) items->deleteItemByName(name);
}

void CameraBlender::eraseItems(size_t begin, size_t end) {
  if (begin >= end || begin >= m_items.size()) return;
  if (end > m_items.size()) end = m_items.size();
  std::vector<CameraItem> dropped(std::make_move_iterator(m_items.begin() + ptrdiff_t(begin)),
                                  std::make_move_iterator(m_items.begin() + ptrdiff_t(end)));
  m_items.erase(m_items.begin() + ptrdiff_t(begin), m_items.begin() + ptrdiff_t(end));
  for (CameraItem& item : dropped) releaseDissolve(item);
}

bool CameraBlender::clear(const TimeFrame& frame) {
  eraseItems(0, m_items.size());
  std::vector<CameraItem>().swap(m_items);
  m_owner.releasePlayerMode(frame);
  return true;
}

// ---------------------------------------------------------------------------
// The saved record.

namespace {

int32_t blenderWriteItem(DataStream& stream, const CameraItem& item) {
  FieldWriter w(stream);
  w.flag8(item.active);
  if (w) w.add(writeBlenderImage(stream, item.dissolveEnvelope));
  w.bytes(item.dissolveItemName, int32_t(CameraItem::kNameSize)).i32(item.reserved);
  if (w) w.add(item.shot.write(stream));
  if (w) w.add(item.envelope.write(stream));
  const Quaternion& q = item.view.orientation;
  w.f32(q.x).f32(q.y).f32(q.z).f32(q.w);
  writeVector3(w, item.view.position);
  w.flag8(item.view.hasTarget);
  writeMatrix34(w, item.view.sourcePose);
  writeMatrix34(w, item.view.basePose);
  writeMatrix34(w, item.view.destinationPose);
  writeMatrix34(w, item.view.lookPose);
  return w.result();
}

int32_t blenderReadItem(DataStream& stream, CameraItem& item) {
  FieldReader r(stream);
  r.flag8(item.active);
  if (r) r.add(readBlenderImage(stream, item.dissolveEnvelope));
  r.bytes(item.dissolveItemName, int32_t(CameraItem::kNameSize)).i32(item.reserved);
  if (!r) return r.result();
  if (!blenderNameEnds(item.dissolveItemName)) {
    logError("Camera blender record: the dissolve item name does not end within %d bytes",
             int(CameraItem::kNameSize));
    return -1;
  }
  r.add(item.shot.read(stream));
  if (r) r.add(item.envelope.read(stream));
  Quaternion& q = item.view.orientation;
  r.f32(q.x).f32(q.y).f32(q.z).f32(q.w);
  readVector3(r, item.view.position);
  r.flag8(item.view.hasTarget);
  readMatrix34(r, item.view.sourcePose);
  readMatrix34(r, item.view.basePose);
  readMatrix34(r, item.view.destinationPose);
  readMatrix34(r, item.view.lookPose);
  if (!r) return r.result();
  // Not stored: taken from the shot as its next evaluation would.
  item.view.fovFactor = item.shot.has(CameraShot::kFov) ? item.shot.fov + 1.0f : 1.0f;
  item.view.hasCentre =
      item.shot.has(CameraShot::kCentre) && std::strcmp(item.shot.cameraName, "trace") != 0;
  return r.result();
}

}  // namespace

int32_t CameraBlender::write(DataStream& stream) const {
  FieldWriter w(stream);
  writeMatrix34(w, m_currentPose);
  writeMatrix34(w, m_outputPose);
  w.i32(int32_t(m_items.size()));
  for (const CameraItem& item : m_items) {
    if (!w) break;
    w.add(blenderWriteItem(stream, item));
  }
  return w.result();
}

int32_t CameraBlender::read(DataStream& stream) {
  eraseItems(0, m_items.size());
  std::vector<CameraItem>().swap(m_items);
  FieldReader r(stream);
  Matrix34 current, output;
  int32_t count = 0;
  readMatrix34(r, current);
  readMatrix34(r, output);
  r.i32(count);
  if (!r) return r.result();
  if (count < 0) {
    logError("Camera [%s] blender record: negative item count %d", m_owner.cameraName(), count);
    return -1;
  }
  if (count > r.remaining() / CameraItem::kRecordSize) {
    logError("Camera [%s] blender record: %d items do not fit in the %d bytes left",
             m_owner.cameraName(), count, r.remaining());
    return -1;
  }
  std::vector<CameraItem> items(static_cast<size_t>(count));
  for (CameraItem& item : items) {
    r.add(blenderReadItem(stream, item));
    if (!r) {
      logError("Camera [%s] blender record: an item cannot be read", m_owner.cameraName());
      return r.result();
    }
  }
  m_currentPose = current;
  m_headPose = current;
  m_outputPose = output;
  m_zoom = 0.0f;
  m_items.swap(items);
  return r.result();
}
