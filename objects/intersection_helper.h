// The rotated rectangles of the 2D interface that scripts test for overlap
// (a dragged image and its target, say): two rectangles, each taken from an
// interface item with a margin or written field by field, tested as oriented
// boxes.
#pragma once

class StillFrameItemView;

// One rectangle in interface units; the angle turns it about its centre.
struct IntersectionHelperData2D {
  float x = 0.0f;  // left edge
  float y = 0.0f;  // top edge
  float width = 0.0f;
  float height = 0.0f;
  float angle = 0.0f;  // degrees

  // Takes the item's placement widened by the margin `a` on the left and
  // right and `b` on the top and bottom. Without an item it logs the error
  // and leaves the rectangle as it was.
  bool setup(const StillFrameItemView* item, float a, float b);
};

struct IntersectionHelper {
  IntersectionHelperData2D box1;
  IntersectionHelperData2D box2;

  // Whether the oriented boxes of the two rectangles intersect. Each box
  // takes the rectangle's full width and height as its half sizes (and a
  // half depth of 1), so the test is twice as generous as the rectangles.
  bool testBox2Box() const;
};
