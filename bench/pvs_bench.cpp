// Recomputing the visibility areas of moving models, next to the same box
// tests in a plain loop:
//   BM_SetAreaState            50 models of six elements move a step and
//                              `PvsObjectRegistry::setAreaState` recomputes
//                              their areas over 30 areas of 4 boxes each
//   BM_SetAreaState_Baseline_BoxLoop
//                              the same moves and the same box tests (each
//                              element against an area's boxes up to the
//                              first hit), the results kept in a flat array
// Target: within 1.3x.
//
// A scene camera's walk through the portals of a grid of rooms:
//   BM_CameraWalk              `CameraVisibility::update` over 8 x 5 rooms
//                              joined by 80 doorways (67 between rooms, 13
//                              to the edge of the world), the camera in a
//                              corner room looking across the grid
//   BM_CameraWalk_Baseline_FlatRecursion
//                              the same rooms located and the same frustum,
//                              door and corner-plane tests in the same order
//                              by a plain recursion over flat arrays, with
//                              a flag per portal for the way and no lists
// Target: within 3x.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "camera/camera_visibility.h"
#include "geometry/zelk_model.h"
#include "objects/intersection_frustum.h"
#include "objects/intersection_sphere.h"
#include "objects/model.h"
#include "objects/model_element.h"
#include "objects/model_resource.h"
#include "objects/object_repository.h"
#include "world/pvs_areas.h"

namespace {

constexpr int kModels = 50;
constexpr int kElements = 6;
constexpr int kAreas = 30;
constexpr int kBoxes = 4;

Matrix34 at(float x, float y, float z) {
  Matrix34 m(1.0f);
  m.t = Vector3(x, y, z);
  return m;
}

// Points the global g_objects at its own repository before any model is built, and the destructor
// puts the earlier pointer back, so two crowds alive at once must be destroyed in reverse order of
// construction.
struct Crowd {
  Crowd() : resource("crate") {
    previousObjects = g_objects;
    g_objects = &objects;
    auto made = std::make_unique<ZelkModelDefault>();
    for (int e = 0; e < kElements; ++e) made->elements.push_back(std::make_unique<ModelElementData>());
    data = made.get();
    // Ownership leaves the unique_ptr here. The raw pointer kept in data is what the destructor
    // later calls release() on, and the flags set next mark the holder as loaded by hand.
    resource.holder.resource = made.release();
    resource.holder.flags |= ResourceHolderBase::kHeaderLoaded | ResourceHolderBase::kAllocated;
    // Areas in a row along x, 10 apart, each of four boxes 4 wide.
    for (int a = 0; a < kAreas; ++a) {
      PvsAreaSet& area = pvs.addArea();
      for (int b = 0; b < kBoxes; ++b) {
        IntersectionOBBox box;
        // Area a's boxes are centred at x = 10a, 10a + 2, 10a + 4 and 10a + 6 and reach 2 to each
        // side, so the area runs from 10a - 2 to 10a + 8 and meets the next one there. Odd boxes
        // are shifted by 3 in z.
        box.setupHalfSizes(at(float(a * 10 + b * 2), 0.0f, float(b % 2) * 3.0f),
                           Vector3(2.0f, 2.0f, 2.0f));
        area.boxes.push_back(box);
      }
    }
    for (int n = 0; n < kModels; ++n) {
      models.push_back(std::make_unique<Model>(nullptr, resource, "walker"));
      Model& m = *models.back();
      m.buildElements(kElements);
      // The element boxes get their step 0 positions before the registry is handed the model.
      place(m, n, 0);
      pvs.registry().add(m);
    }
  }
  // The registry and the models are taken down before the resource data they were set up with, and
  // g_objects is restored last, after the repository it pointed to has released its objects.
  ~Crowd() {
    pvs.free();
    models.clear();
    objects.releaseAll();
    resource.holder.flags &= ~ResourceHolderBase::kAllocated;
    data->release();
    g_objects = previousObjects;
  }
  // The model's elements spread around its position at this step.
  void place(Model& m, int n, int step) {
    // Positions stay within 0 to 299 and repeat after 100 steps. Model 10 at step 5 gets (370 +
    // 15) % 300 = 85, so its six elements stand at x = 85 to 90, across areas 8 and 9.
    const float x = float((n * 37 + step * 3) % (kAreas * 10));
    for (int e = 0; e < kElements; ++e) {
      m.elements[size_t(e)]->current().box.setupHalfSizes(
          at(x + float(e), 0.0f, float(e % 3)), Vector3(0.5f, 0.5f, 0.5f));
    }
  }

  ObjectRepository objects;
  ObjectRepository* previousObjects = nullptr;
  ModelResource resource;
  ZelkModelDefault* data = nullptr;
  PvsAreas pvs;
  std::vector<std::unique_ptr<Model>> models;
};

void BM_SetAreaState(benchmark::State& state) {
  Crowd crowd;
  int step = 0;
  for (auto _ : state) {
    ++step;
    for (int n = 0; n < kModels; ++n) {
      Model& m = *crowd.models[size_t(n)];
      crowd.place(m, n, step);
      crowd.pvs.registry().setAreaState(m.areaIndex, false);
    }
    // Reading one computed result gives the compiler a visible use of the work.
    benchmark::DoNotOptimize(crowd.pvs.registry().entry(0)->elements[0].areas.count());
  }
  state.SetItemsProcessed(state.iterations() * kModels);
}
BENCHMARK(BM_SetAreaState)->Unit(benchmark::kMicrosecond);

void BM_SetAreaState_Baseline_BoxLoop(benchmark::State& state) {
  Crowd crowd;
  // One byte for each model, element and area: 50 * 6 * 30 = 9000.
  std::vector<uint8_t> inArea(size_t(kModels * kElements * kAreas), 0);
  int step = 0;
  for (auto _ : state) {
    ++step;
    for (int n = 0; n < kModels; ++n) {
      Model& m = *crowd.models[size_t(n)];
      crowd.place(m, n, step);
      for (int a = 0; a < kAreas; ++a) {
        const PvsAreaSet& area = crowd.pvs.area(a);
        for (int e = 0; e < kElements; ++e) {
          const IntersectionOBBox& bounds = m.elements[size_t(e)]->current().box;
          bool hit = false;
          for (const IntersectionOBBox& box : area.boxes) {
            // The assignment inside the condition is intended: hit keeps the last test's result,
            // so it is true exactly when the loop broke early.
            if ((hit = box.intersects(&bounds))) break;
          }
          // The area varies fastest, then the element, then the model: model 2, element 3, area 4
          // lands at (2 * 6 + 3) * 30 + 4 = 454.
          inArea[size_t((n * kElements + e) * kAreas + a)] = hit ? 1 : 0;
        }
      }
    }
    benchmark::DoNotOptimize(inArea.data());
  }
  state.SetItemsProcessed(state.iterations() * kModels);
}
BENCHMARK(BM_SetAreaState_Baseline_BoxLoop)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// The camera's walk.

constexpr int kGridColumns = 8;
constexpr int kGridRows = 5;
constexpr float kRoom = 10.0f;

IntersectionOBBox gridBox(float x, float y, float z, float hx, float hy, float hz) {
  IntersectionOBBox box;
  box.setupHalfSizes(at(x, y, z), Vector3(hx, hy, hz));
  return box;
}

// Row by row numbering, which must match the order in which Grid adds its areas: column 3, row 2
// is area 19.
int gridArea(int column, int row) { return row * kGridColumns + column; }

// Joins area a to area b, where a negative b means the edge of the world. Area a must exist, and
// so must b unless negative, because the door's index is appended to the portal list of each.
void gridDoor(PvsAreas& pvs, int a, int b, const IntersectionOBBox& box) {
  // The count before the portal is added is the new portal's index.
  const int index = pvs.portalCount();
  PvsPortal& portal = pvs.addPortal();
  portal.box = box;
  portal.sideA.area = a;
  portal.sideB.area = b;
  pvs.area(a).portals.append(index);
  if (b >= 0) pvs.area(b).portals.append(index);
}

// Rooms along +x (columns) and -z (rows), doorways in the middle of every
// wall between two rooms and of the far walls; the camera stands in room
// (0, 0) near its outer corner and looks across to the opposite corner.
struct Grid {
  Grid() {
    for (int r = 0; r < kGridRows; ++r) {
      for (int c = 0; c < kGridColumns; ++c) {
        PvsAreaSet& area = pvs.addArea();
        area.boxes.push_back(
            gridBox(kRoom * float(c) + 5.0f, 3.0f, -kRoom * float(r) - 5.0f, 5.0f, 3.0f, 5.0f));
      }
    }
    // The doors need a second pass because a door also writes to the room beyond it, which has a
    // higher index than the current one.
    for (int r = 0; r < kGridRows; ++r) {
      for (int c = 0; c < kGridColumns; ++c) {
        const float x = kRoom * float(c), z = -kRoom * float(r);
        const int beyondX = c + 1 < kGridColumns ? gridArea(c + 1, r) : -1;
        const int beyondZ = r + 1 < kGridRows ? gridArea(c, r + 1) : -1;
        const int here = gridArea(c, r);
        // The box is thin across the wall, 0.2 along x, and forms an opening 5 high and 8 wide.
        // FlatWalk::pushPlanes relies on such a shape to find which way the door faces.
        gridDoor(pvs, here, beyondX, gridBox(x + kRoom, 2.5f, z - 5.0f, 0.1f, 2.5f, 4.0f));
        gridDoor(pvs, here, beyondZ, gridBox(x + 5.0f, 2.5f, z - kRoom, 4.0f, 2.5f, 0.1f));
      }
    }
    // The near walls of the outer rooms have no doors: 80 doorways.
    const Vector3 eye(1.5f, 1.7f, -1.5f);
    const Vector3 forward = unitVector(Vector3(1.0f, 0.0f, -0.7f));
    Matrix34 world(1.0f);
    // The camera looks along its own negative z axis, so z is the reversed view direction. The
    // other axes follow by cross products, which needs a forward that is not vertical; otherwise
    // the first product would be zero.
    const Vector3 z(-forward.x, -forward.y, -forward.z);
    const Vector3 x = unitVector(cross(Vector3(0.0f, 1.0f, 0.0f), z));
    world.axes.row[0] = x;
    world.axes.row[1] = cross(z, x);
    world.axes.row[2] = z;
    world.t = eye;
    Matrix34 view;
    view.setInverse(world);
    frustum.setupPerspective(75.0f, 60.0f, 0.1f, 1000.0f);
    frustum.setTransform(view, world);
    // The eye is 1.5 from the nearest walls, so a sphere of 0.2 stays inside room 0 and the walk
    // starts from that room alone.
    sphere.setupAt(eye, 0.2f);
  }

  PvsAreas pvs;
  IntersectionFrustum frustum;
  IntersectionSphere sphere;
};

// The floor: the walk's tests over flat copies of the grid.
struct FlatWalk {
  // One plane for the view direction plus up to five for each door on the current way, enough for
  // 64 doors in a row.
  static constexpr int kMaxPlanes = 1 + 5 * 64;

  // Keeps references to the grid's areas and frustum, so the grid must outlive this object. Boxes,
  // door sides and the eye are copied once and do not follow later changes.
  explicit FlatWalk(const Grid& grid) : pvs(grid.pvs), frustum(grid.frustum) {
    eye = grid.frustum.transform().t;
    for (int p = 0; p < pvs.portalCount(); ++p) {
      boxes.push_back(pvs.portal(p).box);
      sideA.push_back(pvs.portal(p).sideA.area);
      sideB.push_back(pvs.portal(p).sideB.area);
    }
    for (int a = 0; a < pvs.areaCount(); ++a) {
      // Area a's doors are areaPortals from firstPortal[a] up to, but not including, firstPortal[a
      // + 1]. Room 0 lists two doors and room 1 three, so the offsets begin 0, 2, 5. The extra
      // entry after the loop closes the last area's range.
      firstPortal.push_back(int(areaPortals.size()));
      for (int32_t p : pvs.area(a).portals) areaPortals.push_back(p);
    }
    firstPortal.push_back(int(areaPortals.size()));
    areaVisible.assign(size_t(pvs.areaCount()), 0);
    portalVisible.assign(size_t(pvs.portalCount()), 0);
    onWay.assign(size_t(pvs.portalCount()), 0);
  }

  // Gives the area on the other side of door p, or -1 at the edge of the world. The area passed in
  // must be one of the door's two sides.
  int beyond(int p, int from) const {
    return sideA[size_t(p)] == from ? sideB[size_t(p)] : sideA[size_t(p)];
  }

  // Rooms touching the sphere are visible without further tests, and each starts a walk through
  // its doors. Flags in onWay need no clearing, since step resets its own on the way out.
  void run(const IntersectionSphere& sphere) {
    std::fill(areaVisible.begin(), areaVisible.end(), 0);
    std::fill(portalVisible.begin(), portalVisible.end(), 0);
    cameraAreas.clear();
    for (int a = 0; a < pvs.areaCount(); ++a) {
      if (pvs.area(a).anyVisible(sphere)) {
        cameraAreas.push_back(a);
        areaVisible[size_t(a)] = 1;
      }
    }
    steps = 0;
    const Vector3 ahead =
        unitVector(Vector3(-frustum.transform().axes.row[2].x, -frustum.transform().axes.row[2].y,
                           -frustum.transform().axes.row[2].z));
    // This plane through the eye, facing ahead, stays at the bottom of the stack for the whole
    // walk.
    planes[0] = CameraViewPlane{ahead, Vector3(), Vector3(), eye};
    planeCount = 1;
    for (int a : cameraAreas) {
      for (int i = firstPortal[size_t(a)]; i < firstPortal[size_t(a) + 1]; ++i) {
        const int p = areaPortals[size_t(i)];
        const int next = beyond(p, a);
        // Doors of the starting rooms skip the culled test and go straight to the frustum test in
        // step.
        if (next >= 0) step(p, next);
      }
    }
  }

  // Goes depth first through door p into area a. A room can be entered again by another way,
  // because only doors on the current way are refused; that refusal is what ends walks around a
  // loop of rooms.
  void step(int p, int a) {
    if (a < 0 || onWay[size_t(p)]) return;
    // Counted before the frustum test, so rejected doors count as steps too. BM_CameraWalk
    // compares this total with the one from CameraVisibility.
    ++steps;
    if (!frustum.intersects(&boxes[size_t(p)]) || !pvs.isAreaVisible(p)) return;
    portalVisible[size_t(p)] = 1;
    areaVisible[size_t(a)] = 1;
    // With no room for five more planes, the door and the room behind it stay marked visible but
    // the walk goes no deeper, which keeps planes within bounds.
    if (planeCount + 5 > kMaxPlanes) return;
    onWay[size_t(p)] = 1;
    const int before = planeCount;
    pushPlanes(boxes[size_t(p)]);
    for (int i = firstPortal[size_t(a)]; i < firstPortal[size_t(a) + 1]; ++i) {
      const int q = areaPortals[size_t(i)];
      // The onWay flag would refuse this door anyway; skipping it here saves the corner tests.
      if (q == p) continue;
      const int b = beyond(q, a);
      if (b < 0 || culled(boxes[size_t(q)])) continue;
      step(q, b);
    }
    // Dropping back to the old count removes this door's planes, so the next door tried by the
    // caller is tested only against its own way. Clearing the flag lets other ways use the door.
    planeCount = before;
    onWay[size_t(p)] = 0;
  }

  // Narrows the view to what can be seen through the door: one plane in the door itself and one
  // through the eye and each of its four edges.
  void pushPlanes(const IntersectionOBBox& box) {
    const Vector3& h = box.halfSizes();
    // Each entry is proportional to the box face across that axis, and the largest marks the
    // door's facing. Half sizes 0.1, 2.5, 4 give 10, 0.4, 0.25, so k is 0, and i1 and i2 become 1
    // and 2. On a tie the lower axis wins.
    const float spans[3] = {h.y * h.z, h.x * h.z, h.x * h.y};
    int k = 0;
    for (int i = 1; i < 3; ++i) {
      if (spans[i] > spans[k]) k = i;
    }
    const int i1 = k == 0 ? 1 : 0, i2 = k == 2 ? 1 : 2;
    const float half[3] = {h.x, h.y, h.z};
    Vector3 e1 = box.axis(i1), e2 = box.axis(i2);
    e1.scaleVector3(half[i1]);
    e2.scaleVector3(half[i2]);
    const Vector3& c = box.centre();
    Vector3 n = box.axis(k);
    // Turns the normal away from the eye, so the open side is the one beyond the door.
    if (dot(n, Vector3(c.x - eye.x, c.y - eye.y, c.z - eye.z)) < 0.0f) n.scaleVector3(-1.0f);
    planes[planeCount++] = CameraViewPlane{n, e1, e2, c};
    const Vector3 m1(-e1.x, -e1.y, -e1.z), m2(-e2.x, -e2.y, -e2.z);
    // Each pair holds the offset from the door's centre to the middle of an edge, then half of
    // that edge's length along it.
    const Vector3 edges[4][2] = {{e1, e2}, {m1, e2}, {e2, e1}, {m2, e1}};
    for (const auto& edge : edges) {
      const Vector3 mid(c.x + edge[0].x, c.y + edge[0].y, c.z + edge[0].z);
      const Vector3& a = edge[1];
      const Vector3 v0(mid.x - a.x - eye.x, mid.y - a.y - eye.y, mid.z - a.z - eye.z);
      const Vector3 v1(mid.x + a.x - eye.x, mid.y + a.y - eye.y, mid.z + a.z - eye.z);
      Vector3 s = cross(v0, v1);
      const float length = s.length();
      // An eye in line with the edge spans no plane with it, so that edge is left out and the door
      // adds fewer than five.
      if (!(length > 0.0f)) continue;
      s.scaleVector3(1.0f / length);
      // Makes the side holding the door's centre the open one.
      if (dot(s, Vector3(c.x - mid.x, c.y - mid.y, c.z - mid.z)) < 0.0f) s.scaleVector3(-1.0f);
      planes[planeCount++] = CameraViewPlane{s, v0, v1, mid};
    }
  }

  // A box is rejected only when all eight corners lie on the closed side of one and the same
  // plane. A box outside the view but split between planes is kept, so the test errs towards
  // visible.
  bool culled(const IntersectionOBBox& box) const {
    for (int i = 0; i < planeCount; ++i) {
      bool open = false;
      for (int c = 0; c < 8 && !open; ++c) open = planes[i].isOpen(box.corner(c));
      if (!open) return true;
    }
    return false;
  }

  const PvsAreas& pvs;
  const IntersectionFrustum& frustum;
  Vector3 eye;
  std::vector<IntersectionOBBox> boxes;
  std::vector<int> sideA, sideB, firstPortal, areaPortals, cameraAreas;
  std::vector<uint8_t> areaVisible, portalVisible, onWay;
  CameraViewPlane planes[kMaxPlanes];
  int planeCount = 0;
  int steps = 0;
};

// Summing works as a count because the flags are only ever 0 or 1.
int countVisible(const std::vector<uint8_t>& flags) {
  int n = 0;
  for (uint8_t f : flags) n += f;
  return n;
}

void BM_CameraWalk(benchmark::State& state) {
  Grid grid;
  CameraVisibility visibility;
  visibility.update(grid.pvs, grid.sphere, grid.frustum);
  // Both sides must take the same steps and see the same rooms.
  FlatWalk floor(grid);
  floor.run(grid.sphere);
  int areas = 0;
  for (int32_t a = 0; a < visibility.areaCount(); ++a) areas += visibility.areaState(a).visible;
  // Totals of steps and rooms are compared before timing starts, and the early return leaves the
  // timed loop unentered on a mismatch.
  if (visibility.lastWalkSteps() != floor.steps || areas != countVisible(floor.areaVisible)) {
    state.SkipWithError("the walk and the flat recursion disagree");
    return;
  }
  for (auto _ : state) {
    visibility.update(grid.pvs, grid.sphere, grid.frustum);
    benchmark::DoNotOptimize(visibility.areaState(0).visible);
  }
  // Grid and camera stay fixed, so the last update's step count holds for every iteration.
  state.counters["steps"] = double(visibility.lastWalkSteps());
  state.counters["areas"] = double(areas);
}
BENCHMARK(BM_CameraWalk)->Unit(benchmark::kMicrosecond);

void BM_CameraWalk_Baseline_FlatRecursion(benchmark::State& state) {
  Grid grid;
  FlatWalk floor(grid);
  for (auto _ : state) {
    floor.run(grid.sphere);
    benchmark::DoNotOptimize(floor.areaVisible.data());
  }
  // The same two counters as in BM_CameraWalk, so the two result rows can be compared directly.
  state.counters["steps"] = double(floor.steps);
  state.counters["areas"] = double(countVisible(floor.areaVisible));
}
BENCHMARK(BM_CameraWalk_Baseline_FlatRecursion)->Unit(benchmark::kMicrosecond);

}  // namespace
