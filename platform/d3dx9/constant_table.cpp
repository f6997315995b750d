// Reading the "CTAB" comment block of compiled shader byte code into a
// constant table, and the plain D3DX buffer. The block is content: every
// offset, count and text is checked against the block before it is used.
//
// Block layout (offsets from the block's start, after "CTAB"):
//   header, 28 bytes: size, creator offset, version, constant count,
//     constant records offset, flags, target offset (u32 each);
//   constant record, 20 bytes: name offset (u32), register set, register
//     index, register count, reserved (u16 each), type offset, default
//     value offset (u32 each, 0 for none);
//   type, 16 bytes: class, type, rows, columns, elements, struct members
//     (u16 each), member records offset (u32).
#include "platform/d3dx9/constant_table.h"

#include <cstring>
#include <new>

#include "platform/shaders/shader_reader.h"

namespace platform {

namespace {

constexpr uint32_t kHeaderBytes = 28;
constexpr uint32_t kRecordBytes = 20;
constexpr uint32_t kTypeBytes = 16;

class BlockReader {
 public:
  BlockReader(const uint8_t* block, uint32_t size) : m_block(block), m_size(size) {}

  bool u32(uint64_t at, uint32_t& v) const {
    if (at + 4 > m_size) return false;
    std::memcpy(&v, m_block + at, 4);
    return true;
  }
  bool u16(uint64_t at, uint16_t& v) const {
    if (at + 2 > m_size) return false;
    std::memcpy(&v, m_block + at, 2);
    return true;
  }
  // A zero-terminated text that lies wholly inside the block.
  bool text(uint64_t at, std::string& v) const {
    if (at >= m_size) return false;
    const void* end = std::memchr(m_block + at, 0, size_t(m_size - at));
    if (!end) return false;
    v.assign(reinterpret_cast<const char*>(m_block + at));
    return true;
  }
  bool span(uint64_t at, uint64_t bytes) const { return at <= m_size && bytes <= m_size - at; }

 private:
  const uint8_t* m_block;
  uint32_t m_size;
};

class SoftwareBuffer : public ID3DXBuffer {
 public:
  // Held as whole tokens so that byte code copied in is token-aligned.
  explicit SoftwareBuffer(uint32_t bytes) : m_tokens((size_t(bytes) + 3) / 4, 0), m_size(bytes) {}
  uint32_t AddRef() override { return ++m_references; }
  uint32_t Release() override {
    const uint32_t left = --m_references;
    if (left == 0) delete this;
    return left;
  }
  void* GetBufferPointer() override { return m_tokens.data(); }
  uint32_t GetBufferSize() override { return m_size; }

 private:
  ~SoftwareBuffer() override = default;

  std::vector<uint32_t> m_tokens;
  uint32_t m_size;
  uint32_t m_references = 1;
};

}  // namespace

SoftwareConstantTable* SoftwareConstantTable::parse(uint32_t version, const uint8_t* block,
                                                    uint32_t size) {
  BlockReader r(block, size);
  uint32_t headerSize = 0, creator = 0, tableVersion = 0, count = 0, records = 0, flags = 0,
           target = 0;
  if (!r.u32(0, headerSize) || !r.u32(4, creator) || !r.u32(8, tableVersion) || !r.u32(12, count) ||
      !r.u32(16, records) || !r.u32(20, flags) || !r.u32(24, target)) {
    return nullptr;
  }
  if (headerSize < kHeaderBytes || headerSize > size) return nullptr;
  if (!r.span(records, uint64_t(count) * kRecordBytes)) return nullptr;

  auto* table = new SoftwareConstantTable();
  table->m_version = version;
  table->m_block.assign(block, block + size);
  // Creator and target are only descriptive: a bad offset leaves them empty.
  if (!r.text(creator, table->m_creator)) table->m_creator.clear();
  if (!r.text(target, table->m_target)) table->m_target.clear();
  table->m_records.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t at = records + uint64_t(i) * kRecordBytes;
    uint32_t name = 0, type = 0, defaults = 0;
    uint16_t set = 0, index = 0, registers = 0, reserved = 0;
    uint16_t cls = 0, kind = 0, rows = 0, columns = 0, elements = 0, members = 0;
    ConstantRecord& c = table->m_records[i];
    bool ok = r.u32(at, name) && r.u16(at + 4, set) && r.u16(at + 6, index) &&
              r.u16(at + 8, registers) && r.u16(at + 10, reserved) && r.u32(at + 12, type) &&
              r.u32(at + 16, defaults) && r.text(name, c.name) && r.span(type, kTypeBytes) &&
              r.u16(type, cls) && r.u16(type + 2, kind) && r.u16(type + 4, rows) &&
              r.u16(type + 6, columns) && r.u16(type + 8, elements) && r.u16(type + 10, members);
    ok = ok && set <= D3DXRS_SAMPLER && cls <= D3DXPC_STRUCT;
    if (!ok) {
      table->Release();
      return nullptr;
    }
    D3DXCONSTANT_DESC& d = c.desc;
    d.RegisterSet = D3DXREGISTER_SET(set);
    d.RegisterIndex = index;
    d.RegisterCount = registers;
    d.Class = D3DXPARAMETER_CLASS(cls);
    d.Type = D3DXPARAMETER_TYPE(kind);
    d.Rows = rows;
    d.Columns = columns;
    d.Elements = elements > 0 ? elements : 1;
    d.StructMembers = members;
    d.Bytes = 4u * rows * columns * d.Elements;
    // A default value that does not fit in the block is not offered.
    if (defaults != 0 && r.span(defaults, d.Bytes)) {
      c.defaultValue.assign(block + defaults, block + defaults + d.Bytes);
    }
  }
  // Names and default values point into the records only once the vector
  // no longer moves.
  for (ConstantRecord& c : table->m_records) {
    c.desc.Name = c.name.c_str();
    c.desc.DefaultValue = c.defaultValue.empty() ? nullptr : c.defaultValue.data();
  }
  return table;
}

uint32_t SoftwareConstantTable::Release() {
  const uint32_t left = --m_references;
  if (left == 0) delete this;
  return left;
}

HRESULT SoftwareConstantTable::GetDesc(D3DXCONSTANTTABLE_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  desc->Creator = m_creator.c_str();
  desc->Version = m_version;
  desc->Constants = uint32_t(m_records.size());
  return D3D_OK;
}

HRESULT SoftwareConstantTable::GetConstantDesc(D3DXHANDLE constant, D3DXCONSTANT_DESC* desc,
                                               uint32_t* count) {
  const ConstantRecord* c = find(constant);
  if (!c) return D3DERR_INVALIDCALL;
  if (count && *count == 0) {
    *count = 1;
    return D3D_OK;
  }
  if (desc) *desc = c->desc;
  if (count) *count = 1;
  return D3D_OK;
}

D3DXHANDLE SoftwareConstantTable::GetConstant(D3DXHANDLE parent, uint32_t index) {
  if (parent || index >= m_records.size()) return nullptr;
  return m_records[index].name.c_str();
}

D3DXHANDLE SoftwareConstantTable::GetConstantByName(D3DXHANDLE parent, const char* name) {
  if (parent || !name) return nullptr;
  for (const ConstantRecord& c : m_records) {
    if (c.name == name) return c.name.c_str();
  }
  return nullptr;
}

uint32_t SoftwareConstantTable::GetSamplerIndex(D3DXHANDLE constant) {
  const ConstantRecord* c = find(constant);
  if (!c || c->desc.RegisterSet != D3DXRS_SAMPLER) return uint32_t(-1);
  return c->desc.RegisterIndex;
}

const ConstantRecord* SoftwareConstantTable::find(D3DXHANDLE constant) const {
  if (!constant) return nullptr;
  for (const ConstantRecord& c : m_records) {
    if (c.name.c_str() == constant) return &c;
  }
  for (const ConstantRecord& c : m_records) {
    if (c.name == constant) return &c;
  }
  return nullptr;
}

HRESULT D3DXCreateBuffer(uint32_t bytes, ID3DXBuffer** buffer) {
  if (!buffer) return D3DERR_INVALIDCALL;
  *buffer = new (std::nothrow) SoftwareBuffer(bytes);
  return *buffer ? D3D_OK : E_OUTOFMEMORY;
}

namespace {

// Walks a body of `bytes` bytes without model checks: what D3DX reads of
// any shader model.
bool walkShader(const uint32_t* function, uint32_t bytes, DecodedShader& program) {
  if (!function || bytes < 8) return false;
  const ShaderReadRules walk{false, true, true};
  std::string error;
  return readShader(function, bytes / 4, walk, program, error);
}

}  // namespace

uint32_t D3DXGetShaderSize(const uint32_t* function, uint32_t bytes) {
  DecodedShader program;
  return walkShader(function, bytes, program) ? uint32_t(program.tokenCount * 4) : 0;
}

HRESULT D3DXGetShaderConstantTable(const uint32_t* function, uint32_t bytes,
                                   ID3DXConstantTable** table) {
  if (!table) return D3DERR_INVALIDCALL;
  *table = nullptr;
  DecodedShader program;
  if (!walkShader(function, bytes, program)) return D3DXERR_INVALIDDATA;
  for (const ShaderComment& comment : program.comments) {
    if (comment.length < 1 || function[comment.offset] != kConstantTableCode) continue;
    const auto* block = reinterpret_cast<const uint8_t*>(function + comment.offset + 1);
    SoftwareConstantTable* parsed =
        SoftwareConstantTable::parse(function[0], block, uint32_t((comment.length - 1) * 4));
    if (!parsed) return D3DXERR_INVALIDDATA;
    *table = parsed;
    return D3D_OK;
  }
  return D3DXERR_INVALIDDATA;
}

}  // namespace platform
