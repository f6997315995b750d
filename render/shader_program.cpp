// Shader programs: initialisation from the source registry, loading the
// compiled body from the package, the device shader's lifecycle and the
// program's part of the draw commit. Binding the constants of the body is
// in shader_program_bindings.cpp.
#include "render/shader_program.h"

#include <cstring>

#include "core/log.h"
#include "render/d3d_errors.h"
#include "render/render_state_cache.h"
#include "render/shader_sources.h"

ShaderProgram::ShaderProgram() = default;

// The host may be gone by now (its members are destroyed around its
// programs), so the destructor frees what it owns without reaching it.
ShaderProgram::~ShaderProgram() {
  // Each binding was set up with a raw pointer to the constant table, so bindings and table go
  // together and first.
  releaseBindings();
  if (m_vertexShader) m_vertexShader->Release();
  if (m_pixelShader) m_pixelShader->Release();
  if (m_body) m_body->Release();
}

void ShaderProgram::initVertex(ShaderProgramHost& host, int slot, const char* entryName) {
  init(ShaderKind::Vertex, host, slot, entryName);
}

void ShaderProgram::initPixel(ShaderProgramHost& host, int slot, const char* entryName) {
  init(ShaderKind::Pixel, host, slot, entryName);
}

void ShaderProgram::init(ShaderKind kind, ShaderProgramHost& host, int slot,
                         const char* entryName) {
  m_kind = kind;
  m_slot = slot;
  m_host = &host;
  const ShaderSourceRegistry& registry = host.sourceRegistry();
  const ShaderSourceSlot& source =
      kind == ShaderKind::Vertex ? registry.vertexSlot(slot) : registry.pixelSlot(slot);
  // A given entry name replaces only the registry's name; the source id still comes from the slot.
  m_entryName = entryName ? entryName : source.entryName;
  if (m_entryName.size() > 255) m_entryName.resize(255);
  m_sourceId = source.sourceId;
  if (m_sourceId >= 0) {
    m_flags |= kHasSource;
  } else {
    m_flags &= ~kHasSource;
  }
}

std::string ShaderProgram::fullName() const {
  switch (m_kind) {
    case ShaderKind::Vertex:
      // There is no separator: entry "VS_WATER20" gives "vs_2_0VS_WATER20", and the package must
      // hold the body under exactly that name.
      return "vs_2_0" + m_entryName;
    case ShaderKind::Pixel:
      return "ps_2_0" + m_entryName;
    default:
      return std::string();
  }
}

bool ShaderProgram::load(bool force) {
  // A program without source counts as a success with nothing loaded; force looks in the package
  // anyway.
  if (!hasSource() && !force) return true;
  // readBody refuses to replace a held body, so the old one goes first, along with its bindings
  // and device shader. If the load then fails, the program is left empty rather than with its
  // former body.
  if (m_body) release();
  const std::string name = fullName();
  // The size stays -1 for an empty name or a null host, so both end at the check below, and
  // readBody can use m_host without testing it.
  int32_t size = -1;
  if (name.empty()) {
    logSystemError("Can't generate shader full name");
  } else if (m_host) {
    size = m_host->bodySource().bodySize(name);
  }
  if (size < 0) {
    return logError("Can't find shader [%s]: update you'r shaders DB", m_entryName.c_str());
  }
  if (!readBody(name)) {
    return logError("Can't load cached shader [%s]: read failed.", m_entryName.c_str());
  }
  if (!m_body) return logError("Can't load shader [%s]", m_entryName.c_str());
  bindConstants();
  m_flags |= kLoaded;
  return true;
}

bool ShaderProgram::readBody(const std::string& name) {
  if (m_body) {
    return logError("Can't read shader [%s]. Release current body first", m_entryName.c_str());
  }
  const int32_t size = m_host->bodySource().bodySize(name);
  if (size < 0) return false;
  platform::ID3DXBuffer* buffer = nullptr;
  if (platform::FAILED(platform::D3DXCreateBuffer(uint32_t(size), &buffer)) || !buffer) {
    return logError("Can't create D3D shader buffer to load compiled shader data");
  }
  // A body of 0 bytes skips the copy and is kept as an empty buffer.
  if (size > 0 &&
      !m_host->bodySource().readBody(name, buffer->GetBufferPointer(), uint32_t(size))) {
    // No half-read body stays behind.
    buffer->Release();
    return false;
  }
  m_body = buffer;
  return true;
}

bool ShaderProgram::createDeviceShader() {
  if (!isLoaded()) return false;
  // kLoaded comes back only when creation succeeds. After a failure commit returns at its first
  // test, so the attempt and its log line are not repeated at each draw until load runs again.
  m_flags &= ~(kBound | kLoaded);
  platform::IDirect3DDevice9* device = m_host ? m_host->device() : nullptr;
  // The bindings got their device pointer at load time, so they are pointed at the current device
  // before anything is uploaded through them.
  for (auto& b : m_bindings) {
    if (b) b->device = device;
  }
  if (!device || !m_body) return false;
  // An earlier device shader is released here because the create calls below overwrite its
  // pointer.
  if (m_vertexShader || m_pixelShader) releaseDeviceShader();

  const char* kindName = m_kind == ShaderKind::Vertex ? "vertex" : "pixel";
  const auto* code = static_cast<const uint32_t*>(m_body->GetBufferPointer());
  // The device reads the code up to its end token; a body from the package
  // that has none inside it is refused here, before the device runs off it,
  // with the answer the device gives to code it cannot take.
  platform::HRESULT r = platform::D3DERR_INVALIDCALL;
  if (platform::D3DXGetShaderSize(code, m_body->GetBufferSize()) > 0) {
    r = m_kind == ShaderKind::Vertex  ? device->CreateVertexShader(code, &m_vertexShader)
        : m_kind == ShaderKind::Pixel ? device->CreatePixelShader(code, &m_pixelShader)
                                      : platform::D3DERR_INVALIDCALL;
  }
  if (platform::FAILED(r)) {
    return logError("Cannot create %s shader [%s]: %s", kindName, m_entryName.c_str(),
                    d3dErrorText(r));
  }
  m_flags |= kLoaded | kCreated;
  return true;
}

void ShaderProgram::releaseDeviceShader() {
  // The cache lets go of its current shader of this kind before the references are released, so it
  // is not left naming a freed one.
  RenderStateCache* cache = m_host ? m_host->stateCache() : nullptr;
  if (cache) {
    if (m_kind == ShaderKind::Vertex) cache->setVertexShader(nullptr);
    if (m_kind == ShaderKind::Pixel) cache->setPixelShader(nullptr);
  }
  if (m_vertexShader) m_vertexShader->Release();
  if (m_pixelShader) m_pixelShader->Release();
  m_vertexShader = nullptr;
  m_pixelShader = nullptr;
  // kLoaded and the body stay, so the next commit can make the device shader again without reading
  // the package.
  m_flags &= ~kCreated;
}

void ShaderProgram::releaseBindings() {
  for (auto& b : m_bindings) b.reset();
  if (m_table) m_table->Release();
  m_table = nullptr;
}

void ShaderProgram::release() {
  releaseBindings();
  if (m_vertexShader || m_pixelShader || isCreated()) releaseDeviceShader();
  if (m_body) m_body->Release();
  m_body = nullptr;
  m_flags &= ~(kBound | kLoaded);
}

VertexData* ShaderProgram::binding(int index) const {
  return index >= 0 && index < kShaderBindings ? m_bindings[index].get() : nullptr;
}

void ShaderProgram::commit() {
  if (!isLoaded() || (!isCreated() && !createDeviceShader())) return;
  // Read only after createDeviceShader, which clears kBound: a newly made shader therefore gets
  // all its constants, not just the dirty ones.
  const bool dirtyOnly = isBound();
  for (auto& b : m_bindings) {
    if (b) b->commit(dirtyOnly);
  }
  if (dirtyOnly) return;
  // m_host needs no test here, since kLoaded is first set only after a body was read through the
  // host.
  if (RenderStateCache* cache = m_host->stateCache()) {
    if (m_kind == ShaderKind::Vertex) cache->setVertexShader(m_vertexShader);
    if (m_kind == ShaderKind::Pixel) cache->setPixelShader(m_pixelShader);
  }
  m_flags |= kBound;
}
