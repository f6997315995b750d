// Image files: the format of an image's bytes is recognised from the bytes
// (PNG, else TGA, else JPEG), and images are saved as TGA, JPEG or PNG
// (`ImageBuffer::loadFromMemory`, `ImageBuffer::save`, declared with the
// buffer). Here: the export settings that the savers' callers read.
#pragma once

#include <string>

// Section export of the configuration.
struct ExportSettings {
  float jpgQuality = 90.0f;
  float flashLosslessMaxSide = 800.0f;
  float flashJpgQuality = 90.0f;
  bool flashLossless = false;
  int cursorCenterTexelAlpharef = 255;
  int minHitSize = 8;  // always even
};

extern ExportSettings g_exportSettings;

// Reads section export through the configuration store; one of the settings
// readers of the configuration pass.
void readExportSettings();

// ".tga", ".jpg" or ".png" by save kind; null for other kinds.
const char* defaultImageExtension(int kind);
