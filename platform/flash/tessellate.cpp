// Curve subdivision, contour assembly, hole bridging and ear clipping.
#include "platform/flash/tessellate.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "platform/flash/kit_state.h"

namespace gameswf {

namespace {

using tess_polyline = std::vector<point>;

struct tess_curve_state {
  float tolerance_sq = 0.0f;
  int depth = 0;
  size_t steps_left = kit_max_curve_steps;  // this curve's
  size_t* work_left = nullptr;              // the shape's
  bool* logged = nullptr;                   // the depth limit was reported for the shape
  tess_polyline* out = nullptr;
};

// One piece of a quadratic curve: its end point when it is flat enough,
// else its two halves. A piece past the depth limit, past the curve's step
// budget or past the point limit adds nothing; the pieces around it go on.
void tess_subdivide(tess_curve_state& s, point p0, point c, point p1) {
  ++s.depth;
  if (s.steps_left == 0 || *s.work_left == 0 || s.out->size() >= kit_max_shape_points) {
    --s.depth;
    return;
  }
  --s.steps_left;
  --*s.work_left;
  if (s.depth > kit_max_curve_depth) {
    if (!*s.logged) log_error("FLASH CURVE LOOP %i", s.depth);
    *s.logged = true;
    --s.depth;
    return;
  }
  const float dx = (p0.m_x + 2.0f * c.m_x + p1.m_x) * 0.25f - (p0.m_x + p1.m_x) * 0.5f;
  const float dy = (p0.m_y + 2.0f * c.m_y + p1.m_y) * 0.25f - (p0.m_y + p1.m_y) * 0.5f;
  if (dx * dx + dy * dy < s.tolerance_sq) {
    s.out->push_back(p1);
  } else {
    const point q0{(p0.m_x + c.m_x) * 0.5f, (p0.m_y + c.m_y) * 0.5f};
    const point q1{(c.m_x + p1.m_x) * 0.5f, (c.m_y + p1.m_y) * 0.5f};
    const point mid{(q0.m_x + q1.m_x) * 0.5f, (q0.m_y + q1.m_y) * 0.5f};
    tess_subdivide(s, p0, q0, mid);
    tess_subdivide(s, mid, q1, p1);
  }
  --s.depth;
}

// One path's points, its curves subdivided. Each call keeps its own depth
// counter, as fills and lines subdivide separately.
tess_polyline tess_flatten(const shape_path& path, float tolerance, size_t& work_left,
                           bool& logged) {
  tess_polyline out;
  out.push_back({float(path.m_x), float(path.m_y)});
  for (const edge& e : path.m_edges) {
    const point anchor{float(e.m_ax), float(e.m_ay)};
    if (e.m_curve) {
      tess_curve_state s;
      s.tolerance_sq = tolerance * tolerance;
      s.work_left = &work_left;
      s.logged = &logged;
      s.out = &out;
      tess_subdivide(s, out.back(), {float(e.m_cx), float(e.m_cy)}, anchor);
      // Paths chain by their end points: the anchor is kept exact even where
      // pieces of the curve added nothing.
      if (out.back().m_x != anchor.m_x || out.back().m_y != anchor.m_y) out.push_back(anchor);
    } else {
      out.push_back(anchor);
    }
  }
  return out;
}

float tess_cross(point o, point a, point b) {
  return (a.m_x - o.m_x) * (b.m_y - o.m_y) - (a.m_y - o.m_y) * (b.m_x - o.m_x);
}

double tess_area(const tess_polyline& p) {
  double a = 0.0;
  for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
    a += double(p[j].m_x) * p[i].m_y - double(p[i].m_x) * p[j].m_y;
  return a * 0.5;
}

bool tess_inside(const tess_polyline& poly, point q) {
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const point a = poly[i], b = poly[j];
    if ((a.m_y > q.m_y) != (b.m_y > q.m_y) &&
        q.m_x < (b.m_x - a.m_x) * (q.m_y - a.m_y) / (b.m_y - a.m_y) + a.m_x)
      in = !in;
  }
  return in;
}

bool tess_same(point a, point b) { return a.m_x == b.m_x && a.m_y == b.m_y; }

// Proper crossing of segments ab and cd (touching at an end does not count).
bool tess_crosses(point a, point b, point c, point d) {
  if (tess_same(a, c) || tess_same(a, d) || tess_same(b, c) || tess_same(b, d)) return false;
  const float d1 = tess_cross(c, d, a), d2 = tess_cross(c, d, b);
  const float d3 = tess_cross(a, b, c), d4 = tess_cross(a, b, d);
  return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0)) && d1 != 0 && d2 != 0 && d3 != 0 &&
         d4 != 0;
}

// Joins a hole to its outer contour through the nearest outer vertex that
// the hole's rightmost vertex sees; the two contours then run as one.
void tess_bridge(tess_polyline& outer, const tess_polyline& hole,
                 const std::vector<const tess_polyline*>& others, size_t& work_left) {
  size_t h = 0;
  for (size_t i = 1; i < hole.size(); ++i)
    if (hole[i].m_x > hole[h].m_x) h = i;
  const point hp = hole[h];
  // The nearest outer vertices first; a bridge to one of the first few that
  // crosses no edge is good enough, which keeps a bridge's cost linear.
  std::vector<std::pair<float, size_t>> order;
  for (size_t i = 0; i < outer.size(); ++i) {
    const float dx = outer[i].m_x - hp.m_x, dy = outer[i].m_y - hp.m_y;
    order.emplace_back(dx * dx + dy * dy, i);
  }
  const size_t tries = std::min<size_t>(order.size(), 32);
  std::partial_sort(order.begin(), order.begin() + long(tries), order.end());
  size_t best = outer.size();
  for (size_t t = 0; t < tries && best == outer.size(); ++t) {
    const size_t i = order[t].second;
    size_t cost = outer.size();
    for (const tess_polyline* o : others) cost += o->size();
    if (cost > work_left) {
      work_left = 0;
      return;
    }
    work_left -= cost;
    bool blocked = false;
    for (size_t j = 0, k = outer.size() - 1; j < outer.size() && !blocked; k = j++)
      blocked = tess_crosses(hp, outer[i], outer[k], outer[j]);
    for (const tess_polyline* o : others)
      for (size_t j = 0, k = o->size() - 1; j < o->size() && !blocked; k = j++)
        blocked = tess_crosses(hp, outer[i], (*o)[k], (*o)[j]);
    if (!blocked) best = i;
  }
  if (best == outer.size()) return;  // no bridge: the hole stays filled
  tess_polyline merged(outer.begin(), outer.begin() + long(best) + 1);
  for (size_t i = 0; i <= hole.size(); ++i) merged.push_back(hole[(h + i) % hole.size()]);
  merged.insert(merged.end(), outer.begin() + long(best), outer.end());
  outer.swap(merged);
}

int16_t tess_coord(float v) {
  if (!(v > -32768.0f)) return -32768;
  if (v > 32767.0f) return 32767;
  return int16_t(std::lround(v));
}

// Closed contours of one fill style: its edges with the style on their right
// as they run, the others reversed, chained end to start.
std::vector<tess_polyline> tess_contours(const shape_def& shape,
                                         const std::vector<tess_polyline>& lines, int style,
                                         const std::vector<size_t>& paths) {
  std::vector<tess_polyline> pieces;
  for (size_t i : paths) {
    const shape_path& p = shape.m_paths[i];
    if (p.m_fill0 == p.m_fill1) continue;
    if (p.m_fill1 == style) pieces.push_back(lines[i]);
    if (p.m_fill0 == style) pieces.emplace_back(lines[i].rbegin(), lines[i].rend());
  }
  std::multimap<std::pair<float, float>, size_t> by_start;
  for (size_t i = 0; i < pieces.size(); ++i)
    by_start.emplace(std::make_pair(pieces[i][0].m_x, pieces[i][0].m_y), i);
  std::vector<bool> used(pieces.size(), false);
  std::vector<tess_polyline> contours;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (used[i]) continue;
    used[i] = true;
    tess_polyline loop = pieces[i];
    while (!tess_same(loop.back(), loop.front())) {
      auto range = by_start.equal_range(std::make_pair(loop.back().m_x, loop.back().m_y));
      size_t next = pieces.size();
      // Used pieces leave the map as they are met, so that many pieces
      // starting at one point cost each one look.
      for (auto it = range.first; it != range.second && next == pieces.size();) {
        if (!used[it->second]) next = it->second;
        it = by_start.erase(it);
      }
      if (next == pieces.size()) break;  // left open: closed by a straight edge
      used[next] = true;
      loop.insert(loop.end(), pieces[next].begin() + 1, pieces[next].end());
    }
    if (tess_same(loop.back(), loop.front())) loop.pop_back();
    if (loop.size() >= 3) contours.push_back(std::move(loop));
  }
  return contours;
}

}  // namespace

namespace {

// refused_below: past the bounds, the largest tolerance at which the shape
// is refused (the same or more work at any finer one), else -1.
shape_mesh tess_shape(const shape_def& shape, float tolerance, float& refused_below, bool log) {
  shape_mesh mesh;
  refused_below = -1.0f;
  float refusing = tolerance;
  auto refuse = [&](const char* what, size_t bound) {
    if (log) log_error("gameswf: shape has more than %d %s; not drawn\n", int(bound), what);
    refused_below = refusing;
    return shape_mesh();
  };
  // Past its movie's budget a shape is refused at every tolerance; the
  // movie is reported once, whatever number of its shapes are refused.
  tess_budget* movie = shape.m_budget.get();
  auto refuse_for_movie = [&]() {
    if (log && !movie->reported)
      log_error("gameswf: movie has more than %d tessellation steps; shape not drawn\n",
                int(kit_max_movie_work));
    movie->reported = true;
    refused_below = HUGE_VALF;
    return shape_mesh();
  };
  if (movie && movie->left == 0) return refuse_for_movie();
  size_t edges = 0;
  for (const shape_path& p : shape.m_paths) edges += p.m_edges.size();
  if (edges > kit_max_shape_edges) {
    refusing = HUGE_VALF;  // whatever the tolerance
    return refuse("edges", kit_max_shape_edges);
  }

  // Every step below (curve pieces, bridge and ear tests) is paid from one
  // budget, so that no shape costs more than a bounded time, and what it
  // spent is charged to its movie's.
  const size_t allowed = movie ? std::min(kit_max_shape_work, movie->left) : kit_max_shape_work;
  const bool movie_bound = allowed < kit_max_shape_work;
  size_t work_left = allowed;
  struct charge {
    tess_budget* movie;
    const size_t& left;
    size_t allowed;
    ~charge() {
      if (movie) movie->left -= allowed - left;
    }
  } charged{movie, work_left, allowed};
  auto refuse_steps = [&]() {
    return movie_bound ? refuse_for_movie() : refuse("tessellation steps", kit_max_shape_work);
  };
  bool depth_logged = false;
  std::vector<tess_polyline> fill_lines(shape.m_paths.size());
  std::vector<tess_polyline> stroke_lines(shape.m_paths.size());
  std::vector<std::vector<size_t>> paths_of(shape.m_fills.size());
  size_t points = 0;
  for (size_t i = 0; i < shape.m_paths.size() && points < kit_max_shape_points; ++i) {
    const shape_path& p = shape.m_paths[i];
    if (p.m_fill0 >= 0 || p.m_fill1 >= 0)
      fill_lines[i] = tess_flatten(p, tolerance, work_left, depth_logged);
    if (p.m_line >= 0) stroke_lines[i] = tess_flatten(p, tolerance, work_left, depth_logged);
    points += fill_lines[i].size() + stroke_lines[i].size();
    if (p.m_fill0 == p.m_fill1) continue;
    for (int style : {p.m_fill0, p.m_fill1})
      if (style >= 0 && size_t(style) < paths_of.size()) paths_of[size_t(style)].push_back(i);
  }
  if (points >= kit_max_shape_points) return refuse("points", kit_max_shape_points);
  if (work_left == 0) return refuse_steps();

  for (int style = 0; style < int(shape.m_fills.size()); ++style) {
    std::vector<tess_polyline> contours =
        tess_contours(shape, fill_lines, style, paths_of[size_t(style)]);
    if (contours.empty()) continue;
    // The contour of the largest area is an outer one; those turning the
    // other way are holes of the outer contour around them.
    size_t largest = 0;
    for (size_t i = 1; i < contours.size(); ++i)
      if (std::fabs(tess_area(contours[i])) > std::fabs(tess_area(contours[largest]))) largest = i;
    const bool outer_sign = tess_area(contours[largest]) > 0;
    std::vector<tess_polyline> outers, holes;
    for (tess_polyline& c : contours)
      ((tess_area(c) > 0) == outer_sign ? outers : holes).push_back(std::move(c));
    std::vector<std::vector<const tess_polyline*>> holes_of(outers.size());
    for (const tess_polyline& h : holes) {
      size_t owner = outers.size();
      for (size_t o = 0; o < outers.size() && owner == outers.size() && work_left > 0; ++o) {
        work_left -= std::min(work_left, outers[o].size());
        if (tess_inside(outers[o], h[0])) owner = o;
      }
      if (owner < outers.size()) holes_of[owner].push_back(&h);
    }
    shape_mesh::fill_mesh fill;
    fill.m_style = style;
    for (size_t o = 0; o < outers.size() && work_left > 0; ++o) {
      std::vector<const tess_polyline*>& hs = holes_of[o];
      // Rightmost holes first, so that later bridges see the earlier ones.
      auto right = [](const tess_polyline* p) {
        float x = p->front().m_x;
        for (const point& q : *p) x = std::max(x, q.m_x);
        return x;
      };
      std::vector<std::pair<float, const tess_polyline*>> by_right;
      for (const tess_polyline* h : hs) by_right.emplace_back(-right(h), h);
      std::stable_sort(by_right.begin(), by_right.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      for (size_t k = 0; k < hs.size(); ++k) hs[k] = by_right[k].second;
      // Past a few hundred holes the rest stay filled: bridging is linear
      // in the contour, and the contour grows with every hole.
      if (hs.size() > kit_max_bridged_holes) hs.resize(kit_max_bridged_holes);
      for (size_t k = 0; k < hs.size() && work_left > 0; ++k) {
        std::vector<const tess_polyline*> others(hs.begin() + long(k) + 1, hs.end());
        tess_bridge(outers[o], *hs[k], others, work_left);
      }
      if (work_left > 0 && !ear_clip(std::move(outers[o]), fill.m_triangles, &work_left))
        work_left = 0;
    }
    if (work_left == 0) return refuse_steps();
    if (!fill.m_triangles.empty()) mesh.m_fills.push_back(std::move(fill));
  }

  for (int style = 0; style < int(shape.m_lines.size()); ++style) {
    shape_mesh::line_mesh line;
    line.m_style = style;
    for (size_t i = 0; i < shape.m_paths.size(); ++i) {
      if (shape.m_paths[i].m_line != style || stroke_lines[i].size() < 2) continue;
      std::vector<int16_t> strip;
      for (const point& p : stroke_lines[i]) {
        strip.push_back(tess_coord(p.m_x));
        strip.push_back(tess_coord(p.m_y));
      }
      line.m_strips.push_back(std::move(strip));
    }
    if (!line.m_strips.empty()) mesh.m_lines.push_back(std::move(line));
  }
  return mesh;
}

}  // namespace

shape_mesh tessellate_shape(const shape_def& shape, float tolerance, bool* refused) {
  float refused_below = -1.0f;
  shape_mesh mesh = tess_shape(shape, tolerance, refused_below, true);
  if (refused) *refused = refused_below >= 0.0f;
  return mesh;
}

std::shared_ptr<const shape_mesh> shared_tessellation(const shape_def& shape, float tolerance) {
  auto& meshes = shape.m_meshes;
  for (size_t i = 0; i < meshes.size(); ++i) {
    if (meshes[i].first != tolerance) continue;
    std::rotate(meshes.begin() + long(i), meshes.begin() + long(i) + 1, meshes.end());
    return meshes.back().second;
  }
  // A shape refused at a tolerance is refused at every finer one without
  // paying for it again (a placement that keeps growing asks for many).
  std::shared_ptr<const shape_mesh> mesh;
  if (tolerance <= shape.m_refused_below) {
    mesh = std::make_shared<const shape_mesh>();
  } else {
    float refused_below = -1.0f;
    mesh = std::make_shared<const shape_mesh>(
        tess_shape(shape, tolerance, refused_below, shape.m_refused_below < 0.0f));
    shape.m_refused_below = std::max(shape.m_refused_below, refused_below);
  }
  if (meshes.size() >= kit_max_shared_meshes) meshes.erase(meshes.begin());
  meshes.emplace_back(tolerance, mesh);
  return mesh;
}

}  // namespace gameswf
