// The camera blender: the stack of camera shots a scene camera plays. Each
// item fades in over its shot's blend time while the one before fades out,
// holds for the shot's delay and hands over to the next; the last one ends
// with a cut, the stack empties and the camera mode in force before returns.
// A shot with the dissolve flag cuts and dissolves a screenshot of the last
// frame over the new view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "camera/camera_shots.h"
#include "core/blender_header.h"
#include "core/game_time.h"
#include "core/matrix34.h"

class DataStream;
class StillFrameService;

// What the blender asks of the scene camera it serves.
class CameraBlenderOwner {
 public:
  virtual ~CameraBlenderOwner() = default;
  virtual const char* cameraName() const = 0;
  // The camera's pose now.
  virtual const Matrix34& currentPose() const = 0;
  // The pose the stored camera mode's source gives now, ignoring the
  // forced-player flag (fresh frame).
  virtual void storedModePose(Matrix34& out) = 0;
  // Advances the first pointer camera rig by the frame and gives its game view.
  virtual void gameRigView(Matrix34& out, const TimeFrame& frame) = 0;
  // Shot flag "!": the pointer motion filter snapped to the pose and both
  // pointer camera rigs set to it.
  virtual void movePlayerSources(const Matrix34& pose, const TimeFrame& frame) = 0;
  // Objects, bones and camera waypoints that shots look up.
  virtual CameraShotWorld& shotWorld() = 0;
  // Sets the forced-player flag and re-applies the camera mode.
  virtual void forcePlayerMode(const TimeFrame& frame) = 0;
  // Clears the forced-player flag and re-applies the camera mode with its
  // rig flag clear.
  virtual void releasePlayerMode(const TimeFrame& frame) = 0;
  // The interface items (for the screenshot dissolve); null when there is
  // no interface.
  virtual StillFrameService* stillFrameItems() = 0;
  // Copies the frame last presented into the texture the dissolve shows
  // ("procScreenShot"); false when there is none to copy.
  virtual bool captureLastFrame() = 0;
};

// One stacked shot.
struct CameraItem {
  static constexpr size_t kNameSize = 128;  // at most 127 characters
  // The saved record's size in bytes.
  static constexpr int32_t kRecordSize = 1255;

  // Set once the level has risen above 0; cleared when the item stops.
  bool active = false;
  // The fade of the screenshot dissolve and the interface item showing it
  // ("camera_blend" while a dissolve runs, empty otherwise).
  BlenderHeader dissolveEnvelope;
  char dissolveItemName[kNameSize] = {};
  int32_t reserved = 0;  // copied and saved, no other use
  CameraShot shot;
  // Fade-in, hold and fade-out.
  BlenderHeader envelope;
  // The last evaluation: orientation, position, fovFactor, the target and
  // centre flags and the intermediate poses.
  CameraShotView view;
};

class CameraBlender {
 public:
  // Room reserved at construction.
  static constexpr size_t kReservedItems = 16;
  // The interface item of the screenshot dissolve and its texture.
  static constexpr const char* kDissolveItem = "camera_blend";
  static constexpr const char* kDissolveTexture = "procScreenShot";

  explicit CameraBlender(CameraBlenderOwner& owner);
  CameraBlender(const CameraBlender&) = delete;
  CameraBlender& operator=(const CameraBlender&) = delete;

  // Stacks the list's shots and forces the "Player" camera mode. A stack
  // that holds items is first cut down to a hold of the view at this
  // moment, which a first shot with a blend fades from; the hold has no end
  // and keeps the stack (and the "Player" mode) until it is cleared. False,
  // and nothing changes, for an empty list.
  bool pushShots(const CameraShotList& shots, const TimeFrame& frame);
  // Advances the stack and gives its pose and zoom (0 or less: none). The
  // stack clears itself when its last item ends (a hold never does). False, with the errors
  // logged, for an empty stack and when an item or the transition failed;
  // the stack keeps running.
  bool update(Matrix34& pose, float& zoom, const TimeFrame& frame);
  // Empties the stack and gives the camera back to its camera mode.
  bool clear(const TimeFrame& frame);

  // The blender's part of the camera's saved record; bytes or a negative
  // error. Reading empties the stack first; a record that cannot be read
  // whole leaves it empty.
  int32_t write(DataStream& stream) const;
  int32_t read(DataStream& stream);

  size_t itemCount() const { return m_items.size(); }
  const CameraItem& item(size_t index) const { return m_items[index]; }
  // The view when the shots were pushed ("current"), the player's game-rig
  // view of the last update ("head"), and the last output.
  const Matrix34& currentPose() const { return m_currentPose; }
  const Matrix34& headPose() const { return m_headPose; }
  const Matrix34& outputPose() const { return m_outputPose; }
  float zoom() const { return m_zoom; }

 private:
  void pushShot(const CameraShot& shot, const CameraShot* next, bool first);
  bool updateItem(CameraItem& item, const TimeFrame& frame);
  bool stopItem(CameraItem& item);
  bool evaluateItem(CameraItem& item);
  bool transition(CameraItem& from, CameraItem& to, float x, Matrix34& pose, float& zoom);
  void startDissolve(CameraItem& item);
  void updateDissolve(CameraItem& item, const TimeFrame& frame);
  void releaseDissolve(CameraItem& item);
  // Drops the items [begin, end), releasing their dissolves.
  void eraseItems(size_t begin, size_t end);

  CameraBlenderOwner& m_owner;
  Matrix34 m_currentPose{1.0f};
  Matrix34 m_headPose{1.0f};
  Matrix34 m_outputPose{1.0f};
  float m_zoom = 0.0f;
  std::vector<CameraItem> m_items;  // oldest first
};

// The fade envelope's 96-byte memory image as saved games hold it: the
// members at their offsets, the spare bytes 0. Bytes or a negative error;
// a failed read leaves the envelope as it was.
int32_t writeBlenderImage(DataStream& stream, const BlenderHeader& envelope);
int32_t readBlenderImage(DataStream& stream, BlenderHeader& envelope);
