// What the particle data needs of interface modules: opening the module
// that holds the particle textures and reading its data, whose groups are
// sorted by name and whose items are sorted by their first name. The
// interface modules implement it and the application connects it.
#pragma once

#include <cstdint>

// The data of an open module, as the frame resolution reads it.
class ParticleModuleData {
 public:
  virtual ~ParticleModuleData() = default;

  // Top-level groups, sorted by name (byte-wise).
  virtual int32_t groupCount() const = 0;
  virtual const char* groupName(int32_t group) const = 0;
  // A group's items, sorted by their first name (byte-wise).
  virtual int32_t itemCount(int32_t group) const = 0;
  virtual const char* itemName(int32_t group, int32_t item) const = 0;
  // The texture name that opens the item's first image block, and the five
  // words that close it (a flags word, then the four rectangle words).
  virtual const char* itemTexture(int32_t group, int32_t item) const = 0;
  virtual void itemFrameWords(int32_t group, int32_t item, uint32_t words[5]) const = 0;
};

class ParticleTextureModules {
 public:
  virtual ~ParticleTextureModules() = default;

  // Opens the module of that name, or finds it open; false when it cannot.
  virtual bool openModule(const char* name, bool skipFileCheck) = 0;
  // The open module's data; null when the module is not open or has none.
  virtual const ParticleModuleData* moduleData(const char* name) = 0;
};

// The connected modules, or null: then no module opens.
ParticleTextureModules*& particleTextureModules();
