// Placing, testing and offering a model's action points, and their share of
// the model's saved payload.
#include "objects/model_action_points.h"

#include <cmath>
#include <cstring>

#include "core/camera_modes.h"
#include "core/field_io.h"
#include "geometry/zelk_model.h"
#include "input/input_services.h"
#include "input/input_system.h"
#include "objects/model.h"
#include "objects/model_settings.h"
#include "objects/world_ray_test.h"
#include "render/video_system.h"

namespace {

// An obstacle this much nearer than the spot still leaves the spot seen.
constexpr float kOcclusionSlack = 0.5f;

Vector3 minus(const Vector3& a, const Vector3& b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }

Vector3 scaled(const Vector3& v, float s) { return Vector3(v.x * s, v.y * s, v.z * s); }

// Solves p - a = s * u + t * v by dot products. The comparisons are strict, so corners and edges
// count as outside. With a (0,0), b (4,0), c (0,4), the point (1,1) gives s = t = 0.25 and is
// inside, while (2,2) gives s + t = 1 and is not.
bool insideTriangle(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& p) {
  const Vector3 u = minus(b, a);
  const Vector3 v = minus(c, a);
  const Vector3 w = minus(p, a);
  const float uu = dot(u, u);
  const float uv = dot(u, v);
  const float vv = dot(v, v);
  const float wu = dot(w, u);
  const float wv = dot(w, v);
  const float den = uu * vv - uv * uv;
  // A flat triangle holds nothing.
  if (den == 0.0f) return false;
  const float s = (vv * wu - uv * wv) / den;
  const float t = (uu * wv - uv * wu) / den;
  return s > 0.0f && t > 0.0f && s + t < 1.0f;
}

bool dataReady(ZelkModelDefault* data) {
  return data && data->modelKind() == ZelkModelKind_Default;
}

// The settings array holds the 3D pair with the maximum first but the 2D pair with the minimum
// first. Flags are left alone.
void giveDefaultRanges(ModelActionPoint& entry) {
  const float* ranges = modelActionSettings().ranges;
  entry.maxRange3d = ranges[0];
  entry.minRange3d = ranges[1];
  entry.minRange2d = ranges[2];
  entry.maxRange2d = ranges[3];
  entry.minSize2d = ranges[4];
}

}  // namespace


// The -1 in a miss keeps "insert at 0" apart from a hit at 0. With "door" and "lamp", looking for
// "key" ends with low = 1 and returns -2.
int32_t ModelActionPoints::find(const char* name) const {
  const char* wanted = name ? name : "";
  int32_t low = 0;
  int32_t high = int32_t(entries.size()) - 1;
  while (low <= high) {
    const int32_t middle = low + (high - low) / 2;
    const int order = std::strcmp(entries[size_t(middle)].name, wanted);
    // An empty name sorts before or level with every entry, so the search keeps moving left and
    // returns -1.
    if (order == 0 && *wanted) return middle;
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return -low - 1;
}

void ModelActionPoints::rebuild() {
  ZelkModelDefault* data = m_owner.data();
  // Entries stay as they were while the data is not ready.
  if (!dataReady(data)) return;
  const size_t count = data->actionItems.size();
  if (count != entries.size()) {
    // Entries that survive the resize keep their flags, while their ranges go back to the
    // defaults. Added ones start with flags 0, so they are disabled. With an unchanged count,
    // ranges read by load() stay in force.
    entries.resize(count);
    for (ModelActionPoint& entry : entries) giveDefaultRanges(entry);
  }
  for (size_t i = 0; i < count; ++i) copyToNameBuffer(entries[i].name, data->actionItems[i].name.c_str());
}

// Places one entry for the current pose. It must run before screenOutline(), which reads the spot
// and box set here.
void ModelActionPoints::updateBox(ModelActionPoint& entry, const ZelkModelDefault& data,
                                  Model& model, int32_t index) {
  if (index < 0 || size_t(index) >= data.actionItems.size()) return;
  const ModelActionItemData& item = data.actionItems[size_t(index)];
  copyToNameBuffer(entry.name, item.name.c_str());

  Matrix34 world = model.worldTransform();
  const float scale[3] = {model.scale().x, model.scale().y, model.scale().z};
  // Scaling the axes of this local copy brings the model's scale into everything transformed
  // below.
  for (int i = 0; i < 3; ++i) world.axes.row[i].scaleVector3(scale[i]);

  // The placement goes from action space to its parent, then through the bone if there is one,
  // then to the world. When the bone or its matrix is not found, the item is placed relative to
  // the model itself.
  Matrix34 placement = item.action2parent;
  if (!item.bone.empty() && model.animation()) {
    const int32_t bone = model.findBone(item.bone.c_str());
    Matrix34 boneMatrix;
    if (bone >= 0 && model.animation()->boneMatrix(bone, boneMatrix)) boneMatrix.transform(placement);
  }
  world.transform(placement);

  entry.spot = item.spot2action;
  placement.transformPoint(entry.spot);
  // The size goes in unscaled because the placement already carries the model's scale.
  entry.box.setupHalfSizes(placement, item.size);
}

// Runs the flag, depth and occlusion tests before projecting the box. Points are appended to `out`
// without clearing it, so the caller passes an empty list, and after a false result it may hold
// leftovers.
bool ModelActionPoints::screenOutline(int32_t index, ActionOutline& out) {
  if (index < 0 || size_t(index) >= entries.size()) return false;
  const uint64_t drawable = Model::kShown | Model::kVisible | Model::kPresent;
  if ((m_owner.flags & drawable) != drawable || !m_owner.owner()) return false;
  SceneCameraView* camera = m_owner.owner()->currentCamera();
  if (!camera) return false;
  const ModelActionPoint& entry = entries[size_t(index)];

  const Vector3& eye = camera->transform().t;
  const Vector3& viewAxis = camera->transform().axes.row[2];
  const Vector3 d = minus(entry.spot, eye);
  // The camera looks against its third axis, hence the minus. With the eye at the origin and the
  // axis (0,0,1), a spot at (0,0,-5) has depth 5, and one at (0,0,5) has -5 and is rejected.
  const float depth = -dot(d, viewAxis);
  if (depth < 0.0f) return false;
  // A limit of zero or less is switched off. Both limits are compared with the depth along the
  // view, not the straight distance.
  if (entry.maxRange2d > 0.0f && depth > entry.maxRange2d) return false;
  if (entry.minRange2d > 0.0f && depth < entry.minRange2d) return false;

  const float distance = d.length();
  // A spot exactly at the eye would otherwise divide by zero.
  const Vector3 direction = distance > 0.0f ? scaled(d, 1.0f / distance) : d;
  const uint32_t mask = modelActionSettings().rayInvisible ? kRayMaskWithInvisible : kRayMask;
  const float obstacle = worldRayTest(eye, direction, distance, mask);
  // For a spot 10 away, an obstacle at 9.6 leaves it seen and one at 9.4 hides it.
  if (distance - obstacle > kOcclusionSlack) return false;

  // The bounds start inverted, so if no corner gets projected the screen test below returns false.
  float minX = 100000.0f, minY = 100000.0f;
  float maxX = -100000.0f, maxY = -100000.0f;
  for (int i = 0; i < 8; ++i) {
    const Vector3& corner = entry.box.corner(i);
    // Corners behind the camera are skipped one by one, so a box partly behind it still gives an
    // outline from the rest.
    if (-dot(minus(corner, eye), viewAxis) < 0.0f) continue;
    float x = 0.0f, y = 0.0f;
    if (!camera->worldToScreen(corner, x, y)) continue;
    out.emplace_back(x, y, 0.0f);
    minX = std::fmin(minX, x);
    minY = std::fmin(minY, y);
    maxX = std::fmax(maxX, x);
    maxY = std::fmax(maxY, y);
  }
  const float width = g_video ? g_video->device.backBufferWidth : 0.0f;
  const float height = g_video ? g_video->device.backBufferHeight : 0.0f;
  if (maxX < 0.0f || minX > width || maxY < 0.0f || minY > height) return false;

  // A square of minSize2d around the centre keeps a small or distant box easy to hit. Bounds of
  // 100 to 104 with a minimum size of 20 give a square from 92 to 112.
  const float cx = (minX + maxX) * 0.5f;
  const float cy = (minY + maxY) * 0.5f;
  const float half = entry.minSize2d * 0.5f;
  out.emplace_back(cx - half, cy - half, 0.0f);
  out.emplace_back(cx + half, cy - half, 0.0f);
  out.emplace_back(cx + half, cy + half, 0.0f);
  out.emplace_back(cx - half, cy + half, 0.0f);

  for (size_t i = 0; i < out.size();) {
    if (isInnerPoint(out, i)) {
      // The last point takes the freed place and `i` stays put, so the moved point is tested too.
      // The order of points is lost, which is harmless because outlineContains() works on
      // triangles, not on consecutive edges.
      out[i] = out.back();
      out.pop_back();
    } else {
      ++i;
    }
  }
  return out.size() > 2;
}

// Tries each triple once. An outline has at most 12 points before pruning, which makes 220
// triangles.
bool ModelActionPoints::outlineContains(const ActionOutline& points, const Vector3& point) {
  const size_t n = points.size();
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      for (size_t k = j + 1; k < n; ++k) {
        if (insideTriangle(points[i], points[j], points[k], point)) return true;
      }
    }
  }
  return false;
}

// A point equal to another is not inside a triangle that uses its twin as a corner. With three
// points or fewer nothing is inner, as no triangle is left once the point itself is excluded.
bool ModelActionPoints::isInnerPoint(const ActionOutline& points, size_t index) {
  const size_t n = points.size();
  if (index >= n) return false;
  const Vector3& p = points[index];
  for (size_t i = 0; i < n; ++i) {
    if (i == index) continue;
    for (size_t j = i + 1; j < n; ++j) {
      if (j == index) continue;
      for (size_t k = j + 1; k < n; ++k) {
        if (k == index) continue;
        if (insideTriangle(points[i], points[j], points[k], p)) return true;
      }
    }
  }
  return false;
}

bool ModelActionPoints::update() {
  rebuild();
  if (entries.empty()) return true;
  ZelkModelDefault* data = m_owner.data();
  // Entries can exist without ready data, because rebuild() then leaves the old ones in place.
  if (!dataReady(data)) return true;
  SceneCameraView* camera = m_owner.owner() ? m_owner.owner()->currentCamera() : nullptr;
  if (!camera) return false;
  const bool cursorMode = isCursorCameraMode(inputCameraMode());

  for (size_t i = 0; i < entries.size(); ++i) {
    ModelActionPoint& entry = entries[i];
    if (!entry.enabled()) continue;
    updateBox(entry, *data, m_owner, int32_t(i));
    // A new list for each entry, since screenOutline() only appends.
    ActionOutline outline;
    if (!screenOutline(int32_t(i), outline)) continue;

    if (cursorMode) {
      // Without an input service there is no pointer to act with.
      if (!g_input) continue;
      const InputVirtualPointer& pointer = g_input->pointer();
      if (outlineContains(outline, Vector3(pointer.x, pointer.y, 0.0f)))
        camera->offerActionPoint(m_owner, int32_t(i));
      continue;
    }

    // An entry's own maximum range takes precedence, and zero means the camera's range.
    const float range = entry.maxRange3d != 0.0f ? entry.maxRange3d : camera->actionRange();
    const BoundingSphere& sphere = entry.box.boundingSphere();
    const Vector3 toCentre = minus(sphere.centre(), camera->transform().t);
    // Comparing squares avoids a root: range 3 and squared radius 16 accept a sphere centre up to
    // 5 away.
    if (range * range + sphere.squaredRadius < dot(toCentre, toCentre)) continue;
    if (entry.maxRange3d != 0.0f) {
      // The entry's range is set only around this offer. Without the reset, later entries with no
      // range of their own would read it from actionRange().
      camera->setActionRange(entry.maxRange3d, 0.0f);
      camera->offerActionPoint(m_owner, int32_t(i));
      camera->resetActionRange();
    } else {
      camera->offerActionPoint(m_owner, int32_t(i));
    }
  }
  return true;
}

// The field order must match load(). Names, boxes and spots are not written, as rebuild() and
// updateBox() derive them from the model data.
int32_t ModelActionPoints::save(DataStream& stream) const {
  FieldWriter w(stream);
  w.u32(uint32_t(entries.size()));
  for (const ModelActionPoint& entry : entries) {
    w.u32(entry.flags)
        .f32(entry.maxRange3d)
        .f32(entry.minRange3d)
        .f32(entry.minRange2d)
        .f32(entry.maxRange2d)
        .f32(entry.minSize2d);
  }
  return w.result();
}

int32_t ModelActionPoints::load(DataStream& stream) {
  FieldReader r(stream);
  uint32_t count = 0;
  // A count the bytes left cannot hold is refused before anything is sized.
  if (!r.count(count, kSavedEntryBytes)) return r.result();
  // Reading goes into a separate list, so a failure halfway leaves the current entries intact.
  std::vector<ModelActionPoint> loaded(count);
  for (ModelActionPoint& entry : loaded) {
    r.u32(entry.flags)
        .f32(entry.maxRange3d)
        .f32(entry.minRange3d)
        .f32(entry.minRange2d)
        .f32(entry.maxRange2d)
        .f32(entry.minSize2d);
    if (r.failed()) return r.result();
  }
  // Names are empty from here until the next rebuild(), so find() has no match before that.
  entries = std::move(loaded);
  return r.result();
}
