// Curve subdivision, contour assembly, hole bridging and ear clipping.
#include "platform/flash/tessellate.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/flash/kit_state.h"

namespace gameswf {

namespace {

using tess_polyline = std::vector<point>;

struct tess_curve_state {
  float tolerance_sq = 0.0f;
  int depth = 0;
  bool stop = false;  // the depth limit was reached: the rest goes straight
  tess_polyline* out = nullptr;
};

void tess_subdivide(tess_curve_state& s, point p0, point c, point p1) {
  ++s.depth;
  if (s.stop || s.out->size() >= kit_max_shape_points) {
    s.out->push_back(p1);
    --s.depth;
    return;
  }
  if (s.depth > kit_max_curve_depth) {
    log_error("FLASH CURVE LOOP %i", s.depth);
    s.stop = true;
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
tess_polyline tess_flatten(const shape_path& path, float tolerance) {
  tess_polyline out;
  out.push_back({float(path.m_x), float(path.m_y)});
  for (const edge& e : path.m_edges) {
    const point anchor{float(e.m_ax), float(e.m_ay)};
    if (e.m_curve) {
      tess_curve_state s;
      s.tolerance_sq = tolerance * tolerance;
      s.out = &out;
      tess_subdivide(s, out.back(), {float(e.m_cx), float(e.m_cy)}, anchor);
      // The anchor is exact even where the subdivision stopped early.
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
                 const std::vector<const tess_polyline*>& others) {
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

void tess_emit(std::vector<int16_t>& out, point a, point b, point c) {
  for (const point& p : {a, b, c}) {
    out.push_back(tess_coord(p.m_x));
    out.push_back(tess_coord(p.m_y));
  }
}

// Closed contours of one fill style: its edges with the style on their right
// as they run, the others reversed, chained end to start.
std::vector<tess_polyline> tess_contours(const shape_def& shape,
                                         const std::vector<tess_polyline>& lines, int style) {
  std::vector<tess_polyline> pieces;
  for (size_t i = 0; i < shape.m_paths.size(); ++i) {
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
      for (auto it = range.first; it != range.second; ++it)
        if (!used[it->second]) {
          next = it->second;
          break;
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

void ear_clip(std::vector<point> poly, std::vector<int16_t>& triangles) {
  // Consecutive duplicates give zero-length edges that no ear test likes.
  poly.erase(std::unique(poly.begin(), poly.end(), tess_same), poly.end());
  while (poly.size() > 1 && tess_same(poly.front(), poly.back())) poly.pop_back();
  if (poly.size() < 3) return;
  if (tess_area(poly) < 0) std::reverse(poly.begin(), poly.end());
  std::vector<size_t> next(poly.size()), prev(poly.size());
  for (size_t i = 0; i < poly.size(); ++i) {
    next[i] = (i + 1) % poly.size();
    prev[i] = (i + poly.size() - 1) % poly.size();
  }
  size_t left = poly.size(), v = 0, misses = 0;
  // Ear tests are bounded: past the budget every vertex is taken as an ear,
  // so a contour that crosses itself everywhere still ends quickly.
  size_t budget = kit_max_ear_tests;
  while (left > 3) {
    const size_t a = prev[v], b = v, c = next[v];
    bool ear = tess_cross(poly[a], poly[b], poly[c]) > 0;
    if (budget == 0) misses = left + 1;
    for (size_t i = next[c]; ear && budget > 0 && i != a; i = next[i], --budget) {
      const point p = poly[i];
      if (tess_same(p, poly[a]) || tess_same(p, poly[b]) || tess_same(p, poly[c])) continue;
      ear = !(tess_cross(poly[a], poly[b], p) >= 0 && tess_cross(poly[b], poly[c], p) >= 0 &&
              tess_cross(poly[c], poly[a], p) >= 0);
    }
    // A contour that crosses itself may have no ear left: after a whole
    // round without one, the vertex goes anyway, so clipping always ends.
    if (ear || misses > left) {
      if (tess_cross(poly[a], poly[b], poly[c]) != 0)
        tess_emit(triangles, poly[a], poly[b], poly[c]);
      next[a] = c;
      prev[c] = a;
      --left;
      misses = 0;
      v = c;
    } else {
      ++misses;
      v = c;
    }
  }
  const size_t a = prev[v], c = next[v];
  if (tess_cross(poly[a], poly[v], poly[c]) != 0) tess_emit(triangles, poly[a], poly[v], poly[c]);
}

shape_mesh tessellate_shape(const shape_def& shape, float tolerance) {
  shape_mesh mesh;
  std::vector<tess_polyline> fill_lines(shape.m_paths.size());
  std::vector<tess_polyline> stroke_lines(shape.m_paths.size());
  size_t points = 0;
  for (size_t i = 0; i < shape.m_paths.size() && points < kit_max_shape_points; ++i) {
    const shape_path& p = shape.m_paths[i];
    if (p.m_fill0 >= 0 || p.m_fill1 >= 0) fill_lines[i] = tess_flatten(p, tolerance);
    if (p.m_line >= 0) stroke_lines[i] = tess_flatten(p, tolerance);
    points += fill_lines[i].size() + stroke_lines[i].size();
  }
  if (points >= kit_max_shape_points) {
    log_error("gameswf: shape has more than %d points; not drawn\n", int(kit_max_shape_points));
    return mesh;
  }

  for (int style = 0; style < int(shape.m_fills.size()); ++style) {
    std::vector<tess_polyline> contours = tess_contours(shape, fill_lines, style);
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
      for (size_t o = 0; o < outers.size() && owner == outers.size(); ++o)
        if (tess_inside(outers[o], h[0])) owner = o;
      if (owner < outers.size()) holes_of[owner].push_back(&h);
    }
    shape_mesh::fill_mesh fill;
    fill.m_style = style;
    for (size_t o = 0; o < outers.size(); ++o) {
      std::vector<const tess_polyline*>& hs = holes_of[o];
      // Rightmost holes first, so that later bridges see the earlier ones.
      std::sort(hs.begin(), hs.end(), [](const tess_polyline* a, const tess_polyline* b) {
        auto right = [](const tess_polyline* p) {
          float x = p->front().m_x;
          for (const point& q : *p) x = std::max(x, q.m_x);
          return x;
        };
        return right(a) > right(b);
      });
      // Past a few hundred holes the rest stay filled: bridging is linear
      // in the contour, and the contour grows with every hole.
      if (hs.size() > kit_max_bridged_holes) hs.resize(kit_max_bridged_holes);
      for (size_t k = 0; k < hs.size(); ++k) {
        std::vector<const tess_polyline*> others(hs.begin() + long(k) + 1, hs.end());
        tess_bridge(outers[o], *hs[k], others);
      }
      ear_clip(outers[o], fill.m_triangles);
    }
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

}  // namespace gameswf
