// ".ani4" bytes written in the tests straight from the file's field table,
// little-endian, one field after the other: frame count, flags, the tracks
// (position, rotation, scale channels, frame range, u16-length bone name,
// reserved u16), the key pool, the 176-byte records, the 136-byte events,
// the 444-byte attachments and the 444-byte second list.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct FixtureChannel {
  int32_t start = 0;
  int32_t first = -1;
  int32_t last = -1;
};

struct FixtureTrack {
  std::string bone;
  FixtureChannel position[3];
  FixtureChannel rotation[4];
  FixtureChannel scale[3];
  int32_t reservedFrame = 0;
  int32_t firstFrame = 0;
  int32_t lastFrame = 0;
  uint16_t reserved = 0;
};

struct FixtureEvent {
  std::string name;  // written NUL-padded into 128 bytes (cut at 128)
  int32_t from = 0;
  int32_t to = 0;
};

struct FixtureAttachment {
  std::string objectName, particleName, boneName;
  float transform[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  float scale[3] = {1, 1, 1};
};

struct FixtureAnimation {
  int32_t frames = 10;
  int32_t flags = 0;
  std::vector<FixtureTrack> tracks;
  std::vector<float> keys;
  int32_t extraRecords = 0;  // record i is 176 bytes of the value i + 1
  std::vector<FixtureEvent> events;
  std::vector<FixtureAttachment> attachments;
  int32_t secondRecords = 0;  // record i is 444 bytes of the value 0x80 + i
};

class Ani4Bytes {
 public:
  Ani4Bytes& i32(int32_t v) { return raw(&v, 4); }
  Ani4Bytes& u16(uint16_t v) { return raw(&v, 2); }
  Ani4Bytes& f32(float v) { return raw(&v, 4); }
  Ani4Bytes& fill(uint8_t value, size_t n) {
    bytes.append(n, char(value));
    return *this;
  }
  Ani4Bytes& name128(const std::string& name) {
    std::string field = name.substr(0, 128);
    field.resize(128, '\0');
    bytes += field;
    return *this;
  }
  Ani4Bytes& channel(const FixtureChannel& c) { return i32(c.start).i32(c.first).i32(c.last); }

  std::string bytes;

 private:
  // The tests run on little-endian machines, as the files are.
  Ani4Bytes& raw(const void* v, size_t n) {
    bytes.append(static_cast<const char*>(v), n);
    return *this;
  }
};

inline void writeFixtureTrack(Ani4Bytes& out, const FixtureTrack& t) {
  for (const FixtureChannel& c : t.position) out.channel(c);
  for (const FixtureChannel& c : t.rotation) out.channel(c);
  for (const FixtureChannel& c : t.scale) out.channel(c);
  out.i32(t.reservedFrame).i32(t.firstFrame).i32(t.lastFrame);
  out.u16(uint16_t(t.bone.size()));
  out.bytes += t.bone;
  out.u16(t.reserved);
}

inline std::string ani4Bytes(const FixtureAnimation& a) {
  Ani4Bytes out;
  out.i32(a.frames).i32(a.flags).i32(int32_t(a.tracks.size()));
  for (const FixtureTrack& t : a.tracks) writeFixtureTrack(out, t);
  out.i32(int32_t(a.keys.size()));
  for (float k : a.keys) out.f32(k);
  out.i32(a.extraRecords);
  for (int32_t i = 0; i < a.extraRecords; ++i) out.fill(uint8_t(i + 1), 176);
  out.i32(int32_t(a.events.size()));
  for (const FixtureEvent& e : a.events) out.name128(e.name).i32(e.from).i32(e.to);
  out.i32(int32_t(a.attachments.size()));
  for (const FixtureAttachment& at : a.attachments) {
    out.name128(at.objectName).name128(at.particleName).name128(at.boneName);
    for (float f : at.transform) out.f32(f);
    for (float f : at.scale) out.f32(f);
  }
  out.i32(a.secondRecords);
  for (int32_t i = 0; i < a.secondRecords; ++i) out.fill(uint8_t(0x80 + i), 444);
  return out.bytes;
}

// One channel with a single key.
inline FixtureChannel oneKey(int32_t key) { return FixtureChannel{0, key, key}; }
