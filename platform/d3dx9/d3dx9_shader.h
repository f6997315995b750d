// The shader part of D3DX9 that the engine calls: the plain byte buffer,
// the assembler of vs_2_0 / ps_2_0 assembly and its disassembler, and the
// constant table read from the "CTAB" comment block of compiled vertex
// and pixel shader byte code. The table's setters write the float constant
// registers of a Direct3D device as each constant's class asks (a matrix by
// rows or by columns). Only float4 registers are written; boolean and
// integer register sets are refused. Byte code is content: every offset and
// count of the block is checked against the body's length.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9_results.h"

namespace platform {

// A handle names a constant of one table: the table hands out the address
// of its stored name, and any setter also accepts the constant's name.
using D3DXHANDLE = const char*;

enum D3DXREGISTER_SET : uint32_t {
  D3DXRS_BOOL = 0,
  D3DXRS_INT4 = 1,
  D3DXRS_FLOAT4 = 2,
  D3DXRS_SAMPLER = 3,
};

enum D3DXPARAMETER_CLASS : uint32_t {
  D3DXPC_SCALAR = 0,
  D3DXPC_VECTOR = 1,
  D3DXPC_MATRIX_ROWS = 2,
  D3DXPC_MATRIX_COLUMNS = 3,
  D3DXPC_OBJECT = 4,
  D3DXPC_STRUCT = 5,
};

enum D3DXPARAMETER_TYPE : uint32_t {
  D3DXPT_VOID = 0,
  D3DXPT_BOOL = 1,
  D3DXPT_INT = 2,
  D3DXPT_FLOAT = 3,
  D3DXPT_STRING = 4,
  D3DXPT_TEXTURE = 5,
  D3DXPT_TEXTURE1D = 6,
  D3DXPT_TEXTURE2D = 7,
  D3DXPT_TEXTURE3D = 8,
  D3DXPT_TEXTURECUBE = 9,
  D3DXPT_SAMPLER = 10,
  D3DXPT_SAMPLER1D = 11,
  D3DXPT_SAMPLER2D = 12,
  D3DXPT_SAMPLER3D = 13,
  D3DXPT_SAMPLERCUBE = 14,
  D3DXPT_PIXELSHADER = 15,
  D3DXPT_VERTEXSHADER = 16,
  D3DXPT_PIXELFRAGMENT = 17,
  D3DXPT_VERTEXFRAGMENT = 18,
};

struct D3DXVECTOR4 {
  float x;
  float y;
  float z;
  float w;
};

using D3DXMATRIX = D3DMATRIX;

struct D3DXCONSTANTTABLE_DESC {
  const char* Creator = nullptr;
  uint32_t Version = 0;  // the shader's version token
  uint32_t Constants = 0;
};

struct D3DXCONSTANT_DESC {
  const char* Name = nullptr;
  D3DXREGISTER_SET RegisterSet = D3DXRS_FLOAT4;
  uint32_t RegisterIndex = 0;
  uint32_t RegisterCount = 0;
  D3DXPARAMETER_CLASS Class = D3DXPC_SCALAR;
  D3DXPARAMETER_TYPE Type = D3DXPT_VOID;
  uint32_t Rows = 0;
  uint32_t Columns = 0;
  uint32_t Elements = 0;
  uint32_t StructMembers = 0;
  uint32_t Bytes = 0;
  const void* DefaultValue = nullptr;
};

class ID3DXBuffer : public IDirect3DUnknown {
 public:
  virtual void* GetBufferPointer() = 0;
  virtual uint32_t GetBufferSize() = 0;
};

class ID3DXConstantTable : public IDirect3DUnknown {
 public:
  // The CTAB block's bytes (after its four-character code).
  virtual const void* GetBufferPointer() = 0;
  virtual uint32_t GetBufferSize() = 0;
  virtual HRESULT GetDesc(D3DXCONSTANTTABLE_DESC* desc) = 0;
  // `count` holds the room of `desc` on entry (1 for one record) and the
  // records written on return.
  virtual HRESULT GetConstantDesc(D3DXHANDLE constant, D3DXCONSTANT_DESC* desc,
                                  uint32_t* count) = 0;
  // The top-level constant of that table order, or null; members of
  // structures are not handed out (a non-null parent answers null).
  virtual D3DXHANDLE GetConstant(D3DXHANDLE parent, uint32_t index) = 0;
  virtual D3DXHANDLE GetConstantByName(D3DXHANDLE parent, const char* name) = 0;
  // The sampler register of a sampler constant, or -1 (as unsigned).
  virtual uint32_t GetSamplerIndex(D3DXHANDLE constant) = 0;

  // Setters: the values go to the constant's registers on `device`, never
  // past the registers the constant declares.
  virtual HRESULT SetFloat(IDirect3DDevice9* device, D3DXHANDLE constant, float value) = 0;
  virtual HRESULT SetFloatArray(IDirect3DDevice9* device, D3DXHANDLE constant, const float* values,
                                uint32_t count) = 0;
  virtual HRESULT SetVector(IDirect3DDevice9* device, D3DXHANDLE constant,
                            const D3DXVECTOR4* vector) = 0;
  virtual HRESULT SetVectorArray(IDirect3DDevice9* device, D3DXHANDLE constant,
                                 const D3DXVECTOR4* vectors, uint32_t count) = 0;
  virtual HRESULT SetMatrix(IDirect3DDevice9* device, D3DXHANDLE constant,
                            const D3DXMATRIX* matrix) = 0;
  virtual HRESULT SetMatrixArray(IDirect3DDevice9* device, D3DXHANDLE constant,
                                 const D3DXMATRIX* matrices, uint32_t count) = 0;
  virtual HRESULT SetMatrixTranspose(IDirect3DDevice9* device, D3DXHANDLE constant,
                                     const D3DXMATRIX* matrix) = 0;
  virtual HRESULT SetMatrixTransposeArray(IDirect3DDevice9* device, D3DXHANDLE constant,
                                          const D3DXMATRIX* matrices, uint32_t count) = 0;
};

// Shader byte-code tokens.
constexpr uint32_t kShaderEndToken = 0x0000FFFFu;
constexpr uint32_t kShaderCommentOpcode = 0xFFFEu;
constexpr uint32_t shaderCommentToken(uint32_t dwords) {
  return kShaderCommentOpcode | (dwords << 16);
}
// The four-character code "CTAB" as a little-endian token.
constexpr uint32_t kConstantTableCode = 0x42415443u;

// A zero-filled buffer of `bytes` bytes.
HRESULT D3DXCreateBuffer(uint32_t bytes, ID3DXBuffer** buffer);

// The constant table of a compiled vs or ps body of `bytes` bytes. Our
// layer takes the body's length so that nothing past it is ever read:
// D3DXERR_INVALIDDATA for a body without a version token, a CTAB block or
// an end token inside it, or with a block whose offsets leave it.
HRESULT D3DXGetShaderConstantTable(const uint32_t* function, uint32_t bytes,
                                   ID3DXConstantTable** table);

// A preprocessor definition handed to the assembler; an array of them ends
// with a null Name.
struct D3DXMACRO {
  const char* Name;
  const char* Definition;
};

enum D3DXINCLUDE_TYPE : uint32_t {
  D3DXINC_LOCAL = 0,
  D3DXINC_SYSTEM = 1,
};

// Opens the files #include names; the caller's own. `Open` hands out the
// file's bytes until `Close` is called with them.
class ID3DXInclude {
 public:
  virtual HRESULT Open(D3DXINCLUDE_TYPE type, const char* fileName, const void* parentData,
                       const void** data, uint32_t* bytes) = 0;
  virtual HRESULT Close(const void* data) = 0;

 protected:
  ~ID3DXInclude() = default;
};
using LPD3DXINCLUDE = ID3DXInclude*;

// D3DXAssembleShader's flags this assembler reads: without validation the
// text is written as it says (a sincos with a full mask, a call of l2047),
// the model's rules left to the device's CreateVertexShader or
// CreatePixelShader.
constexpr uint32_t D3DXSHADER_SKIPVALIDATION = 1u << 1;

// Assembles vs_2_0 or ps_2_0 assembly (the version written vs_2_0 or
// vs.2.0) of `srcDataLen` bytes into a body: the version token, the
// instructions with their lengths, the end token (assembly has no constant
// table, so none is written; of the flags only D3DXSHADER_SKIPVALIDATION
// changes what it does). A text that does not assemble returns
// D3DXERR_INVALIDDATA and, when `errorMsgs` is given, a text buffer of
// lines "(LINE): error: what"; a null `srcData` or `shader`
// D3DERR_INVALIDCALL. A null `include` makes every #include an error.
HRESULT D3DXAssembleShader(const char* srcData, uint32_t srcDataLen, const D3DXMACRO* defines,
                           LPD3DXINCLUDE include, uint32_t flags, ID3DXBuffer** shader,
                           ID3DXBuffer** errorMsgs);

// The assembly text of a body of `bytes` bytes, one instruction a line and
// assembling back to the same tokens; comments are listed by their length.
// Our layer takes the body's length, as for the constant table; the colour
// code and the comment line D3DX takes are accepted and not used.
HRESULT D3DXDisassembleShader(const uint32_t* shader, uint32_t bytes, bool enableColorCode,
                              const char* comments, ID3DXBuffer** disassembly);

// The size in bytes of the byte code up to and with its end token, or 0
// when no end token lies within `bytes` (comments are stepped over by their
// length, instructions of shader model 2 and later by theirs).
uint32_t D3DXGetShaderSize(const uint32_t* function, uint32_t bytes);

}  // namespace platform
