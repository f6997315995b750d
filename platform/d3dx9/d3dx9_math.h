// The matrix and plane part of D3DX9 maths that the engine calls: the
// transpose and the general inverse of a 4 x 4 matrix, and the plane through
// a point with a normal and its transformation by a matrix. Plain maths on
// the row-vector convention of the device's matrices; nothing is recorded
// and nothing is refused but the inverse of a singular matrix.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9_shader.h"

namespace platform {

using D3DXVECTOR3 = D3DVECTOR;

// The plane a x + b y + c z + d = 0.
struct D3DXPLANE {
  float a;
  float b;
  float c;
  float d;
};

// `out` may be `m` in every function; each returns `out`.
D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m);
// The inverse of `m`, and its determinant in `determinant` when that is
// given (also for a singular matrix). A singular matrix (determinant 0 or
// not finite) leaves `out` untouched and answers null.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m);
// The plane through `point` whose normal is `normal`, taken as given
// (not normalised).
D3DXPLANE* D3DXPlaneFromPointNormal(D3DXPLANE* out, const D3DXVECTOR3* point,
                                    const D3DXVECTOR3* normal);
// The plane as a row vector (a, b, c, d) times `m`. To move a plane by a
// transform, pass the inverse transpose of that transform.
D3DXPLANE* D3DXPlaneTransform(D3DXPLANE* out, const D3DXPLANE* plane, const D3DXMATRIX* m);

}  // namespace platform
