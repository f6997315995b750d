// The binary pose record: magic, type, u8 name, transform and the payload of
// the kind, through the field reader and writer. Names and texts keep at most
// 127 characters (the surplus of a longer stored text is skipped); point
// counts are checked against the bytes left before an array is sized.
#include <cmath>
#include <string>

#include "core/data_stream.h"
#include "core/field_io.h"
#include "core/matrix_fields.h"
#include "core/log.h"
#include "core/text_fields.h"
#include "core/value_limits.h"
#include "geometry/zelk_pose.h"

namespace {

constexpr int32_t kPointBytes = 12;
// A pose's place and axes lie within this of the origin, as the scene's
// placements do: a damaged file's value that is not a number, or lies
// beyond it, would put a camera or a model nowhere the device can draw.
constexpr float kPoseValueLimit = 1e6f;

// Holds a transform the file gave within reach, saying so once for the pose.
void holdWithinReach(const char* pose, const char* what, Matrix34& m) {
  if (matrixWithinLimit(m, kPoseValueLimit)) return;
  logError("Waypoint [%s]: its %s holds a value that is not a number or lies beyond %g: held "
           "within reach",
           pose, what, double(kPoseValueLimit));
  boundMatrix(m, kPoseValueLimit);
}

void writeName(FieldWriter& w, int prefixBytes, const char* text) {
  writeCutText(w, prefixBytes, std::string(text), ZelkPose::kNameMax);
}

void readName(FieldReader& r, int prefixBytes, char (&field)[ZelkPose::kNameMax + 1]) {
  std::string text;
  readCutText(r, prefixBytes, text, ZelkPose::kNameMax);
  if (r) copyPoseText(field, text.c_str());
}

// Sizes are stored as they stand but read as their absolute values.
void readSize(FieldReader& r, Vector3& size) {
  readVector3(r, size);
  size = Vector3(std::fabs(size.x), std::fabs(size.y), std::fabs(size.z));
}

void writePoints(FieldWriter& w, const Vector3Array& points) {
  w.u32(uint32_t(points.count()));
  for (int32_t i = 0; i < points.count() && w; ++i) writeVector3(w, points[i]);
}

void readPoints(FieldReader& r, Vector3Array& points) {
  uint32_t count = 0;
  r.count(count, kPointBytes, uint32_t(INT32_MAX / kPointBytes));
  if (!r) return;
  if (!points.resize(int32_t(count))) {
    r.fail();
    return;
  }
  for (int32_t i = 0; i < points.count() && r; ++i) readVector3(r, points[i]);
}

}  // namespace

int32_t ZelkPose::saveBinary(DataStream& stream) const {
  FieldWriter w(stream);
  w.u32(kMagic).u32(uint32_t(poseType()));
  writeName(w, 1, name());
  writeMatrix34(w, transform);
  if (w) w.add(writePayload(stream));
  return w.result();
}

int32_t ZelkPose::readPoseBody(DataStream& stream) {
  FieldReader r(stream);
  std::string text;
  readCutText(r, 1, text, kNameMax);
  if (r) setName(text.c_str());
  readMatrix34(r, transform);
  if (r) holdWithinReach(name(), "transform", transform);
  if (r) r.add(readPayload(stream));
  return r.result();
}

int32_t loadPoseBinary(DataStream& stream, ZelkPose*& out) {
  out = nullptr;
  FieldReader r(stream);
  uint32_t magic = 0, type = 0;
  r.u32(magic);
  if (!r || magic != ZelkPose::kMagic) return -1;
  r.u32(type);
  if (!r) return -1;
  out = createPose(int32_t(type));
  if (!out) return -1;
  r.add(out->readPoseBody(stream));
  return r.result();
}

// ---------------------------------------------------------------------------
// Payloads

int32_t ZelkPose_Trigger::writePayload(DataStream& stream) const {
  FieldWriter w(stream);
  writeVector3(w, size).u32(object);
  return w.result();
}

int32_t ZelkPose_Trigger::readPayload(DataStream& stream) {
  FieldReader r(stream);
  readSize(r, size);
  r.u32(object);
  return r.result();
}

int32_t ZelkPose_Model::writePayload(DataStream& stream) const {
  FieldWriter w(stream);
  w.u32(object);
  writeVector3(w, size).i32(textureSet);
  writeName(w, 2, modelName);
  writeName(w, 2, animation);
  writeName(w, 2, faceAnimation);
  writePoints(w, trajectory);
  return w.result();
}

int32_t ZelkPose_Model::readPayload(DataStream& stream) {
  FieldReader r(stream);
  r.u32(object);
  readSize(r, size);
  r.i32(textureSet);
  copyPoseText(modelName, "");
  readName(r, 2, modelName);
  copyPoseText(animation, "");
  readName(r, 2, animation);
  copyPoseText(faceAnimation, "");
  readName(r, 2, faceAnimation);
  readPoints(r, trajectory);
  if (r) currentTransform = transform;
  return r.result();
}

int32_t ZelkPose_Camera::writePayload(DataStream& stream) const {
  FieldWriter w(stream);
  for (const auto& record : limits) {
    for (float v : record) w.f32(v);
  }
  w.f32(minRange).f32(maxRange);
  writeMatrix34(w, secondPose);
  return w.result();
}

int32_t ZelkPose_Camera::readPayload(DataStream& stream) {
  FieldReader r(stream);
  for (auto& record : limits) {
    for (float& v : record) r.f32(v);
  }
  r.f32(minRange).f32(maxRange);
  readMatrix34(r, secondPose);
  if (r) holdWithinReach(name(), "second pose", secondPose);
  return r.result();
}

namespace {

// Particle and light poses store the same payload: handle, size and the
// name of their resource.
int32_t writeNamedObjectPayload(DataStream& stream, const ZelkPose_Object& pose,
                                const char* name) {
  FieldWriter w(stream);
  w.u32(pose.object);
  writeVector3(w, pose.size);
  writeName(w, 1, name);
  return w.result();
}

int32_t readNamedObjectPayload(DataStream& stream, ZelkPose_Object& pose,
                               char (&name)[ZelkPose::kNameMax + 1]) {
  FieldReader r(stream);
  r.u32(pose.object);
  readSize(r, pose.size);
  copyPoseText(name, "");
  readName(r, 1, name);
  return r.result();
}

}  // namespace

int32_t ZelkPose_Particle::writePayload(DataStream& stream) const {
  return writeNamedObjectPayload(stream, *this, particleName);
}

int32_t ZelkPose_Particle::readPayload(DataStream& stream) {
  return readNamedObjectPayload(stream, *this, particleName);
}

int32_t ZelkPose_Light::writePayload(DataStream& stream) const {
  return writeNamedObjectPayload(stream, *this, lightName);
}

int32_t ZelkPose_Light::readPayload(DataStream& stream) {
  return readNamedObjectPayload(stream, *this, lightName);
}

int32_t ZelkPose_Volume::writePayload(DataStream& stream) const {
  FieldWriter w(stream);
  writePoints(w, outline);
  return w.result();
}

int32_t ZelkPose_Volume::readPayload(DataStream& stream) {
  FieldReader r(stream);
  readPoints(r, outline);
  return r.result();
}
