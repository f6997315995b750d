// Module data files (".sf") written byte by byte from the format's field
// tables, for the tests of the reader and of the tools that write them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace sf_bytes {

template <typename T>
void put(std::string& out, T value) {
  char raw[sizeof(T)];
  std::memcpy(raw, &value, sizeof(T));
  out.append(raw, sizeof(T));
}

// u16 length, then the bytes without terminator.
inline void putName(std::string& out, const std::string& name) {
  put(out, uint16_t(name.size()));
  out += name;
}

struct Image {
  std::string texture;  // zero-padded to 128 bytes (longer is written as given)
  int32_t x = 0, y = 0, w = 0, h = 0;
  float alpha = 1.0f;
  uint32_t blend = 0, order = 0;
  int32_t rx = 0, ry = 0;
  float angle = 0.0f, fps = 0.0f;
  uint32_t atlasFlags = 0;
  float atlas[4] = {0, 0, 0, 0};
};

// The 192-byte block: texture char[128] at 0, x y w h at 128, alpha 144,
// blend 148, order 152, rx ry 156, angle 164, fps 168, atlas flags 172,
// atlas rectangle 176.
inline void putImage(std::string& out, const Image& b) {
  std::string texture = b.texture.substr(0, 128);
  texture.resize(128, '\0');
  out += texture;
  put(out, b.x), put(out, b.y), put(out, b.w), put(out, b.h);
  put(out, b.alpha), put(out, b.blend), put(out, b.order);
  put(out, b.rx), put(out, b.ry), put(out, b.angle), put(out, b.fps);
  put(out, b.atlasFlags);
  for (float v : b.atlas) put(out, v);
}

struct Hit {
  uint32_t flags = 0;
  std::string name;
  float marginLeft = 0, marginRight = 0, marginTop = 0, marginBottom = 0;
  float cx = 0.5f, cy = 0.5f;
};

struct Layer {
  std::string id, text, style;
  Image main, overlay, mask;
  Hit hit;
};

// Hit area (u32 flags, name, margins left right top bottom, cx, cy), the
// three blocks, id, text, style.
inline void putLayer(std::string& out, const Layer& l) {
  put(out, l.hit.flags);
  putName(out, l.hit.name);
  put(out, l.hit.marginLeft), put(out, l.hit.marginRight);
  put(out, l.hit.marginTop), put(out, l.hit.marginBottom);
  put(out, l.hit.cx), put(out, l.hit.cy);
  putImage(out, l.main);
  putImage(out, l.overlay);
  putImage(out, l.mask);
  putName(out, l.id);
  putName(out, l.text);
  putName(out, l.style);
}

struct Group {
  std::string name;
  std::vector<Layer> layers;  // written in the order given
  std::vector<int32_t> index;  // written as given
  std::vector<Group> children;
};

// Name, u32 layer count and the layers, u32 index count and the entries,
// u32 child count and the children.
inline void putGroup(std::string& out, const Group& g) {
  putName(out, g.name);
  put(out, uint32_t(g.layers.size()));
  for (const Layer& l : g.layers) putLayer(out, l);
  put(out, uint32_t(g.index.size()));
  for (int32_t e : g.index) put(out, e);
  put(out, uint32_t(g.children.size()));
  for (const Group& c : g.children) putGroup(out, c);
}

struct Node {
  std::string name;
  std::vector<Node> children;
};

inline void putNode(std::string& out, const Node& n) {
  putName(out, n.name);
  put(out, uint32_t(n.children.size()));
  for (const Node& c : n.children) putNode(out, c);
}

// The file: code name, class name, root group, root node.
inline std::string file(const std::string& code, const std::string& cls, const Group& root,
                        const Node& rootNode = Node()) {
  std::string out;
  putName(out, code);
  putName(out, cls);
  putGroup(out, root);
  putNode(out, rootNode);
  return out;
}

// A layer of the given id whose main image is `texture` with the atlas
// flags and rectangle given.
inline Layer frameLayer(const std::string& id, const std::string& texture, uint32_t flags,
                        float u0, float v0, float u1, float v1) {
  Layer l;
  l.id = id;
  l.main.texture = texture;
  l.main.atlasFlags = flags;
  l.main.atlas[0] = u0, l.main.atlas[1] = v0, l.main.atlas[2] = u1, l.main.atlas[3] = v1;
  return l;
}

// The identity index array of `count` layers.
inline std::vector<int32_t> identity(size_t count) {
  std::vector<int32_t> index;
  for (size_t i = 0; i < count; ++i) index.push_back(int32_t(i));
  return index;
}

}  // namespace sf_bytes
