// Matrix transpose and inverse, plane from a point and a normal, plane
// transform.
#include "platform/d3dx9/d3dx9_math.h"

#include <cmath>

namespace platform {

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m) {
  D3DXMATRIX t;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) t.m[r][c] = m->m[c][r];
  }
  *out = t;
  return out;
}

D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m) {
  // Cofactors from the 2 x 2 minors of the top and bottom row pairs, in
  // double so that well-conditioned matrices come back to float exactly.
  double a[4][4];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) a[r][c] = m->m[r][c];
  }
  const double s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
  const double s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
  const double s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
  const double s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
  const double s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
  const double s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
  const double c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
  const double c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
  const double c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
  const double c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
  const double c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
  const double c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
  const double det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  if (determinant) *determinant = float(det);
  if (det == 0.0 || !std::isfinite(det)) return nullptr;
  const double k = 1.0 / det;
  const double inv[4][4] = {
      {(a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * k,
       (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * k,
       (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * k,
       (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * k},
      {(-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * k,
       (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * k,
       (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * k,
       (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * k},
      {(a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * k,
       (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * k,
       (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * k,
       (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * k},
      {(-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * k,
       (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * k,
       (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * k,
       (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * k},
  };
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) out->m[r][c] = float(inv[r][c]);
  }
  return out;
}

D3DXPLANE* D3DXPlaneFromPointNormal(D3DXPLANE* out, const D3DXVECTOR3* point,
                                    const D3DXVECTOR3* normal) {
  const D3DXPLANE p{normal->x, normal->y, normal->z,
                    -(point->x * normal->x + point->y * normal->y + point->z * normal->z)};
  *out = p;
  return out;
}

D3DXPLANE* D3DXPlaneTransform(D3DXPLANE* out, const D3DXPLANE* plane, const D3DXMATRIX* m) {
  const float v[4] = {plane->a, plane->b, plane->c, plane->d};
  float r[4];
  for (int c = 0; c < 4; ++c) {
    r[c] = v[0] * m->m[0][c] + v[1] * m->m[1][c] + v[2] * m->m[2][c] + v[3] * m->m[3][c];
  }
  *out = D3DXPLANE{r[0], r[1], r[2], r[3]};
  return out;
}

}  // namespace platform
