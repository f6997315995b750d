// The text pose record: "type", "id", "pose" and the kind lines, each a
// field name, a blank and a value, values of numbers in hexadecimal. A
// missing line either ends the record early (it is delivered with what was
// read) or fails it, by the kind's rules below; the stream then stays at
// that line so that the next field or record can take it.
#include <cstring>
#include <vector>

#include "core/field_io.h"
#include "core/log.h"
#include "core/matrix_fields.h"
#include "core/memory_stream.h"
#include "core/text_fields.h"
#include "core/text_format.h"
#include "core/text_record.h"
#include "core/win_file_stream.h"
#include "geometry/pose_hex.h"
#include "geometry/zelk_pose.h"

namespace {

constexpr int32_t kValueCapacity = 2048;
constexpr size_t kEncodedPointBytes = 12;

// Fields serialised through the field writer, as hexadecimal.
template <typename Write>
std::string fieldHex(Write write) {
  MemoryStream m;
  FieldWriter w(m);
  write(w);
  return encodePoseHex(m.buffer(), size_t(m.size()));
}

std::string pointsHex(const Vector3Array& points) {
  return fieldHex([&](FieldWriter& w) {
    for (int32_t i = 0; i < points.count(); ++i) writeVector3(w, points[i]);
  });
}

// The field lines of one record, read in order.
class PoseLines {
 public:
  PoseLines(DataStream& stream, const char* context) : m_stream(stream), m_context(context) {}

  // False when the line is missing: the line reader has logged it and left
  // the stream at that line.
  bool read(const char* field) {
    int32_t r = readValidData(m_stream, field, nullptr, nullptr, m_value, kValueCapacity,
                              m_context, false);
    if (r < 0) return false;
    m_total += r;
    return true;
  }

  const char* value() const { return m_value; }
  // The value as a name: the line reader leaves a single line break on the
  // last line of a stream that ends without CR LF, and no name holds one.
  const char* text() {
    size_t n = std::strlen(m_value);
    while (n > 0 && (m_value[n - 1] == '\r' || m_value[n - 1] == '\n')) m_value[--n] = '\0';
    return m_value;
  }
  size_t valueLength() const { return std::strlen(m_value); }
  int32_t total() const { return m_total; }

  // Decodes the value as exactly `n` bytes and reads them through `read`;
  // false for a value of another length or fields that do not fit.
  template <typename Read>
  bool decode(size_t n, Read read) {
    std::vector<uint8_t> bytes(n ? n : 1);
    if (!decodePoseHex(m_value, bytes.data(), n)) return false;
    MemoryStream m(bytes.data(), int32_t(n));
    FieldReader r(m);
    read(r);
    return bool(r);
  }

  // A u32 count line.
  bool decodeCount(uint32_t& count) {
    return decode(4, [&](FieldReader& r) { r.u32(count); });
  }

  // The points line after a count: a missing line is fine only for no
  // points. The value must hold exactly `count` points before the array is
  // sized, so a bad count cannot ask for memory the line does not back.
  bool readPoints(const char* field, uint32_t count, Vector3Array& points) {
    if (!read(field)) {
      if (count > 0) return false;
      return points.resize(0);
    }
    if (count > uint32_t(kValueCapacity) / kEncodedPointBytes ||
        valueLength() / 2 != count * kEncodedPointBytes) {
      return false;
    }
    if (!points.resize(int32_t(count))) return false;
    return decode(count * kEncodedPointBytes, [&](FieldReader& r) {
      for (int32_t i = 0; i < points.count(); ++i) readVector3(r, points[i]);
    });
  }

 private:
  DataStream& m_stream;
  const char* m_context;
  int32_t m_total = 0;
  char m_value[kValueCapacity] = {};
};

// A point list longer than a text line holds cannot be written as text.
bool pointsFitLine(const ZelkPose& pose, int32_t count) {
  if (count <= ZelkPose::kTextPointsMax) return true;
  logError("Can't write waypoint [%s] as text: %i points do not fit a line (at most %i)",
           pose.name(), count, int32_t(ZelkPose::kTextPointsMax));
  return false;
}

int32_t textPointCount(const ZelkPose& pose) {
  if (auto* model = dynamic_cast<const ZelkPose_Model*>(&pose)) return model->trajectory.count();
  if (auto* volume = dynamic_cast<const ZelkPose_Volume*>(&pose)) return volume->outline.count();
  return 0;
}

std::string sizeHex(const Vector3& size) {
  return fieldHex([&](FieldWriter& w) { writeVector3(w, size); });
}

bool decodeSize(PoseLines& lines, Vector3& size) {
  return lines.decode(kEncodedPointBytes, [&](FieldReader& r) { readVector3(r, size); });
}

}  // namespace

// ---------------------------------------------------------------------------
// The record

int32_t ZelkPose::writeText(DataStream& stream) const {
  if (!pointsFitLine(*this, textPointCount(*this))) return -1;
  const std::string pose = fieldHex([&](FieldWriter& w) { writeMatrix34(w, transform); });
  int32_t total = 0;
  if (!addCount(total, streamPrintf(stream, "\r\n\r\ntype %s\r\n", poseTypeName(poseType()))) ||
      !addCount(total, streamPrintf(stream, "id %s\r\n", name())) ||
      !addCount(total, streamPrintf(stream, "pose %s\r\n", pose.c_str()))) {
    return total;
  }
  addCount(total, writePayloadText(stream));
  return total;
}

int32_t ZelkPose::readPoseTextBody(DataStream& stream, const char* context) {
  PoseLines lines(stream, context);
  if (!lines.read("id")) return lines.total();
  setName(lines.text());
  if (!lines.read("pose")) return lines.total();
  if (!lines.decode(48, [&](FieldReader& r) { readMatrix34(r, transform); })) return -1;
  int32_t payload = readPayloadText(stream, context);
  if (payload < 0) return payload;
  return lines.total() + payload;
}

int32_t readPose(DataStream& stream, ZelkPose*& out, const char* context) {
  out = nullptr;
  char value[kValueCapacity];
  int32_t head = readValidData(stream, "type", nullptr, nullptr, value, kValueCapacity, context,
                               true);
  if (head < 0) return head;
  int32_t type = -1;
  for (int32_t t = 0; t <= PoseType_ANY; ++t) {
    if (std::strcmp(value, poseTypeName(t)) == 0) type = t;
  }
  if (type < 0) {
    reportLineError(stream, context, "Unknown waypoint type [%s]", value);
    return -1;
  }
  ZelkPose* pose = createPose(type);
  if (!pose) return -1;
  int32_t body = pose->readPoseTextBody(stream, context);
  if (body < 0) {
    delete pose;
    return body;
  }
  out = pose;
  return head + body;
}

int32_t readPoses(DataStream& stream, std::vector<std::unique_ptr<ZelkPose>>& out,
                  const char* context) {
  int32_t count = 0;
  for (;;) {
    const int32_t start = stream.tell();
    ZelkPose* pose = nullptr;
    int32_t r = readPose(stream, pose, context);
    if (r == -2) break;
    if (pose) {
      pose->forgetObject();
      out.emplace_back(pose);
      ++count;
      continue;
    }
    if (stream.tell() != start) continue;
    // No record takes this line (the reader has logged it once): pass over
    // it, with the empty lines before it, so that the next try moves on.
    std::string line;
    do {
      readTextLine(stream, line);
    } while (line.empty() && stream.tell() < stream.size());
  }
  return count;
}

// ---------------------------------------------------------------------------
// Kind lines

int32_t ZelkPose_Trigger::writePayloadText(DataStream& stream) const {
  return streamPrintf(stream, "size %s\r\n", sizeHex(size).c_str());
}

int32_t ZelkPose_Trigger::readPayloadText(DataStream& stream, const char* context) {
  PoseLines lines(stream, context);
  if (!lines.read("size")) return lines.total();
  if (!decodeSize(lines, size)) return -1;
  return lines.total();
}

int32_t ZelkPose_Model::writePayloadText(DataStream& stream) const {
  if (!pointsFitLine(*this, trajectory.count())) return -1;
  const std::string texture = fieldHex([&](FieldWriter& w) { w.i32(textureSet); });
  const std::string count = fieldHex([&](FieldWriter& w) { w.u32(uint32_t(trajectory.count())); });
  int32_t total = 0;
  addCount(total, streamPrintf(stream, "size %s\r\n", sizeHex(size).c_str())) &&
      addCount(total, streamPrintf(stream, "model %s\r\n", modelName)) &&
      addCount(total, streamPrintf(stream, "animation %s\r\n", animation)) &&
      addCount(total, streamPrintf(stream, "face-animation %s\r\n", faceAnimation)) &&
      addCount(total, streamPrintf(stream, "texture %s\r\n", texture.c_str())) &&
      addCount(total, streamPrintf(stream, "count %s\r\n", count.c_str())) &&
      addCount(total, streamPrintf(stream, "trajectory %s\r\n", pointsHex(trajectory).c_str()));
  return total;
}

int32_t ZelkPose_Model::readPayloadText(DataStream& stream, const char* context) {
  copyPoseText(modelName, "");
  copyPoseText(animation, "");
  copyPoseText(faceAnimation, "");
  textureSet = 0;
  PoseLines lines(stream, context);
  if (!lines.read("size")) return lines.total();
  if (!decodeSize(lines, size)) return -1;
  if (!lines.read("model")) return lines.total();
  copyPoseText(modelName, lines.text());
  if (lines.read("animation")) copyPoseText(animation, lines.text());
  if (lines.read("face-animation")) copyPoseText(faceAnimation, lines.text());
  if (!lines.read("texture")) return lines.total();
  if (!lines.decode(4, [&](FieldReader& r) { r.i32(textureSet); })) return -1;
  uint32_t count = 0;
  if (!lines.read("count") || !lines.decodeCount(count)) return -1;
  if (!lines.readPoints("trajectory", count, trajectory)) return -1;
  return lines.total();
}

int32_t ZelkPose_Camera::writePayloadText(DataStream& stream) const {
  const std::string limit = fieldHex([&](FieldWriter& w) {
    for (const auto& record : limits) {
      for (float v : record) w.f32(v);
    }
  });
  const std::string low = fieldHex([&](FieldWriter& w) { w.f32(minRange); });
  const std::string high = fieldHex([&](FieldWriter& w) { w.f32(maxRange); });
  const std::string pose2 = fieldHex([&](FieldWriter& w) { writeMatrix34(w, secondPose); });
  int32_t total = 0;
  addCount(total, streamPrintf(stream, "limit %s\r\n", limit.c_str())) &&
      addCount(total, streamPrintf(stream, "min_range %s\r\n", low.c_str())) &&
      addCount(total, streamPrintf(stream, "max_range %s\r\n", high.c_str())) &&
      addCount(total, streamPrintf(stream, "pose2 %s\r\n", pose2.c_str()));
  return total;
}

int32_t ZelkPose_Camera::readPayloadText(DataStream& stream, const char* context) {
  std::memset(limits, 0, sizeof limits);
  PoseLines lines(stream, context);
  if (lines.read("limit") && !lines.decode(sizeof limits, [&](FieldReader& r) {
        for (auto& record : limits) {
          for (float& v : record) r.f32(v);
        }
      })) {
    return -1;
  }
  if (lines.read("min_range") && !lines.decode(4, [&](FieldReader& r) { r.f32(minRange); })) {
    return -1;
  }
  if (lines.read("max_range") && !lines.decode(4, [&](FieldReader& r) { r.f32(maxRange); })) {
    return -1;
  }
  if (!lines.read("pose2")) return lines.total();
  if (!lines.decode(48, [&](FieldReader& r) { readMatrix34(r, secondPose); })) return -1;
  return lines.total();
}

int32_t ZelkPose_Particle::writePayloadText(DataStream& stream) const {
  int32_t total = 0;
  addCount(total, streamPrintf(stream, "size %s\r\n", sizeHex(size).c_str())) &&
      addCount(total, streamPrintf(stream, "particle %s\r\n", particleName));
  return total;
}

int32_t ZelkPose_Particle::readPayloadText(DataStream& stream, const char* context) {
  copyPoseText(particleName, "");
  PoseLines lines(stream, context);
  if (!lines.read("size")) return lines.total();
  if (!decodeSize(lines, size)) return -1;
  if (lines.read("particle")) copyPoseText(particleName, lines.text());
  return lines.total();
}

int32_t ZelkPose_Light::writePayloadText(DataStream& stream) const {
  int32_t total = 0;
  addCount(total, streamPrintf(stream, "size %s\r\n", sizeHex(size).c_str())) &&
      addCount(total, streamPrintf(stream, "light %s\r\n", lightName));
  return total;
}

int32_t ZelkPose_Light::readPayloadText(DataStream& stream, const char* context) {
  copyPoseText(lightName, "");
  PoseLines lines(stream, context);
  if (!lines.read("size")) return lines.total();
  if (!decodeSize(lines, size)) return -1;
  if (lines.read("light")) copyPoseText(lightName, lines.text());
  return lines.total();
}

int32_t ZelkPose_Volume::writePayloadText(DataStream& stream) const {
  if (!pointsFitLine(*this, outline.count())) return -1;
  const std::string count = fieldHex([&](FieldWriter& w) { w.u32(uint32_t(outline.count())); });
  int32_t total = 0;
  addCount(total, streamPrintf(stream, "count %s\r\n", count.c_str())) &&
      addCount(total, streamPrintf(stream, "items %s\r\n", pointsHex(outline).c_str()));
  return total;
}

int32_t ZelkPose_Volume::readPayloadText(DataStream& stream, const char* context) {
  PoseLines lines(stream, context);
  uint32_t count = 0;
  if (!lines.read("count") || !lines.decodeCount(count)) return -1;
  if (!lines.readPoints("items", count, outline)) return -1;
  return lines.total();
}
