// The screenshot targets: drawing and reading back the saved game's
// screenshot, the interface's textures of saved screenshots, and the
// texture manager's set-up of the export target.
#include "render/proc_screenshot.h"

#include <cstring>
#include <vector>

#include "core/game_time.h"
#include "core/log.h"
#include "render/current_parts.h"
#include "render/proc_texture_table.h"
#include "render/render_core.h"
#include "render/render_device.h"
#include "render/render_lists.h"
#include "render/render_resources.h"
#include "render/render_scene_services.h"
#include "render/screenshot_settings.h"
#include "render/still_frame_services.h"
#include "render/target_slot_options.h"
#include "render/texture_slot.h"
#include "render/video_services.h"
#include "render/video_system.h"

using namespace platform;

namespace {

// Load flags of the imported screenshot: uncompressed, no mip filter.
constexpr uint32_t kImportLoadFlags = 0x22;

// Releases a COM-style object when the scope ends.
template <typename T>
struct Held {
  T* p = nullptr;
  ~Held() {
    if (p) p->Release();
  }
};

// Screenshot targets take their size from the game keys, read afresh.
void sizeFromGameKeys(ProcRenderTarget& target) {
  readGameIniKeys();
  target.width = screenshotSettings().width;
  target.height = screenshotSettings().height;
}

}  // namespace

ProcScreenShotExport::ProcScreenShotExport(const char* name) {
  this->name = name;
  sizeFromGameKeys(*this);
  format = D3DFMT_X8R8G8B8;
  pool = D3DPOOL_MANAGED;
}

bool ProcScreenShotExport::allocate() {
  if (texture) return logSystemError("Can't twice allocate %s texture", name.c_str());
  sizeFromGameKeys(*this);
  usage = D3DUSAGE_RENDERTARGET;
  format = D3DFMT_X8R8G8B8;
  pool = D3DPOOL_DEFAULT;
  dynamic = false;
  levels = 1;
  if (allocateTarget()) return true;
  return logSystemError("Cant allocate procedure texture [%s]", name.c_str());
}

bool ProcScreenShotExport::renderScreenShot(RenderSceneCamera* camera, bool withInterface) {
  if (!texture) {
    return logError("Can't render screenshot: RT texture [%s] not allocated", name.c_str());
  }
  if (!currentDevice()) return false;
  // The frame clears its view to the current sky's colour before the scene
  // (and the sky dome, where it is on) draws over it: the saved picture
  // clears to the same colour, so that its sky is the frame's, not the
  // background colour around the view.
  ARGBColor sky;
  float level = 1.0f;
  VideoGameCoreService* gameCore = videoServices().gameCore;
  const bool skyClears = camera && gameCore && gameCore->skyClear(sky, level);
  const bool ownClear = ownClearColour;
  const uint32_t ownColour = clearColour;
  if (skyClears) setClearColour(colorToD3DColor(sky) | 0xFF000000u);
  const bool began = beginRender(true);
  ownClearColour = ownClear;
  clearColour = ownColour;
  if (began) {
    if (g_renderLists) {
      g_renderLists->lock();
      g_renderLists->prepare();
    }
    RenderApplicationService* application = renderCoreServices().application;
    if (camera) {
      // The screen image is the picture only while the camera is in the 2d
      // mode, where it stands at the screen; in any other mode the camera
      // sees the scene, and a screen merely selected for the pointer's
      // actions must not empty the saved game's picture.
      const bool screen = application && application->hasScreenImage() &&
                          application->effectiveCameraMode() == kMode2D;
      camera->renderScene(false, screen ? kModeScreen : kModeDialog);
    }
    if (g_renderLists) g_renderLists->unlock();
    // Without a camera there is no scene: the interface is the picture.
    if ((withInterface || !camera) && g_renderCore && g_renderCore->stillFrame) {
      g_renderCore->stillFrame->render(0);
    }
  }
  endRender();
  return began;
}

bool ProcScreenShotExport::renderForSaveGame(ImageBuffer& destination, bool withInterface) {
  RenderSceneCamera* camera = currentCamera();
  if (!camera) return logError("Can't save screen shoot to file in memory");
  logSystem("Generate screen shot for save game");

  RenderApplicationService* application = renderCoreServices().application;
  const int32_t remembered = application ? application->effectiveCameraMode() : kModeCurrent;
  readScreenshotIs2d();
  int32_t mode = kModeCurrent;
  if (screenshotSettings().is2d) {
    mode = kMode2D;
  } else if (application && application->gameView() && !application->playerView()) {
    mode = kModeGame;
  }

  TimeFrame frame;
  if (g_gameTime) frame.capture(*g_gameTime);
  frame.game().delta = 0.0;
  frame.system().delta = 0.0;
  if (application) application->setCameraMode(mode, frame);
  camera->setFov(frame, -1.0f);
  camera->updateVisibility();
  camera->update(frame);
  if (MovieDataManager* movies = MovieDataManager::active()) movies->forEachInstance(frame, 0);
  const bool drawn = renderScreenShot(camera, withInterface);
  const bool ok = drawn && readBack(destination);

  if (application) application->setCameraMode(remembered, frame);
  camera->reset(-1, 0);
  if (!ok) return logError("Can't save screen shoot to file in memory");
  return true;
}

bool ProcScreenShotExport::readBack(ImageBuffer& destination) {
  IDirect3DDevice9* d = currentDevice();
  auto* target = static_cast<IDirect3DTexture9*>(texture);
  if (!d || !target) return false;
  D3DSURFACE_DESC desc;
  if (target->GetLevelDesc(0, &desc) != D3D_OK || desc.Width == 0 || desc.Height == 0) {
    return false;
  }
  Held<IDirect3DSurface9> level;
  if (target->GetSurfaceLevel(0, &level.p) != D3D_OK || !level.p) return false;
  Held<IDirect3DSurface9> copy;
  if (d->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                     &copy.p, nullptr) != D3D_OK ||
      !copy.p) {
    return false;
  }
  if (d->GetRenderTargetData(level.p, copy.p) != D3D_OK) return false;
  D3DLOCKED_RECT locked;
  if (copy.p->LockRect(&locked, nullptr, D3DLOCK_READONLY) != D3D_OK || !locked.pBits) {
    return false;
  }
  const ScreenshotSettings& settings = screenshotSettings();
  const int32_t w = settings.width;
  const int32_t h = settings.height;
  bool ok = destination.allocate(w, h, 3);
  if (ok) {
    const auto* bits = static_cast<const uint8_t*>(locked.pBits);
    for (int32_t y = 0; y < h; ++y) {
      const uint32_t sy = uint32_t(int64_t(y) * desc.Height / h);
      const uint8_t* row = bits + int64_t(sy) * locked.Pitch;
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t sx = uint32_t(int64_t(x) * desc.Width / w);
        // X8R8G8B8 lies in memory as B, G, R, X: the image's byte order.
        std::memcpy(destination.pixelAt(x, y), row + sx * 4, 3);
      }
    }
  }
  copy.p->UnlockRect();
  return ok;
}

ProcScreenShotImport::ProcScreenShotImport(const char* name) {
  this->name = name;
  sizeFromGameKeys(*this);
  format = D3DFMT_X8R8G8B8;
  pool = D3DPOOL_MANAGED;
}

bool ProcScreenShotImport::allocate() {
  if (!image.pixels()) return true;
  const int64_t expected =
      int64_t(image.width()) * image.height() * int64_t(image.bytesPerPixel());
  if (image.width() <= 0 || image.height() <= 0 || int64_t(image.size()) != expected) {
    return logError("Can't import screen shot [%s]: %ix%i image holds %i bytes", name.c_str(),
                    int(image.width()), int(image.height()), int(image.size()));
  }
  image.prepareTgaHeader();
  usage = 0;
  pool = D3DPOOL_MANAGED;
  dynamic = false;
  levels = 1;
  return createFromFileInMemory(image.block(),
                                uint32_t(image.size()) + uint32_t(ImageBuffer::kHeaderSize),
                                kImportLoadFlags);
}

ProcScreenShot::ProcScreenShot() {
  name = kName;
  width = -1;
  height = -1;
  format = 0;
  depthBuffer = false;
  renderable = false;
}

bool ProcScreenShot::allocate() {
  if (texture) return logError("Can't twice allocate %s texture", name.c_str());
  if (!g_video) return false;
  const D3DPRESENT_PARAMETERS& present = g_video->device.presentParameters;
  if (present.BackBufferWidth == 0 || present.BackBufferHeight == 0) return false;
  width = int32_t(present.BackBufferWidth);
  height = int32_t(present.BackBufferHeight);
  format = present.BackBufferFormat;
  usage = D3DUSAGE_RENDERTARGET;
  pool = D3DPOOL_DEFAULT;
  dynamic = false;
  levels = 1;
  if (!allocateTarget()) {
    return logSystemError("Cant allocate procedure texture [%s]", name.c_str());
  }
  m_sourceWidth = present.BackBufferWidth;
  m_sourceHeight = present.BackBufferHeight;
  return true;
}

bool ProcScreenShot::capture() {
  IDirect3DDevice9* d = currentDevice();
  if (!d || !g_video) return false;
  const D3DPRESENT_PARAMETERS& present = g_video->device.presentParameters;
  if (texture && (present.BackBufferWidth != m_sourceWidth ||
                  present.BackBufferHeight != m_sourceHeight)) {
    release();
  }
  if (!texture && !allocate()) return false;
  Held<IDirect3DSurface9> level;
  Held<IDirect3DSurface9> back;
  if (static_cast<IDirect3DTexture9*>(texture)->GetSurfaceLevel(0, &level.p) != D3D_OK) {
    level.p = nullptr;
    return false;
  }
  if (d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back.p) != D3D_OK) {
    back.p = nullptr;
    return false;
  }
  // A target the device could only make smaller is filled scaled.
  const bool sameSize = uint32_t(width) == m_sourceWidth && uint32_t(height) == m_sourceHeight;
  return d->StretchRect(back.p, nullptr, level.p, nullptr,
                        sameSize ? D3DTEXF_NONE : D3DTEXF_LINEAR) == D3D_OK;
}

bool createScreenshotTarget(ProcTextureTable& table) {
  readGameIniKeys();
  if (!screenshotSettings().useScreenshot) return true;
  TextureSlot* slot = table.find(ProcScreenShotExport::kName);
  if (!slot) return false;
  if (!slot->currentHandler() && !slot->allocateForQuality(kTargetSlotOptions)) {
    logError("Fail initialize screenshot rendertarget");
    slot->release(1);
    return false;
  }
  return true;
}
