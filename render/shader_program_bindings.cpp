// Binding a program's constants: the constant table of its body, and one
// binding per constant whose name is in the manager's name table.
#include <algorithm>
#include <cctype>

#include "core/log.h"
#include "render/shader_program.h"

namespace {

// The binding kind of a constant's description; 0 for a texture (nothing
// to bind, nothing to say), -1 for a type the engine does not bind.
int bindingKind(const platform::D3DXCONSTANT_DESC& desc) {
  using namespace platform;
  // Only objects are told apart by type. Scalars, vectors and matrices are chosen by class alone,
  // whatever their component type, and row and column matrices share one kind.
  switch (desc.Class) {
    case D3DXPC_SCALAR:
      return kVertexDataScalar;
    case D3DXPC_VECTOR:
      return kVertexDataVector;
    case D3DXPC_MATRIX_ROWS:
    case D3DXPC_MATRIX_COLUMNS:
      return kVertexDataMatrix;
    case D3DXPC_OBJECT:
      switch (desc.Type) {
        case D3DXPT_SAMPLER:
        case D3DXPT_SAMPLER1D:
        case D3DXPT_SAMPLER2D:
        case D3DXPT_SAMPLER3D:
        case D3DXPT_SAMPLERCUBE:
          return kVertexDataSampler;
        case D3DXPT_TEXTURE:
        case D3DXPT_TEXTURE2D:
        case D3DXPT_TEXTURE3D:
        case D3DXPT_TEXTURECUBE:
          return 0;
        default:
          return -1;
      }
    default:
      return -1;
  }
}

// Samplers have no array form, so the array flag is ignored for them; a kind outside the four
// gives null.
std::unique_ptr<VertexData> makeBinding(int kind, bool array, const VertexDataSetup& setup) {
  switch (kind) {
    case kVertexDataScalar:
      if (array) return std::make_unique<VertexDataScalarArray>(setup);
      return std::make_unique<VertexDataScalar>(setup);
    case kVertexDataVector:
      if (array) return std::make_unique<VertexDataVectorArray>(setup);
      return std::make_unique<VertexDataVector>(setup);
    case kVertexDataMatrix:
      if (array) return std::make_unique<VertexDataMatrixArray>(setup);
      return std::make_unique<VertexDataMatrix>(setup);
    case kVertexDataSampler:
      return std::make_unique<VertexDataSampler>(setup);
    default:
      return nullptr;
  }
}

}  // namespace

bool ShaderProgram::bindConstants() {
  if (!m_body) return logError("Can't load shader variable: COMPILE FIRST");
  // The call below overwrites m_table, so the previous table and the bindings that point to it
  // must be gone first.
  releaseBindings();
  const auto* code = static_cast<const uint32_t*>(m_body->GetBufferPointer());
  if (platform::FAILED(
          platform::D3DXGetShaderConstantTable(code, m_body->GetBufferSize(), &m_table)) ||
      !m_table) {
    m_table = nullptr;
    return logError("%s", "");
  }
  platform::D3DXCONSTANTTABLE_DESC tableDesc;
  if (platform::FAILED(m_table->GetDesc(&tableDesc))) return true;
  for (uint32_t i = 0; i < tableDesc.Constants; ++i) {
    platform::D3DXHANDLE handle = m_table->GetConstant(nullptr, i);
    platform::D3DXCONSTANT_DESC desc;
    // Goes in as the room available in desc, so D3DX writes at most one description for the
    // constant.
    uint32_t count = 1;
    if (!handle || platform::FAILED(m_table->GetConstantDesc(handle, &desc, &count))) continue;
    bindConstant(handle, desc);
  }
  return true;
}

void ShaderProgram::bindConstant(platform::D3DXHANDLE handle,
                                 const platform::D3DXCONSTANT_DESC& desc) {
  std::string name = desc.Name ? desc.Name : "";
  // The name is brought to the form the name table uses: "$WorldView" becomes "worldview". The
  // empty test comes last because a lone "$" has nothing left once its prefix is removed.
  if (!name.empty() && name[0] == '$') name.erase(0, 1);
  if (name.size() > 127) name.resize(127);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  if (name.empty()) return;

  const int kind = bindingKind(desc);
  if (kind == 0) return;
  if (kind < 0) {
    logWarning("Unsupported variable type [%s] in function [%s]", name.c_str(),
               m_entryName.c_str());
    return;
  }
  // One element is a plain value; an array starts at two.
  const bool array = desc.Elements > 1 && kind != kVertexDataSampler;

  const int index = m_host ? m_host->constantIndex(name) : kNoShaderConstant;
  // Names outside the table answer 65, which fails this range test just like a missing host does.
  // Beyond this point m_host is therefore not null.
  if (index < 0 || index >= kShaderBindings) return;
  // Two constants can reach the same index, for example "$Time" and "Time", which both become
  // "time". The second only adds its register to the first one's binding, whose kind and handle
  // stay as they were.
  if (m_bindings[index]) {
    m_bindings[index]->addRegister(int(desc.RegisterIndex));
    return;
  }
  VertexDataSetup setup;
  setup.device = m_host->device();
  setup.shared = m_host->sharedValues();
  setup.material = m_host->materialBlock();
  // A raw pointer without a reference of its own, so the binding must not outlive m_table;
  // releaseBindings resets the bindings before it releases the table.
  setup.table = m_table;
  setup.handle = handle;
  setup.elements = desc.Elements;
  setup.registerIndex = int(desc.RegisterIndex);
  m_bindings[index] = makeBinding(kind, array, setup);
}
