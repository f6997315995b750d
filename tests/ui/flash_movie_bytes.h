// Small movies written byte by byte from the movie format's field table, for
// the host's tests: the "FWS" header (signature, version, u32 file length),
// the frame rectangle (5-bit field size, then x min, x max, y min, y max),
// the frame rate (u16, 8.8 fixed) and count (u16), then tags, each with a
// u16 header (code x 64 + length, 63 and a u32 length for the long form).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Bits written most significant first, as the format packs its records.
class FmvBits {
 public:
  void put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (m_used == 0) bytes.push_back(0);
      if ((value >> i) & 1u) bytes.back() |= uint8_t(0x80u >> m_used);
      m_used = (m_used + 1) % 8;
    }
  }
  void putSigned(int32_t value, int bits) { put(uint32_t(value) & ((1u << bits) - 1u), bits); }
  // Ends the record at a byte boundary.
  void align() { m_used = 0; }
  std::vector<uint8_t> bytes;

 private:
  int m_used = 0;
};

inline void fmvU16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v & 0xFF));
  out.push_back(uint8_t((v >> 8) & 0xFF));
}

inline void fmvU32(std::vector<uint8_t>& out, uint32_t v) {
  fmvU16(out, v & 0xFFFF);
  fmvU16(out, v >> 16);
}

// A rectangle with 16-bit fields (enough for these movies).
inline void fmvRect(FmvBits& bits, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  bits.put(16, 5);
  for (int32_t v : {x0, x1, y0, y1}) bits.putSigned(v, 16);
  bits.align();
}

inline std::vector<uint8_t> fmvTag(uint32_t code, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> out;
  if (body.size() < 63) {
    fmvU16(out, code * 64 + uint32_t(body.size()));
  } else {
    fmvU16(out, code * 64 + 63);
    fmvU32(out, uint32_t(body.size()));
  }
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

enum FmvTagCode : uint32_t {
  kFmvEnd = 0,
  kFmvShowFrame = 1,
  kFmvDefineShape = 2,
  kFmvDoAction = 12,
  kFmvPlaceObject2 = 26,
  kFmvEngineTexture = 1000,
};

// Actions: Push (0x96) of strings (type 0) and integers (type 7), Pop,
// CallFunction, Stop, Play; the list ends with 0.
class FmvActions {
 public:
  FmvActions& pushText(const std::string& text) {
    std::vector<uint8_t> item{0};
    item.insert(item.end(), text.begin(), text.end());
    item.push_back(0);
    return push(item);
  }
  FmvActions& pushInteger(int32_t value) {
    std::vector<uint8_t> item{7};
    fmvU32(item, uint32_t(value));
    return push(item);
  }
  // name(arguments...) as the format calls a function: the arguments last
  // first, their count, the name; the result popped.
  FmvActions& call(const std::string& name, const std::vector<std::string>& texts,
                   const std::vector<int> numberAt = {}, int number = 0) {
    const int count = int(texts.size());
    for (int i = count - 1; i >= 0; --i) {
      bool isNumber = false;
      for (int at : numberAt) isNumber = isNumber || at == i;
      if (isNumber) {
        pushInteger(number);
      } else {
        pushText(texts[size_t(i)]);
      }
    }
    pushInteger(count);
    pushText(name);
    bytes.push_back(0x3D);
    bytes.push_back(0x17);
    return *this;
  }
  FmvActions& stop() {
    bytes.push_back(0x07);
    return *this;
  }
  std::vector<uint8_t> tag() const {
    std::vector<uint8_t> body = bytes;
    body.push_back(0);
    return fmvTag(kFmvDoAction, body);
  }
  std::vector<uint8_t> bytes;

 private:
  FmvActions& push(const std::vector<uint8_t>& item) {
    bytes.push_back(0x96);
    fmvU16(bytes, uint32_t(item.size()));
    bytes.insert(bytes.end(), item.begin(), item.end());
    return *this;
  }
};

// DefineShape id: a w x h twip rectangle from the origin with one fill:
// a solid colour (type 0, RGB), or the bitmap `bitmapId` (type 0x41,
// clipped) under an identity matrix.
inline std::vector<uint8_t> fmvRectangleShape(uint16_t id, int32_t w, int32_t h, int bitmapId = -1,
                                              uint32_t rgb = 0x336699) {
  std::vector<uint8_t> body;
  fmvU16(body, id);
  FmvBits bounds;
  fmvRect(bounds, 0, w, 0, h);
  body.insert(body.end(), bounds.bytes.begin(), bounds.bytes.end());
  body.push_back(1);  // one fill style
  if (bitmapId >= 0) {
    body.push_back(0x41);
    fmvU16(body, uint32_t(bitmapId));
    body.push_back(0x00);  // MATRIX: no scale, no rotation, 0-bit translation
  } else {
    body.push_back(0x00);
    body.push_back(uint8_t(rgb >> 16));
    body.push_back(uint8_t(rgb >> 8));
    body.push_back(uint8_t(rgb));
  }
  body.push_back(0);     // no line styles
  body.push_back(0x10);  // one fill bit, no line bits
  FmvBits records;
  // Style change: move to (0, 0) with fill style 0 = style 1.
  records.put(0, 1);
  records.put(0b00011, 5);
  records.put(1, 5);  // move bits
  records.putSigned(0, 1);
  records.putSigned(0, 1);
  records.put(1, 1);
  // Four general straight edges with 16-bit deltas.
  const int32_t edges[4][2] = {{w, 0}, {0, h}, {-w, 0}, {0, -h}};
  for (const auto& e : edges) {
    records.put(1, 1);   // edge
    records.put(1, 1);   // straight
    records.put(14, 4);  // 16 bits per delta
    records.put(1, 1);   // general line
    records.putSigned(e[0], 16);
    records.putSigned(e[1], 16);
  }
  records.put(0, 6);  // end of shape
  body.insert(body.end(), records.bytes.begin(), records.bytes.end());
  return fmvTag(kFmvDefineShape, body);
}

// PlaceObject2 of a character at a depth, identity matrix.
inline std::vector<uint8_t> fmvPlace(uint16_t id, uint16_t depth) {
  std::vector<uint8_t> body{0x02};
  fmvU16(body, depth);
  fmvU16(body, id);
  return fmvTag(kFmvPlaceObject2, body);
}

inline std::vector<uint8_t> fmvEngineTexture(uint16_t id) {
  std::vector<uint8_t> body;
  fmvU16(body, id);
  return fmvTag(kFmvEngineTexture, body);
}

// The whole movie: "FWS", version 8, the length, a w x h twip frame, the
// rate and the count, then the tags and End.
inline std::string fmvMovie(int32_t w, int32_t h, uint32_t fps, uint16_t frames,
                            const std::vector<std::vector<uint8_t>>& tags) {
  std::vector<uint8_t> body;
  FmvBits frame;
  fmvRect(frame, 0, w, 0, h);
  body.insert(body.end(), frame.bytes.begin(), frame.bytes.end());
  fmvU16(body, fps * 256);
  fmvU16(body, frames);
  for (const std::vector<uint8_t>& tag : tags) body.insert(body.end(), tag.begin(), tag.end());
  const std::vector<uint8_t> end = fmvTag(kFmvEnd, {});
  body.insert(body.end(), end.begin(), end.end());
  std::vector<uint8_t> file{'F', 'W', 'S', 8};
  fmvU32(file, uint32_t(body.size() + 8));
  file.insert(file.end(), body.begin(), body.end());
  return std::string(file.begin(), file.end());
}

inline std::vector<uint8_t> fmvShowFrame() { return fmvTag(kFmvShowFrame, {}); }
