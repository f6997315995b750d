// An item's image slot: choosing, loading and dropping its texture.
#include "ui/still_frame_item_image.h"

bool StillFrameItemImage::setSource(const char* textureName) {
  clear();
  if (!textureName || !textureName[0]) return false;
  texture.set(0, textureName, 0, 0, 0);
  if (texture.isValid()) return true;
  clear();
  return false;
}

void StillFrameItemImage::clear() {
  texture.release(0);
  texture.enabled = false;
  texture.name[0] = '\0';
  texture.setupName[0] = '\0';
  sourceFlags = 0;
  x = y = 0.0f;
  dx = dy = 1.0f;
  time = 0.0;
}

bool StillFrameItemImage::allocate() {
  if (!hasName() || hasTexture()) return true;
  return texture.allocateForQuality(0, true) && texture.allocateHandlers();
}

bool StillFrameItemImage::release() {
  texture.release(0);
  return true;
}
