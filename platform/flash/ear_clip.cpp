// Ear clipping of one contour. The vertices kept by cell give those near a
// candidate ear, so a test looks at the few that can lie inside it rather
// than at the whole contour; only reflex vertices can spoil an ear. The
// cells are made again, as wide as the edges left, whenever half of the
// vertices have gone, so that a test stays about as cheap to the end. Flat
// corners go without a triangle. Every vertex and cell row looked at, and
// every vertex put into cells, is paid from the caller's budget.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/flash/kit_state.h"
#include "platform/flash/tessellate.h"

namespace gameswf {

namespace {

float ear_cross(point o, point a, point b) {
  return (a.m_x - o.m_x) * (b.m_y - o.m_y) - (a.m_y - o.m_y) * (b.m_x - o.m_x);
}

bool ear_same(point a, point b) { return a.m_x == b.m_x && a.m_y == b.m_y; }

double ear_area(const std::vector<point>& p) {
  double a = 0.0;
  for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
    a += double(p[j].m_x) * p[i].m_y - double(p[i].m_x) * p[j].m_y;
  return a * 0.5;
}

int16_t ear_coord(float v) {
  if (!(v > -32768.0f)) return -32768;
  if (v > 32767.0f) return 32767;
  return int16_t(std::lround(v));
}

void ear_emit(std::vector<int16_t>& out, point a, point b, point c) {
  for (const point& p : {a, b, c}) {
    out.push_back(ear_coord(p.m_x));
    out.push_back(ear_coord(p.m_y));
  }
}

// The vertices of a ring by rows as tall as the ring's median edge (taller
// where the ring is tall, so that there are at most two rows a vertex): each
// row's vertices by x, with their points, the rows one after another.
class ear_cells {
 public:
  struct entry {
    float x, y;
    uint32_t vertex;
  };

  // The ring of `count` vertices from `first` along `next`.
  void build(const std::vector<point>& poly, const std::vector<uint32_t>& next, uint32_t first,
             size_t count) {
    float y1 = poly[first].m_y;
    m_y0 = y1;
    m_lengths.clear();
    uint32_t v = first;
    for (size_t k = 0; k < count; ++k, v = next[v]) {
      const point p = poly[v], q = poly[next[v]];
      m_y0 = std::min(m_y0, p.m_y), y1 = std::max(y1, p.m_y);
      m_lengths.push_back(std::fabs(q.m_x - p.m_x) + std::fabs(q.m_y - p.m_y));
    }
    std::nth_element(m_lengths.begin(), m_lengths.begin() + long(count / 2), m_lengths.end());
    m_size = std::max({m_lengths[count / 2], (y1 - m_y0) / float(2 * count), 1.0f});
    m_rows = quantise(y1 - m_y0) + 1;
    m_start.assign(size_t(m_rows) + 1, 0);
    v = first;
    for (size_t k = 0; k < count; ++k, v = next[v]) ++m_start[row_of(poly[v].m_y) + 1];
    for (size_t r = 1; r < m_start.size(); ++r) m_start[r] += m_start[r - 1];
    m_entries.resize(count);
    m_fill.assign(m_start.begin(), m_start.end() - 1);
    v = first;
    for (size_t k = 0; k < count; ++k, v = next[v]) {
      const point p = poly[v];
      m_entries[m_fill[row_of(p.m_y)]++] = entry{p.m_x, p.m_y, v};
    }
    for (uint32_t r = 0; r < m_rows; ++r)
      std::sort(m_entries.begin() + long(m_start[r]), m_entries.begin() + long(m_start[r + 1]),
                [](const entry& a, const entry& b) { return a.x < b.x; });
  }
  uint32_t row_of(float y) const { return std::min(quantise(y - m_y0), m_rows - 1); }
  // The entries of `row` from x0 to x1.
  std::pair<const entry*, const entry*> run(uint32_t row, float x0, float x1) const {
    const entry* first = m_entries.data() + m_start[row];
    const entry* last = m_entries.data() + m_start[row + 1];
    first = std::lower_bound(first, last, x0, [](const entry& e, float x) { return e.x < x; });
    last = std::upper_bound(first, last, x1, [](float x, const entry& e) { return x < e.x; });
    return {first, last};
  }

 private:
  uint32_t quantise(float v) const {
    const float q = v / m_size;
    return q > 0.0f ? uint32_t(std::min(q, 4e9f)) : 0u;
  }

  float m_y0 = 0.0f, m_size = 1.0f;
  uint32_t m_rows = 1;
  std::vector<uint32_t> m_start, m_fill;
  std::vector<float> m_lengths;
  std::vector<entry> m_entries;
};

}  // namespace

bool ear_clip(std::vector<point> poly, std::vector<int16_t>& triangles, size_t* tests_left) {
  size_t own_budget = kit_max_shape_work;
  size_t& budget = tests_left ? *tests_left : own_budget;
  // Consecutive duplicates give zero-length edges that no ear test likes.
  poly.erase(std::unique(poly.begin(), poly.end(), ear_same), poly.end());
  while (poly.size() > 1 && ear_same(poly.front(), poly.back())) poly.pop_back();
  if (poly.size() < 3) return true;
  if (ear_area(poly) < 0) std::reverse(poly.begin(), poly.end());
  const size_t n = poly.size();
  std::vector<uint32_t> next(n), prev(n);
  std::vector<bool> gone(n, false);
  for (size_t i = 0; i < n; ++i) {
    next[i] = uint32_t((i + 1) % n);
    prev[i] = uint32_t((i + n - 1) % n);
  }
  size_t left = n;
  ear_cells cells;
  size_t in_cells = 0;  // the vertices left when the cells were made
  auto make_cells = [&](uint32_t first) {
    if (budget < left) {
      budget = 0;
      return;
    }
    budget -= left;
    cells.build(poly, next, first, left);
    in_cells = left;
  };

  // Whether a reflex (or flat) vertex other than the corners lies in the
  // triangle a b c; false too when the budget runs out (`budget` is 0 then).
  // The rows of cells under the triangle's box are looked through, unless
  // they are more than the vertices left: those are then walked.
  auto blocked = [&](uint32_t a, uint32_t b, uint32_t c) {
    const point pa = poly[a], pb = poly[b], pc = poly[c];
    // The cheap test on the point first: most points lie outside.
    auto spoils = [&](uint32_t i, point p) {
      if (!(ear_cross(pa, pb, p) >= 0 && ear_cross(pb, pc, p) >= 0 && ear_cross(pc, pa, p) >= 0))
        return false;
      if (i == a || i == b || i == c || gone[i]) return false;
      if (ear_same(p, pa) || ear_same(p, pb) || ear_same(p, pc)) return false;
      return ear_cross(poly[prev[i]], p, poly[next[i]]) <= 0;
    };
    const float x0 = std::min({pa.m_x, pb.m_x, pc.m_x}), x1 = std::max({pa.m_x, pb.m_x, pc.m_x});
    const uint32_t r0 = cells.row_of(std::min({pa.m_y, pb.m_y, pc.m_y}));
    const uint32_t r1 = cells.row_of(std::max({pa.m_y, pb.m_y, pc.m_y}));
    if (size_t(r1 - r0) >= left) {
      for (uint32_t i = next[c]; i != a; i = next[i]) {
        if (budget == 0) return false;
        --budget;
        if (spoils(i, poly[i])) return true;
      }
      return false;
    }
    for (uint32_t r = r0; r <= r1; ++r) {
      if (budget == 0) return false;
      --budget;
      const auto run = cells.run(r, x0, x1);
      for (const ear_cells::entry* e = run.first; e != run.second; ++e) {
        if (budget == 0) return false;
        --budget;
        if (spoils(e->vertex, {e->x, e->y})) return true;
      }
    }
    return false;
  };

  auto remove = [&](uint32_t b) {
    next[prev[b]] = next[b];
    prev[next[b]] = prev[b];
    gone[b] = true;
    --left;
  };

  triangles.reserve(triangles.size() + (n - 2) * 6);
  make_cells(0);
  size_t misses = 0;
  uint32_t v = 0;
  while (left > 3 && budget > 0) {
    if (left < in_cells / 2 && left > 16) {
      make_cells(v);
      if (budget == 0) break;
    }
    const uint32_t a = prev[v], b = v, c = next[v];
    const float turn = ear_cross(poly[a], poly[b], poly[c]);
    if (turn == 0) {
      // A straight run or a spike: the corner covers nothing.
      remove(b);
      misses = 0;
      v = c;
      continue;
    }
    const bool ear = turn > 0 && !blocked(a, b, c);
    if (budget == 0) break;
    // A contour that crosses itself may have no ear left: after a whole
    // round without one, the vertex goes anyway, so clipping always ends.
    if (ear || misses > left) {
      ear_emit(triangles, poly[a], poly[b], poly[c]);
      remove(b);
      misses = 0;
      // Going on past the next vertex keeps the triangles from fanning out
      // of one corner as thin slivers.
      v = next[c];
    } else {
      ++misses;
      v = c;
    }
  }
  if (budget == 0) return false;
  const uint32_t a = prev[v], c = next[v];
  if (ear_cross(poly[a], poly[v], poly[c]) != 0) ear_emit(triangles, poly[a], poly[v], poly[c]);
  return true;
}

}  // namespace gameswf
