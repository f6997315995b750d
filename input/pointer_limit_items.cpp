// The pointer's limit and rotation-limit items: setting them, and placing
// the pointer by them for each requested position.
#include "input/pointer_limit_items.h"

#include <algorithm>
#include <cmath>

#include "core/log.h"

namespace {

// The bounds of the confinement when the mask shows no edge.
constexpr float kLimitLow = 0.0f;
constexpr float kLimitHigh = 2000.0f;

std::string cutName(const std::string& name) {
  return name.size() > InputVirtualPointer::kItemNameMax
             ? name.substr(0, InputVirtualPointer::kItemNameMax)
             : name;
}

// The dial measures angles with these truncated constants; items turned by
// it keep their angles only if the constants stay as they are.
double offsetAngle(float ax, float ay) {
  if (ay == 0.0f) return ax > 0.0f ? double(1.57075f) : -double(1.57075f);
  double a = -std::atan2(-double(ax), -double(ay));
  if (a > 3.1415) a -= double(6.283f);
  if (a < -3.1415) a += double(6.283f);
  return a;
}

PointerLimitItem* find(PointerLimitItemRegistry* registry, const std::string& name) {
  return registry ? registry->findByName(name) : nullptr;
}

}  // namespace

void InputVirtualPointer::setLimitItem(PointerLimitItem* item) {
  if (!item) {
    limitItem.clear();
    return;
  }
  limitItem = cutName(item->limitName());
}

void InputVirtualPointer::setRotationLimitItem(PointerLimitItem* item) {
  if (!item) {
    // The mark would otherwise outlive the dial until the next reset.
    if (!rotationLimitItem.empty() && m_items) m_items->unmarkRotationLimitItem(rotationLimitItem);
    rotationLimitItem.clear();
    return;
  }
  item->setItemFlags(item->itemFlags() | PointerLimitItem::kRotationLimitMark);
  rotationLimitItem = cutName(item->limitName());
  minX = x;
  minY = y;
  maxX = item->rotationAngle();
}

bool pointerLimitFromStillFrame(InputVirtualPointer& p, PointerLimitItemRegistry* registry, float x,
                                float y) {
  const PointerLimitItem* item = find(registry, p.limitItem);
  if (!item) {
    logError("Can't find pointer limit SF [%s], discard pointer limit", p.limitItem.c_str());
    p.limitItem.clear();
    return true;
  }
  if (!std::isfinite(x) || !std::isfinite(y)) return true;
  float dx = x - p.x;
  float dy = y - p.y;

  float left = kLimitLow, right = kLimitHigh, top = kLimitLow, bottom = kLimitHigh;
  for (const float line : {y + p.minY, y + p.maxY}) {
    float edge = line;
    if (item->findMaskEdge(PointerLimitItem::kHorizontal, -1, x, edge)) left = std::max(left, edge);
    edge = line;
    if (item->findMaskEdge(PointerLimitItem::kHorizontal, +1, x, edge))
      right = std::min(right, edge);
  }
  for (const float column : {x + p.minX, x + p.maxX}) {
    float edge = column;
    if (item->findMaskEdge(PointerLimitItem::kVertical, -1, y, edge)) top = std::max(top, edge);
    edge = column;
    if (item->findMaskEdge(PointerLimitItem::kVertical, +1, y, edge))
      bottom = std::min(bottom, edge);
  }

  // Each axis on its own, so the pointer slides along an edge.
  if (!(x + p.minX >= left && x + p.maxX <= right)) dx = 0.0f;
  if (!(y + p.minY >= top && y + p.maxY <= bottom)) dy = 0.0f;
  p.x += dx;
  p.y += dy;
  return true;
}

float pointerDialAngle(double degrees) {
  const double sign = degrees > 0.0 ? 1.0 : -1.0;
  const double magnitude = std::fabs(degrees);
  double m = magnitude - 360.0 * std::trunc(float(magnitude) * 0.0027777778f);
  if (m > 180.0) m -= 360.0;
  return float(sign * m);
}

bool pointerRotationLimitFromStillFrame(InputVirtualPointer& p, PointerLimitItemRegistry* registry,
                                        float x, float y) {
  PointerLimitItem* item = find(registry, p.rotationLimitItem);
  if (!item) {
    logError("Can't find pointer rotation limit SF [%s], discard pointer rotation limit",
             p.rotationLimitItem.c_str());
    p.rotationLimitItem.clear();
    return true;
  }
  if (!std::isfinite(x) || !std::isfinite(y)) return true;

  const float cx = item->limitX() + item->limitWidth() * 0.5f;
  const float cy = item->limitY() + item->limitHeight() * 0.5f;
  const float px = p.minX - cx;
  const float py = p.minY - cy;
  float vx = x - cx;
  float vy = y - cy;
  float length = std::sqrt(vx * vx + vy * vy);
  if (length == 0.0f) {
    vx = px;
    vy = py;
    length = std::sqrt(vx * vx + vy * vy);
  }
  const float radius = std::sqrt(px * px + py * py);
  // A pivot at the very centre leaves no circle and no direction: the
  // pointer sits on the centre rather than at a division by zero.
  const float scale = length > 0.0f ? radius / length : 0.0f;
  p.x = cx + vx * scale;
  p.y = cy + vy * scale;

  constexpr double kDegrees = 180.0 * 0.31830988618380013;
  const double a0 = offsetAngle(px, py);
  const double a1 = offsetAngle(p.x - cx, p.y - cy);
  const double swept = double(p.maxX) + a1 * kDegrees - double(float(a0 * kDegrees));
  if (std::isfinite(swept)) item->setRotationAngle(pointerDialAngle(swept));
  return true;
}

bool PointerLimitPlacement::placeByLimitItem(InputVirtualPointer& pointer, float x, float y) {
  return pointerLimitFromStillFrame(pointer, m_registry, x, y);
}

bool PointerLimitPlacement::placeByRotationLimitItem(InputVirtualPointer& pointer, float x,
                                                     float y) {
  return pointerRotationLimitFromStillFrame(pointer, m_registry, x, y);
}

void PointerLimitPlacement::unmarkRotationLimitItem(const std::string& name) {
  if (PointerLimitItem* item = find(m_registry, name)) {
    item->setItemFlags(item->itemFlags() & ~PointerLimitItem::kRotationLimitMark);
  }
}
