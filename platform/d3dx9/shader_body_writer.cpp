// Writing a compiled-shader body: the version token, the "CTAB" comment
// block (header, constant records, then each constant's name and type,
// then the creator and target texts, each text zero-terminated and padded
// to whole tokens) and the end token.
#include "platform/d3dx9/shader_body_writer.h"

#include <cstring>

namespace platform {

namespace {

class BlockWriter {
 public:
  uint32_t size() const { return uint32_t(m_bytes.size()); }
  void u32(uint32_t v) { append(&v, 4); }
  void u16(uint16_t v) { append(&v, 2); }
  void put32(uint32_t at, uint32_t v) { std::memcpy(m_bytes.data() + at, &v, 4); }
  // A zero-terminated text padded to a multiple of four bytes; its offset.
  uint32_t text(const std::string& s) {
    const uint32_t at = size();
    append(s.c_str(), s.size() + 1);
    while (m_bytes.size() % 4 != 0) m_bytes.push_back(0);
    return at;
  }
  const std::vector<uint8_t>& bytes() const { return m_bytes; }

 private:
  void append(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    m_bytes.insert(m_bytes.end(), b, b + n);
  }
  std::vector<uint8_t> m_bytes;
};

// "vs_2_0", "ps_2_0", ... of a version token.
std::string profileOf(uint32_t version) {
  const bool vertex = (version >> 16) == 0xFFFEu;
  return std::string(vertex ? "vs_" : "ps_") + std::to_string((version >> 8) & 0xFFu) + "_" +
         std::to_string(version & 0xFFu);
}

}  // namespace

uint16_t shaderConstantRegisters(const ShaderBodyConstant& c) {
  uint32_t perElement = 1;
  if (c.parameterClass == D3DXPC_MATRIX_ROWS) perElement = c.rows;
  if (c.parameterClass == D3DXPC_MATRIX_COLUMNS) perElement = c.columns;
  const uint32_t elements = c.elements > 0 ? c.elements : 1;
  const uint32_t total = perElement * elements;
  return uint16_t(total > 0xFFFFu ? 0xFFFFu : total);
}

std::vector<uint32_t> writeShaderBody(uint32_t version,
                                      const std::vector<ShaderBodyConstant>& constants,
                                      const std::vector<uint32_t>& instructions) {
  BlockWriter w;
  w.u32(28);
  w.u32(0);  // creator, filled below
  w.u32(version);
  w.u32(uint32_t(constants.size()));
  w.u32(28);
  w.u32(0);  // flags
  w.u32(0);  // target, filled below
  const uint32_t records = w.size();
  for (size_t i = 0; i < constants.size(); ++i) {
    for (int k = 0; k < 5; ++k) w.u32(0);
  }
  for (size_t i = 0; i < constants.size(); ++i) {
    const ShaderBodyConstant& c = constants[i];
    const uint32_t record = records + uint32_t(i) * 20;
    const uint32_t name = w.text(c.name);
    const uint32_t type = w.size();
    w.u16(uint16_t(c.parameterClass));
    w.u16(uint16_t(c.type));
    w.u16(c.rows);
    w.u16(c.columns);
    w.u16(c.elements);
    w.u16(0);  // struct members
    w.u32(0);  // member records
    const uint16_t registers = c.registerCount ? c.registerCount : shaderConstantRegisters(c);
    w.put32(record, name);
    w.put32(record + 4, uint32_t(c.registerSet) | uint32_t(c.registerIndex) << 16);
    w.put32(record + 8, registers);  // register count, reserved 0
    w.put32(record + 12, type);
    w.put32(record + 16, 0);  // no default value
  }
  w.put32(4, w.text("engine shader tool"));
  w.put32(24, w.text(profileOf(version)));

  const std::vector<uint8_t>& block = w.bytes();
  const uint32_t words = 1 + uint32_t(block.size() / 4);
  std::vector<uint32_t> body;
  body.reserve(3 + words + instructions.size());
  body.push_back(version);
  body.push_back(shaderCommentToken(words));
  body.push_back(kConstantTableCode);
  const size_t at = body.size();
  body.resize(at + block.size() / 4);
  std::memcpy(body.data() + at, block.data(), block.size());
  body.insert(body.end(), instructions.begin(), instructions.end());
  body.push_back(kShaderEndToken);
  return body;
}

std::vector<uint8_t> writeShaderBodyBytes(uint32_t version,
                                          const std::vector<ShaderBodyConstant>& constants) {
  const std::vector<uint32_t> tokens = writeShaderBody(version, constants);
  std::vector<uint8_t> bytes(tokens.size() * 4);
  std::memcpy(bytes.data(), tokens.data(), bytes.size());
  return bytes;
}

}  // namespace platform
