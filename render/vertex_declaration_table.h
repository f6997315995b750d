// The device vertex declarations of the vertex layouts, by layout id 0..49
// (50 means none), made on the device with the render core's device objects
// and answered to the state cache. Until the geometry's formats land the
// table knows the few layouts the render core's own quads use.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "render/render_state_cache.h"

class VertexDeclarationTable : public VertexDeclarationSource {
 public:
  static constexpr int kLayouts = 50;

  VertexDeclarationTable() = default;
  ~VertexDeclarationTable() override { releaseAll(); }
  VertexDeclarationTable(const VertexDeclarationTable&) = delete;
  VertexDeclarationTable& operator=(const VertexDeclarationTable&) = delete;

  // Creates the declaration of every known layout that has none yet on the
  // current device; false (logged per layout) when one fails or there is
  // no device.
  bool create();
  void releaseAll();
  bool created() const;

  platform::IDirect3DVertexDeclaration9* declaration(int layout) override;
  const char* layoutName(int layout) override;

 private:
  platform::IDirect3DVertexDeclaration9* m_declarations[kLayouts] = {};
};
