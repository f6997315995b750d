// The pairwise tests of the volumes, chosen through one table by the types of
// both sides, and the volume record of saved data.
#include "objects/intersection.h"

#include <cmath>

#include "core/field_io.h"
#include "core/log.h"
#include "objects/intersection_frustum.h"
#include "objects/intersection_obbox.h"
#include "objects/intersection_sphere.h"

namespace {

// Decides whether two volumes overlap, and stores volumes in saved data. An intersects call passes
// one guard, then a table indexed by both type codes, whose entry casts the two sides and runs the
// geometric test. The tests compare projections directly with radii and half sizes, so they need
// unit axes and normals. A saved volume is its type code followed by its own payload; loading
// reads the code first to create the class that can read the rest.
Vector3 difference(const Vector3& a, const Vector3& b) {
  Vector3 d = a;
  return d.subtract(b);
}

// The centre beyond the far distance is refused without adding the radius:
// what lies past it is not drawn anyway.
bool frustumAgainstSphere(const IntersectionFrustum& f, const BoundingSphere& s) {
  const Vector3 d = difference(s.centre(), f.apex());
  // Plane 0 faces backwards, so a positive value is the distance behind the apex and a negative
  // one the depth ahead of it.
  const float back = dot(f.worldNormal(0), d);
  if (back > s.radius) return false;
  if (-back > f.farDistance()) return false;
  for (int i = 1; i < IntersectionFrustum::kPlanes; ++i) {
    // The side planes pass through the apex, so the dot product with d is already the signed
    // distance. A sphere near an edge can pass every plane without touching the frustum, which
    // keeps the answer on the yes side.
    if (dot(f.worldNormal(i), d) > s.radius) return false;
  }
  return true;
}

// Only the four side planes: the box is refused when every corner lies
// outside one and the same plane.
bool frustumAgainstBox(const IntersectionFrustum& f, const IntersectionOBBox& box) {
  static const int kPlaneOrder[4] = {3, 4, 1, 2};
  // Holds the plane that has refused every corner so far; -2 means the corners failed on different
  // planes, and no later corner can change that back.
  int common = -1;
  for (int c = 0; c < 8; ++c) {
    const Vector3 d = difference(box.corner(c), f.apex());
    int outside = -1;
    for (int plane : kPlaneOrder) {
      if (dot(f.worldNormal(plane), d) > 0.0f) {
        // Only the first failing plane in the order 3, 4, 1, 2 is recorded. Corners that all lie
        // outside plane 1 but partly fail plane 3 first therefore count as different, and the box
        // is accepted.
        outside = plane;
        break;
      }
    }
    if (outside < 0) return true;
    if (c == 0) common = outside;
    else if (outside != common) common = -2;
  }
  return common == -2;
}

bool boxAgainstSphere(const IntersectionOBBox& box, const BoundingSphere& s) {
  const Vector3 t = difference(s.centre(), box.centre());
  const float h[3] = {box.halfSizes().x, box.halfSizes().y, box.halfSizes().z};
  int positive = 0;
  float excess = 0.0f;
  float squares = 0.0f;
  for (int i = 0; i < 3; ++i) {
    // How far the centre lies beyond the box's face along this axis; zero or less means between
    // the two faces.
    float e = std::fabs(dot(t, box.axis(i))) - h[i];
    if (e > 0.0f) {
      ++positive;
      excess = e;
      squares += e * e;
    }
  }
  if (positive == 0) return true;
  // Beyond one pair of faces the nearest point lies on a face, so the single excess is the
  // distance. Beyond two or three it lies on an edge or corner: excesses 3 and 4 give 25, just
  // reached by radius 5.
  if (positive == 1) return excess <= s.radius;
  return squares <= s.squaredRadius;
}

// Separating axes: P's three, Q's three and the nine cross products.
bool boxAgainstBox(const IntersectionOBBox& a, const IntersectionOBBox& b) {
  const Vector3& ha = a.halfSizes();
  const Vector3& hb = b.halfSizes();
  // The box with the longer half diagonal becomes P, and a tie goes to a. Everything below is
  // measured in P's axes.
  const bool aIsReference = dot(ha, ha) >= dot(hb, hb);
  const IntersectionOBBox& p = aIsReference ? a : b;
  const IntersectionOBBox& q = aIsReference ? b : a;
  const float ph[3] = {p.halfSizes().x, p.halfSizes().y, p.halfSizes().z};
  const float qh[3] = {q.halfSizes().x, q.halfSizes().y, q.halfSizes().z};

  const Vector3 between = difference(q.centre(), p.centre());
  float t[3];
  float r[3][3];
  float abs[3][3];
  for (int i = 0; i < 3; ++i) {
    t[i] = dot(between, p.axis(i));
    for (int j = 0; j < 3; ++j) {
      r[i][j] = dot(p.axis(i), q.axis(j));
      abs[i][j] = std::fabs(r[i][j]);
    }
  }
  for (int i = 0; i < 3; ++i) {
    // P's half size plus Q's half sizes projected on P's axis. With aligned boxes of half sizes 1
    // and 2 the reach is 3, so centres 3 apart still touch.
    float reach = ph[i] + qh[0] * abs[i][0] + qh[1] * abs[i][1] + qh[2] * abs[i][2];
    if (std::fabs(t[i]) > reach) return false;
  }
  for (int j = 0; j < 3; ++j) {
    float distance = t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j];
    float reach = qh[j] + ph[0] * abs[0][j] + ph[1] * abs[1][j] + ph[2] * abs[2][j];
    if (std::fabs(distance) > reach) return false;
  }
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      // The axis is P's axis i crossed with Q's axis j. It is not made a unit vector, because
      // distance and reach scale alike with its length.
      float distance = t[i2] * r[i1][j] - t[i1] * r[i2][j];
      float reach = ph[i1] * abs[i2][j] + ph[i2] * abs[i1][j] + qh[j1] * abs[i][j2] + qh[j2] * abs[i][j1];
      if (std::fabs(distance) > reach) return false;
    }
  }
  // Convex boxes that none of these fifteen axes separates must overlap.
  return true;
}

// These casts are unchecked; they hold because the table is indexed by the type each volume
// reports. A new volume type needs its own row and column.
const IntersectionOBBox& asBox(const Intersection& v) { return static_cast<const IntersectionOBBox&>(v); }
const BoundingSphere& asSphere(const Intersection& v) { return static_cast<const IntersectionSphere&>(v).sphere(); }
const IntersectionFrustum& asFrustum(const Intersection& v) { return static_cast<const IntersectionFrustum&>(v); }

using PairTest = bool (*)(const Intersection& self, const Intersection& other);

// Rows: the type of the volume asked; columns: the type of the other one.
const PairTest kPairTests[3][3] = {
    {
        [](const Intersection& s, const Intersection& o) {
          return spheresIntersect(asBox(s).boundingSphere(), asBox(o).boundingSphere()) &&
                 boxAgainstBox(asBox(s), asBox(o));
        },
        [](const Intersection& s, const Intersection& o) {
          return spheresIntersect(asBox(s).boundingSphere(), asSphere(o)) && boxAgainstSphere(asBox(s), asSphere(o));
        },
        [](const Intersection& s, const Intersection& o) {
          // Asked from the box's side, only its bounding sphere is tested, so this can say yes
          // where the frustum, asked about the same box, says no.
          return frustumAgainstSphere(asFrustum(o), asBox(s).boundingSphere());
        },
    },
    {
        [](const Intersection& s, const Intersection& o) {
          return spheresIntersect(asBox(o).boundingSphere(), asSphere(s)) && boxAgainstSphere(asBox(o), asSphere(s));
        },
        [](const Intersection& s, const Intersection& o) { return spheresIntersect(asSphere(s), asSphere(o)); },
        [](const Intersection& s, const Intersection& o) { return frustumAgainstSphere(asFrustum(o), asSphere(s)); },
    },
    {
        [](const Intersection& s, const Intersection& o) {
          // The sphere test also supplies the back plane and far distance checks, which the corner
          // test leaves out.
          return frustumAgainstSphere(asFrustum(s), asBox(o).boundingSphere()) &&
                 frustumAgainstBox(asFrustum(s), asBox(o));
        },
        [](const Intersection& s, const Intersection& o) { return frustumAgainstSphere(asFrustum(s), asSphere(o)); },
        [](const Intersection&, const Intersection&) { return false; },
    },
};

bool intersectPair(const Intersection& self, const Intersection* other) {
  if (!other) return false;
  const uint32_t a = self.type(), b = other->type();
  // Codes above 2, such as the one for no volume, would index past the table.
  if (a > IntersectionType_FRUSTUM || b > IntersectionType_FRUSTUM) return false;
  return kPairTests[a][b](self, *other);
}

}  // namespace

bool IntersectionOBBox::intersects(const Intersection* other) const { return intersectPair(*this, other); }
bool IntersectionSphere::intersects(const Intersection* other) const { return intersectPair(*this, other); }
bool IntersectionFrustum::intersects(const Intersection* other) const { return intersectPair(*this, other); }

std::unique_ptr<Intersection> createIntersection(uint32_t type) {
  switch (type) {
    case IntersectionType_OBBOX:
      return std::make_unique<IntersectionOBBox>();
    case IntersectionType_SPHERE:
      return std::make_unique<IntersectionSphere>();
    case IntersectionType_FRUSTUM:
      return std::make_unique<IntersectionFrustum>();
    case IntersectionType_NONE:
      return nullptr;
    default:
      logError("Unsupported intersection type");
      return nullptr;
  }
}

int32_t saveIntersection(DataStream& stream, const Intersection* volume) {
  FieldWriter w(stream);
  w.u32(volume ? uint32_t(volume->type()) : uint32_t(IntersectionType_NONE));
  // A missing volume is stored as its type code alone, with no payload.
  if (!w || !volume) return w.result();
  return w.add(volume->save(stream)).result();
}

int32_t loadIntersection(DataStream& stream, std::unique_ptr<Intersection>& volume) {
  // Cleared first and assigned only after the whole payload has been read, so no failure leaves an
  // old or half-read volume with the caller.
  volume.reset();
  uint32_t type = 0;
  FieldReader r(stream);
  if (!r.u32(type)) {
    logError("Intersection volume record is broken [no type]");
    return r.result();
  }
  if (type == IntersectionType_NONE) return r.result();
  std::unique_ptr<Intersection> loaded = createIntersection(type);
  // The payload length of an unknown type is unknown: going on would leave
  // the caller's stream misaligned.
  if (!loaded) return -1;
  if (!r.add(loaded->load(stream))) {
    logError("Intersection volume record is broken [type %u]", type);
    return r.result();
  }
  volume = std::move(loaded);
  return r.result();
}
