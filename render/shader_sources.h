// The shader source registry: which source file and entry point each fixed
// vertex and pixel slot has. The sources themselves are not part of the
// running program; the registry only names what the package was built from.
#pragma once

#include <string>
#include <vector>

constexpr int kVertexProgramSlots = 32;
constexpr int kPixelProgramSlots = 39;
constexpr int kNoShaderSource = -1;

struct ShaderSourceFile {
  int id = 0;
  std::string name;  // lower case, at most 127 characters
  bool inUse = false;
  // Never filled by the running program; kept so a source can carry a
  // compiled object and its texts should a build step ever attach them.
  std::string texts[2];
};

struct ShaderSourceSlot {
  std::string entryName;  // at most 255 characters
  int sourceId = kNoShaderSource;
};

class ShaderSourceRegistry {
 public:
  // Builds the fixed content.
  ShaderSourceRegistry();

  // The entry of a vertex or pixel slot; a slot out of range reads as one
  // without source.
  const ShaderSourceSlot& vertexSlot(int slot) const;
  const ShaderSourceSlot& pixelSlot(int slot) const;
  // The file of an id, or null.
  const ShaderSourceFile* file(int id) const;
  const std::vector<ShaderSourceFile>& files() const { return m_files; }
  void clearInUse();

 private:
  void addFile(int id, const char* name);

  ShaderSourceSlot m_vertex[kVertexProgramSlots];
  ShaderSourceSlot m_pixel[kPixelProgramSlots];
  std::vector<ShaderSourceFile> m_files;
};
