// The screenshot targets: `ProcScreenShotExport` ("procsavescreenshot")
// draws the current view into a small target when a game is saved and
// reads it back into the saved game's image; the four
// `ProcScreenShotImport` handlers ("procsavescreenshot0".."3") make
// textures of screenshot images held in memory for the interface;
// `ProcScreenShot` ("procscreenshot") holds a copy of the last frame for
// the camera stack's screenshot dissolve.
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
  // target: the screen image's path (no scene geometry) when the scene has
  // a screen and the camera is in the 2d mode, the scene otherwise; the
  // interface's pass 0 on top when asked for, or when there is no camera.
  // False when the target is missing or drawing cannot begin.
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

class ProcScreenShot : public ProcRenderTarget {
 public:
  static constexpr const char* kName = "procscreenshot";

  // Not sized until allocated; filled only by copying, so neither drawn
  // into nor given a depth buffer.
  ProcScreenShot();
  // A one-level render target of the back buffer's size and format.
  bool allocate() override;
  // Copies the back buffer as it stands (the frame last drawn) into level
  // 0 without filtering, allocating the target first when it has no
  // texture or the back buffer's size has changed since. False when there
  // is no device or the target or the copy cannot be made.
  bool capture();

 private:
  // The back buffer's size when the texture was made.
  uint32_t m_sourceWidth = 0;
  uint32_t m_sourceHeight = 0;
};

// Gives the table's "procsavescreenshot" slot its target while the game
// keeps screenshots in its saved games.
bool createScreenshotTarget(ProcTextureTable& table);
