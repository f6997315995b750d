// The base of every object that lives in the world (scenes, models,
// particles, lights, sprites, dialogs, grids, sounds, interface modules): its
// handle in the object repository, the resource it was made from, its link,
// and the one set of operations through which scenes, the repository, the
// game core and the scripts drive any object without knowing its kind.
#pragma once

#include <cstdint>

#include "core/game_time.h"
#include "core/matrix34.h"
#include "objects/game_object_type.h"
#include "objects/object_handle.h"
#include "objects/object_link.h"

class DataStream;

class GameObject {
 public:
  static constexpr size_t kResourceNameMax = 127;

  // Registration is the last step, so a requested index set by the saved
  // game loader goes to the object under construction.
  explicit GameObject(const char* resourceName);
  // Frees the repository slot; a subclass releases everything else first.
  virtual ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  virtual GameObjectType objectType() const = 0;
  // A sound gives its channel; every other kind 0.
  virtual uint32_t creationParameter() const { return 0; }
  virtual const char* instanceName() const = 0;
  // The scene that holds the object (0 for a scene, an interface module and a sound).
  virtual ObjectHandle ownerHandle() const = 0;
  // Make the object live in the active scene and undo it; both refuse a
  // wrong state with a logged message and false.
  virtual bool push() = 0;
  virtual bool pop(bool flag) = 0;
  // The payload of the object's saved-game record: bytes moved or negative.
  virtual int32_t save(DataStream& stream) = 0;
  virtual int32_t load(DataStream& stream) = 0;
  virtual bool validate() = 0;
  virtual bool isHidden() const { return false; }
  // Shown, and so usable as a link target.
  virtual bool isDisplayed() const { return false; }
  // Positions for links, cameras and scripts; only models have them.
  virtual bool getWorldTransform(Matrix34& out);
  virtual bool getBoneWorldTransform(Matrix34& out, int32_t bone);
  virtual int32_t findBone(const char* boneName);
  // The phases a scene runs: once a frame before the fixed steps, motion and
  // animation once each per fixed step, and before a camera draws. Bit k of
  // `stagger` is set when the object is due for the k-th staggered job.
  virtual bool updateStep(const TimeFrame& frame, uint32_t stagger) = 0;
  virtual bool animateStep(const TimeFrame& frame, uint32_t stagger) = 0;
  virtual bool beginFrame(const TimeFrame& frame, uint32_t stagger) = 0;
  virtual bool prepareRender(const TimeFrame& frame, uint32_t stagger) = 0;
  // Re-attaches the object to the scene's light sets after they changed.
  virtual bool refreshLighting() = 0;
  // Frees what the object holds before it is deleted.
  virtual bool release() = 0;

  // 0 once the object has left the repository, or when it never entered.
  ObjectHandle handle() const { return m_handle; }
  // A number no other object of the run had: an object made later in a
  // freed one's slot (its handle) or memory is told apart by it.
  uint32_t serial() const { return m_serial; }
  const char* resourceName() const { return m_resourceName; }
  ObjectLink& link() { return m_link; }
  const ObjectLink& link() const { return m_link; }

 private:
  friend class ObjectRepository;

  ObjectHandle m_handle;
  uint32_t m_serial;
  // Next to the type's table: every phase of the frame reads the link's
  // target before it runs the object.
  ObjectLink m_link;
  char m_resourceName[kResourceNameMax + 1] = {};
};
