// The screenshot targets: `ProcScreenShotExport` ("procsavescreenshot")
// draws the current view into a small target when a game is saved and
// reads it back into the saved game's image; the four
// `ProcScreenShotImport` handlers ("procsavescreenshot0".."3") make
// textures of screenshot images held in memory for the interface.
#pragma once

#include "files/image_buffer.h"
#include "render/proc_render_target.h"

class ProcTextureTable;
class RenderSceneCamera;

class ProcScreenShotExport : public ProcRenderTarget {
 public:
  static constexpr const char* kName = "procsavescreenshot";
  // Camera modes of the screenshot.
  static constexpr int32_t kModeGame = 1;
  static constexpr int32_t kModeDialog = 2;
  static constexpr int32_t kModeScreen = 7;
  static constexpr int32_t kMode2D = 9;
  static constexpr int32_t kModeCurrent = 10;

  // screenshot_width x screenshot_height, X8R8G8B8, pool managed.
  explicit ProcScreenShotExport(const char* name = kName);
  // A one-level render target of the size the settings give now.
  bool allocate() override;

  // Draws the view through `camera` (null: the interface only) into the
  // target; the interface's pass 0 on top when asked for, or when there is
  // no camera. False when the target is missing or drawing cannot begin.
  bool renderScreenShot(RenderSceneCamera* camera, bool withInterface);
  // The saved game's screenshot: the camera switched to the screenshot's
  // mode, the view drawn and read back into `destination`
  // (screenshot_width x screenshot_height, 24-bit); the camera mode in
  // force before is restored whatever happens. False (logged) when no
  // picture was produced.
  bool renderForSaveGame(ImageBuffer& destination, bool withInterface);

 private:
  // Copies the target's pixels into `destination`, scaled to the settings'
  // size when the device gave a smaller target.
  bool readBack(ImageBuffer& destination);
};

class ProcScreenShotImport : public ProcRenderTarget {
 public:
  // The size and format of the export.
  explicit ProcScreenShotImport(const char* name);
  // True without an image; otherwise the texture from the held image as an
  // in-memory TGA file. An image whose pixel bytes are not width x height x
  // bytes per pixel is refused.
  bool allocate() override;

  // The screenshot, filled by the interface before allocation.
  ImageBuffer image;
};

// Gives the table's "procsavescreenshot" slot its target while the game
// keeps screenshots in its saved games.
bool createScreenshotTarget(ProcTextureTable& table);
