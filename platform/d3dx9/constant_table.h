// The constant table of one compiled shader as read from its "CTAB" block:
// the records of the top-level constants with their names, register
// ranges and type descriptions, and the setters that lay values out into
// the device's float registers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3dx9/d3dx9_shader.h"

namespace platform {

struct ConstantRecord {
  std::string name;
  D3DXCONSTANT_DESC desc;
  std::vector<uint8_t> defaultValue;
};

class SoftwareConstantTable : public ID3DXConstantTable {
 public:
  // The table of a CTAB block (its bytes after the four-character code) of
  // a shader with `version`; null when the block is malformed.
  static SoftwareConstantTable* parse(uint32_t version, const uint8_t* block, uint32_t size);

  uint32_t AddRef() override { return ++m_references; }
  uint32_t Release() override;
  const void* GetBufferPointer() override { return m_block.data(); }
  uint32_t GetBufferSize() override { return uint32_t(m_block.size()); }
  HRESULT GetDesc(D3DXCONSTANTTABLE_DESC* desc) override;
  HRESULT GetConstantDesc(D3DXHANDLE constant, D3DXCONSTANT_DESC* desc, uint32_t* count) override;
  D3DXHANDLE GetConstant(D3DXHANDLE parent, uint32_t index) override;
  D3DXHANDLE GetConstantByName(D3DXHANDLE parent, const char* name) override;
  uint32_t GetSamplerIndex(D3DXHANDLE constant) override;

  HRESULT SetFloat(IDirect3DDevice9* device, D3DXHANDLE constant, float value) override;
  HRESULT SetFloatArray(IDirect3DDevice9* device, D3DXHANDLE constant, const float* values,
                        uint32_t count) override;
  HRESULT SetVector(IDirect3DDevice9* device, D3DXHANDLE constant,
                    const D3DXVECTOR4* vector) override;
  HRESULT SetVectorArray(IDirect3DDevice9* device, D3DXHANDLE constant, const D3DXVECTOR4* vectors,
                         uint32_t count) override;
  HRESULT SetMatrix(IDirect3DDevice9* device, D3DXHANDLE constant,
                    const D3DXMATRIX* matrix) override;
  HRESULT SetMatrixArray(IDirect3DDevice9* device, D3DXHANDLE constant, const D3DXMATRIX* matrices,
                         uint32_t count) override;
  HRESULT SetMatrixTranspose(IDirect3DDevice9* device, D3DXHANDLE constant,
                             const D3DXMATRIX* matrix) override;
  HRESULT SetMatrixTransposeArray(IDirect3DDevice9* device, D3DXHANDLE constant,
                                  const D3DXMATRIX* matrices, uint32_t count) override;

  bool vertexShader() const { return (m_version >> 16) == 0xFFFEu; }
  const std::vector<ConstantRecord>& records() const { return m_records; }

 private:
  SoftwareConstantTable() = default;
  ~SoftwareConstantTable() override = default;
  // The record a handle or a name names, or null.
  const ConstantRecord* find(D3DXHANDLE constant) const;
  // Writes the leading `count` floats of the constant's values (elements
  // after each other, each row by row) into its registers.
  HRESULT write(IDirect3DDevice9* device, D3DXHANDLE constant, const float* values, uint32_t count);
  // The floats of up to `count` matrices cut to the constant's shape.
  HRESULT writeMatrices(IDirect3DDevice9* device, D3DXHANDLE constant, const D3DXMATRIX* matrices,
                        uint32_t count, bool transpose);

  uint32_t m_references = 1;
  uint32_t m_version = 0;
  std::vector<uint8_t> m_block;
  std::string m_creator;
  std::string m_target;
  std::vector<ConstantRecord> m_records;
};

}  // namespace platform
