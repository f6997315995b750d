// The shadow atlas's layout and cell hand-out.
#include "world/shadow_atlas.h"

void ShadowAtlas::build(int32_t w, int32_t h, int32_t minItem) {
  cells.clear();
  m_next = 0;
  width = w;
  height = h;
  // A smallest size below 1 would halve the cell size forever.
  const int32_t m = minItem < 1 ? 1 : minItem;
  if (w <= 0 || h <= 0) return;
  int32_t x0 = 0;
  int32_t span = w;
  for (int32_t c = h / 2; c >= m; c /= 2) {
    const int32_t end = c == m ? x0 + span : x0 + span / 2;
    int32_t number = 0;
    for (int32_t x = x0; x < end; x += c) {
      for (int32_t y = 0; y < h; y += c) {
        ShadowAtlasCell cell;
        cell.size = c;
        cell.number = number++;
        cell.left = float(x) / float(w);
        cell.top = float(y) / float(h);
        cell.width = float(c) / float(w);
        cell.height = float(c) / float(h);
        cells.push_back(cell);
      }
    }
    x0 += span / 2;
    span /= 2;
  }
}
