// The constant table's setters: values are laid out as the constant's
// elements one after another, each row by row, and go to the float
// registers as its class asks - a scalar or vector element per register, a
// matrix by rows (a row per register) or by columns (a column per
// register). Nothing is written past the registers the constant declares.
#include <algorithm>
#include <vector>

#include "platform/d3dx9/constant_table.h"

namespace platform {

HRESULT SoftwareConstantTable::write(IDirect3DDevice9* device, D3DXHANDLE constant,
                                     const float* values, uint32_t count) {
  const ConstantRecord* c = find(constant);
  if (!device || !c || (!values && count > 0)) return D3DERR_INVALIDCALL;
  const D3DXCONSTANT_DESC& d = c->desc;
  if (d.RegisterSet != D3DXRS_FLOAT4 || d.Class > D3DXPC_MATRIX_COLUMNS) {
    return D3DERR_INVALIDCALL;
  }
  const uint32_t rows = std::max<uint32_t>(d.Rows, 1);
  const uint32_t columns = std::max<uint32_t>(d.Columns, 1);
  const bool byColumns = d.Class == D3DXPC_MATRIX_COLUMNS;
  const bool matrix = d.Class == D3DXPC_MATRIX_ROWS || byColumns;
  const uint32_t perElement = !matrix ? 1 : (byColumns ? columns : rows);
  const uint32_t floatsPerElement = rows * columns;  // both at most 65,535
  count = uint32_t(std::min<uint64_t>(count, uint64_t(floatsPerElement) * d.Elements));
  if (count == 0) return D3D_OK;
  const uint32_t elements = (count + floatsPerElement - 1) / floatsPerElement;
  const uint32_t registers =
      uint32_t(std::min<uint64_t>(uint64_t(elements) * perElement, d.RegisterCount));
  if (registers == 0) return D3D_OK;

  std::vector<float> image(size_t(registers) * 4, 0.0f);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t e = i / floatsPerElement;
    const uint32_t row = (i % floatsPerElement) / columns;
    const uint32_t column = i % columns;
    // A scalar or vector element keeps its columns in one register.
    const uint32_t reg = e * perElement + (!matrix ? 0 : (byColumns ? column : row));
    const uint32_t component = !matrix ? column : (byColumns ? row : column);
    if (reg < registers && component < 4) image[size_t(reg) * 4 + component] = values[i];
  }
  return vertexShader() ? device->SetVertexShaderConstantF(d.RegisterIndex, image.data(), registers)
                        : device->SetPixelShaderConstantF(d.RegisterIndex, image.data(), registers);
}

HRESULT SoftwareConstantTable::writeMatrices(IDirect3DDevice9* device, D3DXHANDLE constant,
                                             const D3DXMATRIX* matrices, uint32_t count,
                                             bool transpose) {
  const ConstantRecord* c = find(constant);
  if (!c || (!matrices && count > 0)) return D3DERR_INVALIDCALL;
  const uint32_t rows = std::min<uint32_t>(std::max<uint32_t>(c->desc.Rows, 1), 4);
  const uint32_t columns = std::min<uint32_t>(std::max<uint32_t>(c->desc.Columns, 1), 4);
  count = std::min(count, c->desc.Elements);
  std::vector<float> values;
  values.reserve(size_t(count) * rows * columns);
  for (uint32_t e = 0; e < count; ++e) {
    for (uint32_t r = 0; r < rows; ++r) {
      for (uint32_t k = 0; k < columns; ++k) {
        values.push_back(transpose ? matrices[e].m[k][r] : matrices[e].m[r][k]);
      }
    }
  }
  return write(device, constant, values.data(), uint32_t(values.size()));
}

HRESULT SoftwareConstantTable::SetFloat(IDirect3DDevice9* device, D3DXHANDLE constant,
                                        float value) {
  return write(device, constant, &value, 1);
}

HRESULT SoftwareConstantTable::SetFloatArray(IDirect3DDevice9* device, D3DXHANDLE constant,
                                             const float* values, uint32_t count) {
  return write(device, constant, values, count);
}

HRESULT SoftwareConstantTable::SetVector(IDirect3DDevice9* device, D3DXHANDLE constant,
                                         const D3DXVECTOR4* vector) {
  return SetVectorArray(device, constant, vector, 1);
}

HRESULT SoftwareConstantTable::SetVectorArray(IDirect3DDevice9* device, D3DXHANDLE constant,
                                              const D3DXVECTOR4* vectors, uint32_t count) {
  const ConstantRecord* c = find(constant);
  if (!c || (!vectors && count > 0)) return D3DERR_INVALIDCALL;
  // Each vector fills one element, cut to the element's width.
  const uint32_t width = std::min<uint32_t>(std::max<uint32_t>(c->desc.Columns, 1), 4);
  count = std::min(count, c->desc.Elements);
  std::vector<float> values;
  values.reserve(size_t(count) * width);
  for (uint32_t e = 0; e < count; ++e) {
    const float v[4] = {vectors[e].x, vectors[e].y, vectors[e].z, vectors[e].w};
    values.insert(values.end(), v, v + width);
  }
  return write(device, constant, values.data(), uint32_t(values.size()));
}

HRESULT SoftwareConstantTable::SetMatrix(IDirect3DDevice9* device, D3DXHANDLE constant,
                                         const D3DXMATRIX* matrix) {
  return writeMatrices(device, constant, matrix, 1, false);
}

HRESULT SoftwareConstantTable::SetMatrixArray(IDirect3DDevice9* device, D3DXHANDLE constant,
                                              const D3DXMATRIX* matrices, uint32_t count) {
  return writeMatrices(device, constant, matrices, count, false);
}

HRESULT SoftwareConstantTable::SetMatrixTranspose(IDirect3DDevice9* device, D3DXHANDLE constant,
                                                  const D3DXMATRIX* matrix) {
  return writeMatrices(device, constant, matrix, 1, true);
}

HRESULT SoftwareConstantTable::SetMatrixTransposeArray(IDirect3DDevice9* device,
                                                       D3DXHANDLE constant,
                                                       const D3DXMATRIX* matrices, uint32_t count) {
  return writeMatrices(device, constant, matrices, count, true);
}

}  // namespace platform
