#include "tests/support/screen_words.h"


#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>

#include "tests/support/test_support.h"

namespace {

double channelLinear(uint32_t c) {
  const double s = double(c & 0xFF) / 255.0;
  return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

PixelBox clampedBox(const FramePixels& frame, PixelBox box) {
  box.x0 = std::max(0, std::min(box.x0, frame.width));
  box.x1 = std::max(box.x0, std::min(box.x1, frame.width));
  box.y0 = std::max(0, std::min(box.y0, frame.height));
  box.y1 = std::max(box.y0, std::min(box.y1, frame.height));
  return box;
}

// The ink mask of a box, row by row.
std::vector<bool> inkMask(const FramePixels& frame, PixelBox box, const WordsMeasure& m) {
  const int w = box.x1 - box.x0, h = box.y1 - box.y0;
  std::vector<bool> mask(size_t(w) * size_t(h), false);
  const double g = relativeLuminance(m.ground), i = relativeLuminance(m.ink);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double l = relativeLuminance(frame.at(box.x0 + x, box.y0 + y));
      mask[size_t(y) * size_t(w) + size_t(x)] = std::abs(l - i) < std::abs(l - g);
    }
  }
  return mask;
}

std::string collapsedBlanks(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f';
    if (blank) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace

double relativeLuminance(uint32_t argb) {
  return 0.2126 * channelLinear(argb >> 16) + 0.7152 * channelLinear(argb >> 8) +
         0.0722 * channelLinear(argb);
}

double contrastRatio(double a, double b) {
  const double hi = std::max(a, b), lo = std::min(a, b);
  return (hi + 0.05) / (lo + 0.05);
}

WordsMeasure measureWords(const FramePixels& frame, PixelBox box) {
  WordsMeasure m;
  if (frame.empty()) return m;
  box = clampedBox(frame, box);
  const int w = box.x1 - box.x0, h = box.y1 - box.y0;
  if (w <= 0 || h <= 0) return m;
  std::map<uint32_t, int> counts;
  for (int y = box.y0; y < box.y1; ++y) {
    for (int x = box.x0; x < box.x1; ++x) ++counts[frame.at(x, y) & 0xFFFFFF];
  }
  m.ground = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
               return a.second < b.second;
             })->first;
  const double g = relativeLuminance(m.ground);
  double farthest = 0.0;
  for (const auto& [colour, count] : counts) {
    const double d = std::abs(relativeLuminance(colour) - g);
    if (d > farthest) {
      farthest = d;
      m.ink = colour;
    }
  }
  m.contrast = contrastRatio(g, relativeLuminance(m.ink));
  if (farthest <= 0.0) return m;
  const std::vector<bool> mask = inkMask(frame, box, m);
  auto columnInked = [&](int x, int* top, int* bottom) {
    bool any = false;
    for (int y = 0; y < h; ++y) {
      if (!mask[size_t(y) * size_t(w) + size_t(x)]) continue;
      if (!any || y < *top) *top = y;
      if (!any || y > *bottom) *bottom = y;
      any = true;
    }
    return any;
  };
  int first = -1;
  m.inked = PixelBox{w, h, -1, -1};
  for (int x = 0; x < w; ++x) {
    int top = 0, bottom = 0;
    if (!columnInked(x, &top, &bottom)) continue;
    if (first < 0) first = x;
    m.inked.x0 = std::min(m.inked.x0, x);
    m.inked.x1 = std::max(m.inked.x1, x + 1);
    m.inked.y0 = std::min(m.inked.y0, top);
    m.inked.y1 = std::max(m.inked.y1, bottom + 1);
  }
  if (first < 0) return m;
  m.found = true;
  m.inked = PixelBox{box.x0 + m.inked.x0, box.y0 + m.inked.y0, box.x0 + m.inked.x1,
                     box.y0 + m.inked.y1};
  int top = h, bottom = -1;
  for (int x = first; x < w; ++x) {
    int t = 0, b = 0;
    if (!columnInked(x, &t, &b)) break;
    top = std::min(top, t);
    bottom = std::max(bottom, b);
  }
  m.firstLetterHeight = bottom - top + 1;
  return m;
}

bool ocrAvailable(std::string* why) {
  if (std::system("command -v tesseract >/dev/null 2>&1") == 0) return true;
  if (why) *why = "tesseract is not installed (./setup.sh installs tesseract-ocr)";
  return false;
}

std::string readWords(const FramePixels& frame, PixelBox box) {
  const WordsMeasure m = measureWords(frame, box);
  if (!m.found) return std::string();
  box = clampedBox(frame, box);
  const int w = box.x1 - box.x0, h = box.y1 - box.y0;
  const std::vector<bool> mask = inkMask(frame, box, m);
  constexpr int kScale = 2, kMargin = 16;
  const int ow = w * kScale + 2 * kMargin, oh = h * kScale + 2 * kMargin;
  std::string pgm = "P5\n" + std::to_string(ow) + " " + std::to_string(oh) + "\n255\n";
  const size_t header = pgm.size();
  pgm.resize(header + size_t(ow) * size_t(oh), char(255));
  for (int y = 0; y < h * kScale; ++y) {
    for (int x = 0; x < w * kScale; ++x) {
      if (mask[size_t(y / kScale) * size_t(w) + size_t(x / kScale)]) {
        pgm[header + size_t(y + kMargin) * size_t(ow) + size_t(x + kMargin)] = char(0);
      }
    }
  }
  TempDir dir;
  const std::string image = dir.hostPath("words.pgm");
  {
    std::ofstream out(image, std::ios::binary);
    out << pgm;
  }
  // One thread: the machine's other work goes on meanwhile.
  const std::string command =
      "OMP_THREAD_LIMIT=1 tesseract '" + image + "' stdout --psm 7 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return std::string();
  std::string text;
  char chunk[256];
  while (size_t n = std::fread(chunk, 1, sizeof chunk, pipe.get())) text.append(chunk, n);
  return collapsedBlanks(text);
}

bool isFlat(const FramePixels& frame, PixelBox box, int tolerance) {
  box = clampedBox(frame, box);
  if (box.x1 <= box.x0 || box.y1 <= box.y0) return true;
  const uint32_t first = frame.at(box.x0, box.y0);
  for (int y = box.y0; y < box.y1; ++y) {
    for (int x = box.x0; x < box.x1; ++x) {
      const uint32_t p = frame.at(x, y);
      for (int shift : {0, 8, 16}) {
        if (std::abs(int((p >> shift) & 0xFF) - int((first >> shift) & 0xFF)) > tolerance) {
          return false;
        }
      }
    }
  }
  return true;
}
