// One vertex or pixel shader program: its compiled body from the shader
// package, the device shader made from it, the body's constant table and
// up to 64 constant bindings addressed by the fixed constant name table.
// The program reaches the manager's package, registry, tables and shared
// records and the device through `ShaderProgramHost`.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9_shader.h"
#include "render/vertex_data.h"

struct ShaderSharedValues;
class MaterialStateBlock;
class RenderStateCache;
class ShaderSourceRegistry;

constexpr int kShaderBindings = 64;
// What a constant name lookup answers for a name outside the table.
constexpr int kNoShaderConstant = 65;

// The compiled bodies of the shader package by full name.
class ShaderBodySource {
 public:
  virtual ~ShaderBodySource() = default;
  // The body's size in bytes, or -1 when the package has no such body.
  virtual int32_t bodySize(const std::string& fullName) = 0;
  // Copies the body (exactly `size` bytes) into `target`; false when the
  // read fails.
  virtual bool readBody(const std::string& fullName, void* target, uint32_t size) = 0;
};

// What a program needs of its manager and the render device.
class ShaderProgramHost {
 public:
  virtual ~ShaderProgramHost() = default;
  virtual const ShaderSourceRegistry& sourceRegistry() const = 0;
  virtual ShaderBodySource& bodySource() = 0;
  // The binding index of a lower-case constant name, kNoShaderConstant when
  // the table lacks it.
  virtual int constantIndex(const std::string& lowerName) const = 0;
  virtual ShaderSharedValues* sharedValues() = 0;
  virtual MaterialStateBlock* materialBlock() = 0;
  // The current Direct3D device (null without one) and the render state
  // cache whose current shaders the program sets and clears (may be null).
  virtual platform::IDirect3DDevice9* device() = 0;
  virtual RenderStateCache* stateCache() = 0;
};

enum class ShaderKind { None, Vertex, Pixel };

class ShaderProgram {
 public:
  // Flags.
  static constexpr uint32_t kHasSource = 1;
  static constexpr uint32_t kBound = 2;
  static constexpr uint32_t kLoaded = 4;
  static constexpr uint32_t kCreated = 8;

  ShaderProgram();
  ~ShaderProgram();
  ShaderProgram(const ShaderProgram&) = delete;
  ShaderProgram& operator=(const ShaderProgram&) = delete;

  // Kind and slot; the entry name given, or the registry's for the slot
  // when `entryName` is null; the slot's source id (has-source when >= 0).
  void initVertex(ShaderProgramHost& host, int slot, const char* entryName = nullptr);
  void initPixel(ShaderProgramHost& host, int slot, const char* entryName = nullptr);

  // Reads the body from the package and binds its constants.
  bool load(bool force);
  // Makes the constant table and bindings of the held body.
  bool bindConstants();
  bool createDeviceShader();
  void releaseDeviceShader();
  void releaseBindings();
  void release();

  // The draw commit of a current program: lazily creates the device shader,
  // uploads the bindings (all of them on the first commit since the
  // program's selection, else the dirty ones) and makes it the state
  // cache's current shader.
  void commit();
  // A new selection: the next commit binds and uploads everything.
  void markUnbound() { m_flags &= ~kBound; }

  // The binding at an index 0 to 63; null when the shader does not declare
  // that constant (or the index is out of range).
  VertexData* binding(int index) const;

  // "vs_2_0" or "ps_2_0" followed by the entry name; empty for kind none.
  std::string fullName() const;

  ShaderKind kind() const { return m_kind; }
  int slot() const { return m_slot; }
  int sourceId() const { return m_sourceId; }
  uint32_t flags() const { return m_flags; }
  bool hasSource() const { return (m_flags & kHasSource) != 0; }
  bool isLoaded() const { return (m_flags & kLoaded) != 0; }
  bool isCreated() const { return (m_flags & kCreated) != 0; }
  bool isBound() const { return (m_flags & kBound) != 0; }
  const std::string& entryName() const { return m_entryName; }
  platform::ID3DXBuffer* body() const { return m_body; }
  platform::ID3DXConstantTable* constantTable() const { return m_table; }
  platform::IDirect3DVertexShader9* vertexShader() const { return m_vertexShader; }
  platform::IDirect3DPixelShader9* pixelShader() const { return m_pixelShader; }

 private:
  void init(ShaderKind kind, ShaderProgramHost& host, int slot, const char* entryName);
  bool readBody(const std::string& fullName);
  void bindConstant(platform::D3DXHANDLE handle, const platform::D3DXCONSTANT_DESC& desc);

  std::unique_ptr<VertexData> m_bindings[kShaderBindings];
  uint32_t m_flags = 0;
  ShaderKind m_kind = ShaderKind::None;
  int m_slot = 0;
  int m_sourceId = -1;
  ShaderProgramHost* m_host = nullptr;
  platform::IDirect3DVertexShader9* m_vertexShader = nullptr;
  platform::IDirect3DPixelShader9* m_pixelShader = nullptr;
  platform::ID3DXBuffer* m_body = nullptr;
  platform::ID3DXConstantTable* m_table = nullptr;
  std::string m_entryName;  // at most 255 characters
};
