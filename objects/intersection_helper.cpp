// The rectangle set-up from an interface item and the box-against-box test
// of the two rectangles.
#include "objects/intersection_helper.h"

#include "core/log.h"
#include "objects/intersection_obbox.h"
#include "render/still_frame_services.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

// The box of a rectangle lying in the plane z = 0, turned about its centre.
void setupBox(IntersectionOBBox& box, const IntersectionHelperData2D& rect) {
  Matrix34 placement(1.0f);
  placement.axes = Matrix33::fromAxisAngle(rect.angle * kDegreesToRadians, 0.0f, 0.0f, 1.0f);
  placement.t = Vector3(rect.x + rect.width * 0.5f, rect.y + rect.height * 0.5f, 0.0f);
  box.setupHalfSizes(placement, Vector3(rect.width, rect.height, 1.0f));
}

}  // namespace

bool IntersectionHelperData2D::setup(const StillFrameItemView* item, float a, float b) {
  if (!item) return logError("Can't setup intersection helper: object pointer nul or invalid");
  float left, top, w, h;
  item->itemRect(left, top, w, h);
  x = left - a;
  width = w + 2.0f * a;
  y = top - b;
  height = h + 2.0f * b;
  angle = item->itemAngle();
  return true;
}

bool IntersectionHelper::testBox2Box() const {
  IntersectionOBBox first;
  IntersectionOBBox second;
  setupBox(first, box1);
  setupBox(second, box2);
  return first.intersects(&second);
}
