// The procedural texture base and the texel-filled maps.
#include "render/proc_tex_map.h"

#include "core/log.h"
#include "render/proc_texture_create.h"
#include "render/video_system.h"

using namespace platform;

// Makes textures in code: Proc2DTexMap::allocateSized picks a size, has createTexture make the
// texture, then lets D3DX call fillFromMap, which forwards to the subclass's fillTexel for the
// colours. The details setting is read at construction to choose the pool and again when a side is
// sized. Without a video system the details do not count as minimum.
bool procDetailsMinimum() { return g_video && g_video->profile().details == 0; }

ProcTexMap::ProcTexMap() {
  textureType = kType2D;
  pool = procDetailsMinimum() ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT;
}

void ProcTexMap::describe(std::string& text) const { text.assign(kDescription); }

IDirect3DTexture9* ProcTexMap::createTexture(uint32_t& w, uint32_t& h, uint32_t& levelCount,
                                             uint32_t textureUsage, D3DFORMAT& textureFormat,
                                             D3DPOOL& texturePool) {
  return createProcTexture(name.c_str(), w, h, levelCount, textureUsage, textureFormat,
                           texturePool);
}

Proc2DTexMap::Proc2DTexMap() {
  width = 1;
  height = 1;
}

uint32_t Proc2DTexMap::sizeForQuality(uint32_t side) {
  // A side of 100 gives 128, or 64 at details minimum. The second loop condition stops the shift
  // at the top bit; one more would give 0 and the loop would not end.
  uint32_t size = 1;
  while (size < side && size < 0x80000000u) size <<= 1;
  if (procDetailsMinimum()) size >>= 1;
  // At details minimum a size of 1 has just been halved to 0.
  return size < 1 ? 1 : size;
}

namespace {

// The filler's call back into the map.
void fillFromMap(D3DXVECTOR4* out, const D3DXVECTOR2* position, const D3DXVECTOR2* texelSize,
                 void* data) {
  *out = static_cast<const Proc2DTexMap*>(data)->fillTexel(*position, *texelSize);
}

}  // namespace

bool Proc2DTexMap::allocateSized(bool sizedByQuality) {
  uint32_t w = sizedByQuality ? sizeForQuality(requestedWidth) : requestedWidth;
  uint32_t h = sizedByQuality ? sizeForQuality(requestedHeight) : requestedHeight;
  if (options & kOptionInterfaceImage) {
    state |= kStateInterfaceImage;
  } else {
    state &= ~kStateInterfaceImage;
  }
  // Creation may change these values, so it works on copies: after a failure the handler keeps its
  // earlier size and format.
  uint32_t levelCount = levels;
  uint32_t textureUsage = usage;
  D3DFORMAT textureFormat = D3DFORMAT(format);
  D3DPOOL texturePool = D3DPOOL(pool);
  // The filler writes the texels through a lock, which a static texture of
  // the default pool refuses: such a map is made dynamic.
  if (sizedByQuality && texturePool == D3DPOOL_DEFAULT) textureUsage |= D3DUSAGE_DYNAMIC;
  IDirect3DTexture9* made =
      createTexture(w, h, levelCount, textureUsage, textureFormat, texturePool);
  if (!made) return false;
  if (sizedByQuality) {
    // `this` travels as a Proc2DTexMap pointer, the type fillFromMap casts it back to.
    const HRESULT filled = D3DXFillTexture(made, &fillFromMap, this);
    if (filled != D3D_OK) {
      logError("Can't fill procedural texture [%s]", name.c_str());
      made->Release();
      return false;
    }
  }
  // The old texture goes only now, so a failed creation or fill leaves it in place.
  if (texture) texture->Release();
  texture = made;
  textureType = kType2D;
  width = int32_t(w);
  height = int32_t(h);
  format = uint32_t(textureFormat);
  measureMemory(true);
  return true;
}

ProcWhiteMap::ProcWhiteMap() { name = kName; }

D3DXVECTOR4 ProcWhiteMap::fillTexel(const D3DXVECTOR2& position,
                                    const D3DXVECTOR2& texelSize) const {
  return D3DXVECTOR4{0.5f, 0.5f, 0.5f, 1.0f};
}
