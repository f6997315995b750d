// Poses (`ZelkPose`): the named, typed placements of a scene - the
// waypoints of the game. Seven kinds: points, triggers, models, cameras,
// particles, lights and volumes. Trigger, model, particle and light poses
// keep a live object of the current scene (by handle value) and push their
// settings onto it; the world does that work for them (pose_world.h).
// Poses are stored in a binary (zelk_pose_files.cpp), a text
// (zelk_pose_text.cpp) and an XML form (zelk_pose_xml.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/matrix34.h"
#include "core/vector3.h"

class DataStream;
class XmlNode;

enum PoseType : int32_t {
  PoseType_POINT = 0,
  PoseType_TRIGGER = 1,
  PoseType_MODEL = 2,
  PoseType_CAMERA = 3,
  PoseType_PARTICLE = 4,
  PoseType_LIGHT = 5,
  PoseType_VOLUME = 6,
  // Stands for any kind in lookups; no pose has it.
  PoseType_ANY = 7,
};

// "Point" ... "Volume", "((ANY))"; null outside 0..7.
const char* poseTypeName(int32_t type);

// A growable array of points: resizing keeps the first points and
// zero-fills the rest; it reuses the buffer when growing within the
// capacity and otherwise allocates exactly the new count.
class Vector3Array {
 public:
  Vector3Array() = default;
  Vector3Array(const Vector3Array& other) { assign(other); }
  Vector3Array& operator=(const Vector3Array& other) {
    if (this != &other) assign(other);
    return *this;
  }

  // False when the memory cannot be had (the array is then unchanged).
  bool resize(int32_t count);
  void assign(const Vector3Array& other);
  void clear();

  int32_t count() const { return int32_t(m_points.size()); }
  int32_t capacity() const { return m_capacity; }
  Vector3& operator[](int32_t i) { return m_points[size_t(i)]; }
  const Vector3& operator[](int32_t i) const { return m_points[size_t(i)]; }

 private:
  std::vector<Vector3> m_points;
  int32_t m_capacity = 0;
};

class ZelkPose_Trigger;
class ZelkPose_Model;
class ZelkPose_Particle;
class ZelkPose_Light;

class ZelkPose {
 public:
  static constexpr size_t kNameMax = 127;
  static constexpr uint32_t kMagic = 0x3261AEFE;
  // The most points of a trajectory or outline that one text line holds
  // (24 hexadecimal characters each in a line of at most 2047); the text
  // writer refuses more (logged, -1) rather than cut the line.
  static constexpr int32_t kTextPointsMax = 84;

  virtual ~ZelkPose() = default;
  ZelkPose(const ZelkPose&) = delete;
  ZelkPose& operator=(const ZelkPose&) = delete;

  // The operations in the order of the pose's table.
  virtual bool push() = 0;
  virtual bool pop(int32_t flag) = 0;
  virtual bool hasTrajectory() const { return false; }
  virtual PoseType poseType() const = 0;
  virtual int32_t writePayload(DataStream& stream) const = 0;
  virtual int32_t readPayload(DataStream& stream) = 0;
  virtual int32_t writePayloadText(DataStream& stream) const = 0;
  // `context` names the source in the line reader's messages.
  virtual int32_t readPayloadText(DataStream& stream, const char* context) = 0;
  virtual bool refresh() { return true; }
  virtual bool sameGroup(const ZelkPose& other) const {
    (void)other;
    return false;
  }
  virtual bool hasObject() const { return false; }
  virtual bool create(uint32_t flags) = 0;
  virtual void release() = 0;
  virtual void apply(bool withAnimations) { (void)withAnimations; }
  virtual void forgetObject() {}
  virtual void clearObjectMark() {}
  virtual void setTransform(const Matrix34& m) { transform = m; }
  virtual bool getSize(Vector3& out) const {
    (void)out;
    return false;
  }
  virtual bool setSize(const Vector3& size) {
    (void)size;
    return false;
  }
  virtual int32_t getTextureSet() const { return 0; }
  virtual bool setTextureSet(int32_t value, bool refresh) {
    (void)value, (void)refresh;
    return false;
  }
  virtual const char* getObjectName() const { return ""; }
  virtual bool setObjectName(const char* name, bool refresh) {
    (void)name, (void)refresh;
    return false;
  }
  virtual const char* getAnimation() const { return ""; }
  virtual bool setAnimation(const char* text, bool refresh) {
    (void)text, (void)refresh;
    return false;
  }
  virtual const char* getFaceAnimation() const { return ""; }
  virtual bool setFaceAnimation(const char* text, bool refresh) {
    (void)text, (void)refresh;
    return false;
  }
  virtual void writeXml(XmlNode& parent, int32_t index) const = 0;
  virtual void takeObject(ZelkPose& other) { (void)other; }
  virtual void copyPayloadTo(ZelkPose& other) const { (void)other; }

  // The binary and text forms of the whole record.
  int32_t saveBinary(DataStream& stream) const;
  int32_t writeText(DataStream& stream) const;
  // Name (u8 length, at most 127 kept), transform and payload.
  int32_t readPoseBody(DataStream& stream);
  // "id", "pose" and the kind lines; see the text reader.
  int32_t readPoseTextBody(DataStream& stream, const char* context);

  // Zero-fills the name and copies at most 127 characters.
  void setName(const char* text);
  const char* name() const { return m_name; }

  Matrix34 transform{1.0f};

 protected:
  ZelkPose() = default;

 private:
  char m_name[kNameMax + 1] = {};
};

// A new pose of the kind with the values of a new pose and an empty name;
// null, logged ("Can't create ZelkPose: invalid type requested: 0x%08X"),
// for any other code.
ZelkPose* createPose(int32_t type);

// The binary record: -1 for another magic or an invalid type (nothing
// created). The pose stays in `out` even when its body fails; the caller
// owns it either way.
int32_t loadPoseBinary(DataStream& stream, ZelkPose*& out);
// One text record: -2 at the end of the stream; another negative value for
// a failed record (the pose is deleted and `out` stays null); else the
// byte count with `out` set.
int32_t readPose(DataStream& stream, ZelkPose*& out, const char* context);
// Every text record up to the end of the stream, appended to `out` with
// their handles forgotten; the number read. Failed records are left out. A
// line that no record accepts (the line reader logs it) is passed over, so
// the import always moves on.
int32_t readPoses(DataStream& stream, std::vector<std::unique_ptr<ZelkPose>>& out,
                  const char* context);

// Copies at most 127 characters into a zero-filled 128-byte field.
void copyPoseText(char (&field)[ZelkPose::kNameMax + 1], const char* text);

class ZelkPose_Point : public ZelkPose {
 public:
  ZelkPose_Point() = default;
  // A named point (the scene's dynamic waypoints).
  ZelkPose_Point(const char* name, const Matrix34& transform);

  bool push() override { return true; }
  bool pop(int32_t) override { return true; }
  PoseType poseType() const override { return PoseType_POINT; }
  int32_t writePayload(DataStream&) const override { return 0; }
  int32_t readPayload(DataStream&) override { return 0; }
  int32_t writePayloadText(DataStream&) const override { return 0; }
  int32_t readPayloadText(DataStream&, const char*) override { return 0; }
  bool create(uint32_t) override { return true; }
  void release() override {}
  void writeXml(XmlNode& parent, int32_t index) const override;
};

// The kinds that keep a live object: its handle value (0: none).
class ZelkPose_Object : public ZelkPose {
 public:
  bool pop(int32_t) override {
    object = 0;
    return true;
  }
  bool hasObject() const override { return object != 0; }
  void forgetObject() override { object = 0; }
  bool getSize(Vector3& out) const override {
    out = size;
    return true;
  }
  bool setSize(const Vector3& value) override;
  void takeObject(ZelkPose& other) override;

  Vector3 size;
  uint32_t object = 0;

 protected:
  ZelkPose_Object() = default;
};

class ZelkPose_Trigger : public ZelkPose_Object {
 public:
  ZelkPose_Trigger();

  bool push() override;
  PoseType poseType() const override { return PoseType_TRIGGER; }
  int32_t writePayload(DataStream& stream) const override;
  int32_t readPayload(DataStream& stream) override;
  int32_t writePayloadText(DataStream& stream) const override;
  int32_t readPayloadText(DataStream& stream, const char* context) override;
  bool create(uint32_t flags) override;
  void release() override;
  void writeXml(XmlNode& parent, int32_t index) const override;
  void copyPayloadTo(ZelkPose& other) const override;
};

class ZelkPose_Model : public ZelkPose_Object {
 public:
  ZelkPose_Model();
  // A pose still holding its object logs and releases it.
  ~ZelkPose_Model() override;

  bool push() override;
  bool hasTrajectory() const override { return trajectory.count() > 0; }
  PoseType poseType() const override { return PoseType_MODEL; }
  int32_t writePayload(DataStream& stream) const override;
  int32_t readPayload(DataStream& stream) override;
  int32_t writePayloadText(DataStream& stream) const override;
  int32_t readPayloadText(DataStream& stream, const char* context) override;
  bool refresh() override;
  bool sameGroup(const ZelkPose& other) const override;
  bool create(uint32_t flags) override;
  void release() override;
  void apply(bool withAnimations) override;
  void clearObjectMark() override;
  // The model pose's placement is its current transform: no effect.
  void setTransform(const Matrix34&) override {}
  int32_t getTextureSet() const override { return textureSet; }
  bool setTextureSet(int32_t value, bool refresh) override;
  const char* getObjectName() const override { return modelName; }
  bool setObjectName(const char* name, bool refresh) override;
  const char* getAnimation() const override { return animation; }
  bool setAnimation(const char* text, bool refresh) override;
  const char* getFaceAnimation() const override { return faceAnimation; }
  bool setFaceAnimation(const char* text, bool refresh) override;
  void writeXml(XmlNode& parent, int32_t index) const override;
  void copyPayloadTo(ZelkPose& other) const override;

  // A current transform whose x axis has a squared length below 0.001
  // takes the transform.
  void settleCurrentTransform();

  int32_t textureSet = 0;
  Matrix34 currentTransform;  // all zero in a new pose
  char modelName[kNameMax + 1] = {};
  char animation[kNameMax + 1] = {};
  char faceAnimation[kNameMax + 1] = {};
  Vector3Array trajectory;
};

class ZelkPose_Camera : public ZelkPose {
 public:
  static constexpr int32_t kLimitValues = 9;
  enum Limit { kUp = 0, kDown = 1, kLeft = 2, kRight = 3 };

  ZelkPose_Camera();

  bool push() override { return true; }
  bool pop(int32_t) override { return true; }
  PoseType poseType() const override { return PoseType_CAMERA; }
  int32_t writePayload(DataStream& stream) const override;
  int32_t readPayload(DataStream& stream) override;
  int32_t writePayloadText(DataStream& stream) const override;
  int32_t readPayloadText(DataStream& stream, const char* context) override;
  bool create(uint32_t) override { return true; }
  void release() override {}
  void writeXml(XmlNode& parent, int32_t index) const override;
  void copyPayloadTo(ZelkPose& other) const override;

  // 1 ".fixed", 2 ".line", 3 ".pair", 4 ".flyer" at the end of the name
  // (case-sensitive), else 0.
  int32_t cameraKind() const;
  // A second pose exists when its x axis is not zero.
  bool hasSecondPose() const;

  Matrix34 secondPose;  // all zero in a new pose
  float limits[4][kLimitValues] = {};
  float minRange = 1.0f;
  float maxRange = 100.0f;
};

class ZelkPose_Particle : public ZelkPose_Object {
 public:
  ZelkPose_Particle();
  ~ZelkPose_Particle() override;

  bool push() override;
  PoseType poseType() const override { return PoseType_PARTICLE; }
  int32_t writePayload(DataStream& stream) const override;
  int32_t readPayload(DataStream& stream) override;
  int32_t writePayloadText(DataStream& stream) const override;
  int32_t readPayloadText(DataStream& stream, const char* context) override;
  bool refresh() override;
  bool create(uint32_t flags) override;
  void release() override;
  void apply(bool withAnimations) override;
  void clearObjectMark() override;
  const char* getObjectName() const override { return particleName; }
  bool setObjectName(const char* name, bool refresh) override;
  void writeXml(XmlNode& parent, int32_t index) const override;
  void copyPayloadTo(ZelkPose& other) const override;

  // The pose name split at the first "--": the particle's instance name,
  // and the linked object and its bone ("object.bone", split at the first
  // '.'). Without "--" the instance name is the whole pose name and there
  // is no link.
  struct LinkTarget {
    std::string instance;
    bool linked = false;
    std::string object;
    std::string bone;
  };
  LinkTarget linkTarget() const;

  char particleName[kNameMax + 1] = {};
};

class ZelkPose_Light : public ZelkPose_Object {
 public:
  ZelkPose_Light();
  ~ZelkPose_Light() override;

  bool push() override;
  PoseType poseType() const override { return PoseType_LIGHT; }
  int32_t writePayload(DataStream& stream) const override;
  int32_t readPayload(DataStream& stream) override;
  int32_t writePayloadText(DataStream& stream) const override;
  int32_t readPayloadText(DataStream& stream, const char* context) override;
  bool refresh() override;
  bool create(uint32_t flags) override;
  void release() override;
  void apply(bool withAnimations) override;
  const char* getObjectName() const override { return lightName; }
  bool setObjectName(const char* name, bool refresh) override;
  void writeXml(XmlNode& parent, int32_t index) const override;
  void copyPayloadTo(ZelkPose& other) const override;

  char lightName[kNameMax + 1] = {};
};

class ZelkPose_Volume : public ZelkPose {
 public:
  bool push() override { return true; }
  bool pop(int32_t) override { return true; }
  PoseType poseType() const override { return PoseType_VOLUME; }
  int32_t writePayload(DataStream& stream) const override;
  int32_t readPayload(DataStream& stream) override;
  int32_t writePayloadText(DataStream& stream) const override;
  int32_t readPayloadText(DataStream& stream, const char* context) override;
  bool create(uint32_t) override { return true; }
  void release() override {}
  // The volume's placement is its outline: no effect.
  void setTransform(const Matrix34&) override {}
  // A volume writes no XML element.
  void writeXml(XmlNode&, int32_t) const override {}
  void copyPayloadTo(ZelkPose& other) const override;

  // The smallest height offset of a fan triangle (pose translation and two
  // consecutive outline points) that holds the point seen from above;
  // 2 x low when none does.
  float distanceTo(const Vector3& point, float low, float high) const;

  Vector3Array outline;
};

// The distance of p from the line through a and b when its foot lies on
// the segment (0.01 of slack before a); 1e4 otherwise or for a = b.
float distanceToSegment(const Vector3& a, const Vector3& b, const Vector3& p);
