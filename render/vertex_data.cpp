// The constant bindings: setters that keep the value and mark it dirty only
// when it changed, and commits that upload through the constant table.
// Array bindings never upload or accept an element beyond their storage,
// whatever element count the shader declares.
#include "render/vertex_data.h"

#include <algorithm>
#include <cstring>

#include "render/shader_shared_values.h"

namespace {

// The minimum is taken unsigned, before the cast: a declared count of 4294967295 gives the
// capacity, where casting first would give -1.
int clampedCount(uint32_t declared, int capacity) {
  return int(std::min<uint32_t>(declared, uint32_t(capacity)));
}

}  // namespace

// The translation sits in the fourth row, so points are row vectors and transforms chain from left
// to right, as in setMatrix's matrix times view times projection.
platform::D3DMATRIX toMatrix4(const Matrix34& m) {
  const Vector3* r = m.axes.row;
  return platform::D3DMATRIX{{{r[0].x, r[0].y, r[0].z, 0.0f},
                              {r[1].x, r[1].y, r[1].z, 0.0f},
                              {r[2].x, r[2].y, r[2].z, 0.0f},
                              {m.t.x, m.t.y, m.t.z, 1.0f}}};
}

void multiplyMatrices(const platform::D3DMATRIX& a, const platform::D3DMATRIX& b,
                      platform::D3DMATRIX& out) {
  // Collected in a local because setMatrix passes the same matrix as a and out. Writing straight
  // into out would feed finished cells into later sums.
  platform::D3DMATRIX r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                  a.m[i][3] * b.m[3][j];
    }
  }
  out = r;
}

// Compares bits, not numbers: 0.0 and -0.0 differ, while a NaN equals itself when its bits match
// and so does not force an upload each time.
bool compareVector3Bytes(const float* a, const float* b) { return std::memcmp(a, b, 12) == 0; }
bool compareVector4Bytes(const float* a, const float* b) { return std::memcmp(a, b, 16) == 0; }

VertexData::VertexData(int k, const VertexDataSetup& setup)
    : kind(k),
      elements(setup.elements),
      shared(setup.shared),
      material(setup.material),
      device(setup.device),
      table(setup.table),
      handle(setup.handle) {
  // Entry 0 takes the register from the setup. A negative entry means free, which is what
  // addRegister looks for.
  registers[0] = setup.registerIndex;
  for (int i = 1; i < kVertexDataRegisters; ++i) registers[i] = -1;
}

// With entries 4, -1, -1 and so on, adding 9 gives 4, 9, -1. Duplicates are not detected, so
// adding 9 again fills a further entry.
bool VertexData::addRegister(int registerIndex) {
  for (int& r : registers) {
    if (r < 0) {
      r = registerIndex;
      return true;
    }
  }
  return false;
}

// Scalar.

VertexDataScalar::VertexDataScalar(const VertexDataSetup& setup)
    : VertexData(kVertexDataScalar, setup) {}

void VertexDataScalar::set(const Vector3& v) { set(v.x, 0.0f, 0.0f, 0.0f); }
void VertexDataScalar::set4(const float* v) { set(v[0], 0.0f, 0.0f, 0.0f); }
void VertexDataScalar::set3(const float* v) { set(v[0], 0.0f, 0.0f, 0.0f); }

// The other setters all end here and only the first component counts. The comparison matters only
// while the binding is clean; a value still waiting for its commit is simply replaced.
void VertexDataScalar::set(float x, float, float, float) {
  if (!dirty && std::memcmp(&value, &x, sizeof x) == 0) return;
  value = x;
  dirty = true;
}

void VertexDataScalar::commit(bool dirtyOnly) {
  if (!dirtyOnly || dirty) table->SetFloat(device, handle, value);
  dirty = false;
}

// Scalar array.

VertexDataScalarArray::VertexDataScalarArray(const VertexDataSetup& setup)
    : VertexData(kVertexDataArray, setup), uploadCount(clampedCount(setup.elements, kCapacity)) {}

// uploadCount is the length of the run from element 0 that the next commit sends. After a commit
// has reset it to 0, setting index 5 makes it 6, and elements 0 to 4 go up with the values they
// kept. Growing the run marks the array dirty even if the value is the same.
bool VertexDataScalarArray::setFloatElement(int index, float v) {
  if (index < 0 || index >= kCapacity) return false;
  if (index >= uploadCount) {
    uploadCount = index + 1;
  } else if (std::memcmp(&values[index], &v, sizeof v) == 0) {
    // True means the index was accepted, not that anything changed.
    return true;
  }
  values[index] = v;
  dirty = true;
  return true;
}

void VertexDataScalarArray::commit(bool dirtyOnly) {
  // Until the first commit the count is the declared one, so a full commit sends the initial zeros
  // too. Afterwards it is 0, and even commit(false) sends nothing until an element is set again.
  if ((!dirtyOnly || dirty) && uploadCount > 0) {
    table->SetFloatArray(device, handle, values, uint32_t(std::min(uploadCount, kCapacity)));
  }
  dirty = false;
  uploadCount = 0;
}

// Vector.

VertexDataVector::VertexDataVector(const VertexDataSetup& setup)
    : VertexData(kVertexDataVector, setup) {}

void VertexDataVector::set(const Vector3& v) { set(v.x, v.y, v.z, 1.0f); }
void VertexDataVector::set(float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  set4(v);
}
void VertexDataVector::set3(const float* v) {
  // The fourth float is taken from the stored value, so set4 finds a change only in the first
  // three.
  const float full[4] = {v[0], v[1], v[2], value[3]};
  set4(full);
}

void VertexDataVector::set4(const float* v) {
  if (!dirty && compareVector4Bytes(value, v)) return;
  std::memcpy(value, v, sizeof value);
  dirty = true;
}

void VertexDataVector::commit(bool dirtyOnly) {
  if (!dirtyOnly || dirty) {
    const platform::D3DXVECTOR4 v{value[0], value[1], value[2], value[3]};
    table->SetVector(device, handle, &v);
  }
  dirty = false;
}

// Vector array.

VertexDataVectorArray::VertexDataVectorArray(const VertexDataSetup& setup)
    : VertexData(kVertexDataArray, setup), uploadCount(clampedCount(setup.elements, kCapacity)) {}

// The fourth component is filled with 1 before the comparison, so the stored element and the new
// one are compared in the form that is uploaded. The run grows as in the scalar array.
bool VertexDataVectorArray::setElement(int index, const Vector3& v) {
  if (index < 0 || index >= kCapacity) return false;
  const platform::D3DXVECTOR4 full{v.x, v.y, v.z, 1.0f};
  if (index >= uploadCount) {
    uploadCount = index + 1;
  } else if (std::memcmp(&values[index], &full, sizeof full) == 0) {
    return true;
  }
  values[index] = full;
  dirty = true;
  return true;
}

void VertexDataVectorArray::commit(bool dirtyOnly) {
  if ((!dirtyOnly || dirty) && uploadCount > 0) {
    // The count is in whole four-float vectors, not floats.
    table->SetVectorArray(device, handle, values, uint32_t(std::min(uploadCount, kCapacity)));
  }
  dirty = false;
  uploadCount = 0;
}

// Matrix.

VertexDataMatrix::VertexDataMatrix(const VertexDataSetup& setup)
    : VertexData(kVertexDataMatrix, setup) {}

// Keeps a copy, so the caller's matrix may change or go away before the commit.
void VertexDataMatrix::store(const platform::D3DMATRIX& m) {
  if (!dirty && std::memcmp(&value, &m, sizeof m) == 0) return;
  value = m;
  dirty = true;
}

void VertexDataMatrix::setMatrix(const platform::D3DMATRIX& m, int mode) {
  transposed = mode == kMatrixTransposed;
  switch (mode) {
    case kMatrixPlain:
    case kMatrixTransposed:
      store(m);
      break;
    case kMatrixWorldViewProjection:
      // Without shared values the stored matrix and its dirty mark stay as they were.
      if (shared) {
        platform::D3DMATRIX r;
        multiplyMatrices(m, shared->view, r);
        // r is both operand and result here, which multiplyMatrices allows. View has to come
        // before projection, since the product is not commutative.
        multiplyMatrices(r, shared->projection, r);
        store(r);
      }
      break;
    case kMatrixWorldView:
      if (shared) {
        platform::D3DMATRIX r;
        multiplyMatrices(m, shared->view, r);
        store(r);
      }
      break;
    default:
      break;
  }
}

// Takes the shared matrix as it stands at the call. A later change of the view reaches the
// constant only after another fetch. The view-projection product is used as stored, not multiplied
// here.
void VertexDataMatrix::fetchShared(int which) {
  if (!shared) return;
  switch (which) {
    case kSharedView:
      transposed = false;
      store(shared->view);
      break;
    case kSharedViewInverse:
      transposed = false;
      store(shared->viewInverse);
      break;
    case kSharedViewProjection:
      transposed = false;
      store(shared->viewProjection);
      break;
    default:
      break;
  }
}

void VertexDataMatrix::commit(bool dirtyOnly) {
  if (!dirtyOnly || dirty) {
    // value stays as it was given; transposing is left to the constant table at upload.
    if (transposed) {
      table->SetMatrixTranspose(device, handle, &value);
    } else {
      table->SetMatrix(device, handle, &value);
    }
  }
  dirty = false;
}

// Matrix array.

VertexDataMatrixArray::VertexDataMatrixArray(const VertexDataSetup& setup)
    : VertexData(kVertexDataMatrixArray, setup),
      uploadCount(clampedCount(setup.elements, kCapacity)) {}

// Index 299 is the last one accepted. With 4 declared elements the run starts at 4, and setting
// index 6 extends it to 7, so element 5 is sent too, even if it was never set.
bool VertexDataMatrixArray::setMatrixElement(int index, const platform::D3DMATRIX& m) {
  if (index < 0 || index >= kCapacity) return false;
  if (index >= uploadCount) {
    uploadCount = index + 1;
  } else if (std::memcmp(&values[index], &m, sizeof m) == 0) {
    return true;
  }
  values[index] = m;
  dirty = true;
  return true;
}

// The reset keeps the matrices and drops only the run length, so the next upload covers just the
// elements up to the highest index set since this commit.
void VertexDataMatrixArray::commit(bool dirtyOnly) {
  if ((!dirtyOnly || dirty) && uploadCount > 0) {
    table->SetMatrixArray(device, handle, values, uint32_t(std::min(uploadCount, kCapacity)));
  }
  dirty = false;
  uploadCount = 0;
}

// Sampler.

VertexDataSampler::VertexDataSampler(const VertexDataSetup& setup)
    : VertexData(kVertexDataSampler, setup) {}
