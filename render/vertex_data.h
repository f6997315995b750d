// The constant bindings of a shader program: each holds the last value given
// for one constant of the program's table and uploads it through the table
// only when it changed (or when the whole program is uploaded again after
// it became current).
#pragma once

#include <cstdint>

#include "core/matrix34.h"
#include "core/vector3.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9_shader.h"

struct ShaderSharedValues;
class MaterialStateBlock;

enum VertexDataKind : int {
  kVertexDataScalar = 1,
  kVertexDataVector = 3,
  kVertexDataArray = 4,  // scalar array or vector array
  kVertexDataMatrix = 5,
  kVertexDataMatrixArray = 6,
  kVertexDataSampler = 7,
};

// Modes of `setMatrix`.
enum VertexDataMatrixMode : int {
  kMatrixPlain = 0,
  kMatrixTransposed = 1,
  kMatrixWorldViewProjection = 2,  // the matrix times view times projection
  kMatrixWorldView = 6,            // the matrix times view
};

// Kinds of `fetchShared`.
enum VertexDataSharedMatrix : int {
  kSharedView = 3,
  kSharedViewInverse = 4,
  kSharedViewProjection = 5,
};

// What a binding is made with.
struct VertexDataSetup {
  platform::IDirect3DDevice9* device = nullptr;
  ShaderSharedValues* shared = nullptr;
  MaterialStateBlock* material = nullptr;
  platform::ID3DXConstantTable* table = nullptr;  // not owned
  platform::D3DXHANDLE handle = nullptr;
  uint32_t elements = 1;  // as the shader declares it
  int registerIndex = 0;
};

constexpr int kVertexDataRegisters = 8;

struct VertexData {
  VertexData(int kind, const VertexDataSetup& setup);
  virtual ~VertexData() = default;
  VertexData(const VertexData&) = delete;
  VertexData& operator=(const VertexData&) = delete;

  // Setters; a binding that does not hold such a value ignores them.
  virtual void set(const Vector3& v) {}
  virtual void set(float x, float y, float z, float w) {}
  virtual void set4(const float* v) {}
  // Three floats; the fourth stays.
  virtual void set3(const float* v) {}
  // Element setters refuse (false) an index at or beyond the storage.
  virtual bool setElement(int index, const Vector3& v) { return false; }
  virtual void setMatrix(const platform::D3DMATRIX& m, int mode) {}
  virtual bool setMatrixElement(int index, const platform::D3DMATRIX& m) { return false; }
  virtual void fetchShared(int kind) {}
  // Uploads the value when `dirtyOnly` is false or the binding is dirty,
  // then marks it clean (arrays forget what was set).
  virtual void commit(bool dirtyOnly) = 0;
  virtual bool setFloatElement(int index, float v) { return false; }

  // Records a further register of the same name in the first free entry;
  // false when all eight are taken (the register is dropped).
  bool addRegister(int registerIndex);

  int registers[kVertexDataRegisters];
  int kind;
  uint32_t elements;
  bool dirty = false;
  ShaderSharedValues* shared;
  MaterialStateBlock* material;
  platform::IDirect3DDevice9* device;
  platform::ID3DXConstantTable* table;
  platform::D3DXHANDLE handle;
};

struct VertexDataScalar : VertexData {
  explicit VertexDataScalar(const VertexDataSetup& setup);
  void set(const Vector3& v) override;
  void set(float x, float y, float z, float w) override;
  void set4(const float* v) override;
  void set3(const float* v) override;
  void commit(bool dirtyOnly) override;

  float value = 0.0f;
};

struct VertexDataScalarArray : VertexData {
  static constexpr int kCapacity = 32;
  explicit VertexDataScalarArray(const VertexDataSetup& setup);
  bool setFloatElement(int index, float v) override;
  void commit(bool dirtyOnly) override;

  float values[kCapacity] = {};
  int uploadCount;
};

struct VertexDataVector : VertexData {
  explicit VertexDataVector(const VertexDataSetup& setup);
  void set(const Vector3& v) override;
  void set(float x, float y, float z, float w) override;
  void set4(const float* v) override;
  void set3(const float* v) override;
  void commit(bool dirtyOnly) override;

  float value[4] = {};
};

struct VertexDataVectorArray : VertexData {
  static constexpr int kCapacity = 32;
  explicit VertexDataVectorArray(const VertexDataSetup& setup);
  bool setElement(int index, const Vector3& v) override;
  void commit(bool dirtyOnly) override;

  platform::D3DXVECTOR4 values[kCapacity] = {};
  int uploadCount;
};

struct VertexDataMatrix : VertexData {
  explicit VertexDataMatrix(const VertexDataSetup& setup);
  void setMatrix(const platform::D3DMATRIX& m, int mode) override;
  void fetchShared(int kind) override;
  void commit(bool dirtyOnly) override;

  platform::D3DMATRIX value = {};
  bool transposed = false;

 private:
  void store(const platform::D3DMATRIX& m);
};

struct VertexDataMatrixArray : VertexData {
  static constexpr int kCapacity = 300;
  explicit VertexDataMatrixArray(const VertexDataSetup& setup);
  bool setMatrixElement(int index, const platform::D3DMATRIX& m) override;
  void commit(bool dirtyOnly) override;

  platform::D3DMATRIX values[kCapacity] = {};
  int uploadCount;
};

struct VertexDataSampler : VertexData {
  explicit VertexDataSampler(const VertexDataSetup& setup);
  void commit(bool dirtyOnly) override {}
};

// The 4x4 form of a placement: its rows, with (0, 0, 0, 1) as fourth column.
platform::D3DMATRIX toMatrix4(const Matrix34& m);
// Row-major 4x4 product a times b into `out` (which may be either operand).
void multiplyMatrices(const platform::D3DMATRIX& a, const platform::D3DMATRIX& b,
                      platform::D3DMATRIX& out);
bool compareVector3Bytes(const float* a, const float* b);
bool compareVector4Bytes(const float* a, const float* b);
