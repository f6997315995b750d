// The bounding volumes every scene object tests against the others: the
// abstract `Intersection`, its type codes and the volume record of saved data.
#pragma once

#include <cstdint>
#include <memory>

#include "core/matrix34.h"

class DataStream;

enum IntersectionType : uint32_t {
  IntersectionType_OBBOX = 0,
  IntersectionType_SPHERE = 1,
  IntersectionType_FRUSTUM = 2,
  // Written in a volume record when there is no volume (3 is never used).
  IntersectionType_NONE = 4,
};

class Intersection {
 public:
  virtual ~Intersection() = default;

  virtual IntersectionType type() const = 0;
  // Conservative: yes may include pairs that do not touch, no never excludes
  // pairs that do. A null or unknown `other` gives no.
  virtual bool intersects(const Intersection* other) const = 0;
  virtual void setTransform(const Matrix34& matrix) = 0;
  virtual void setupUniform(const Matrix34& matrix, float size) = 0;
  virtual void setupHalfSizes(const Matrix34& matrix, const Vector3& halfSizes) = 0;
  virtual const Matrix34& transform() const = 0;
  virtual float radius() const = 0;
  // The payload of the volume record: bytes moved or the first negative
  // stream result. A loaded volume needs no further set-up.
  virtual int32_t save(DataStream& stream) const = 0;
  virtual int32_t load(DataStream& stream) = 0;
};

// A new, not yet set-up volume of type 0, 1 or 2; null for 4; any other code
// is reported and gives null.
std::unique_ptr<Intersection> createIntersection(uint32_t type);

// The volume record: u32 type (4 for no volume), then the volume's payload.
int32_t saveIntersection(DataStream& stream, const Intersection* volume);
// Reads a volume record into `volume` (null for type 4). A type that has no
// volume class fails with -1, since its payload length is unknown; a payload
// that fails to read is reported, leaves `volume` null and returns the
// stream's result.
int32_t loadIntersection(DataStream& stream, std::unique_ptr<Intersection>& volume);
