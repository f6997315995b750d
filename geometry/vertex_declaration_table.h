// The Direct3D vertex element list and fallback layout of each of the 49
// vertex layouts, and the device declarations made from them; the render
// core owns the table and its state cache draws with it.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "render/render_state_cache.h"

class VertexDeclarationTable : public VertexDeclarationTableService {
 public:
  static constexpr int kEntries = 49;
  // Nine components at most, and the end marker.
  static constexpr int kMaxElements = 10;

  VertexDeclarationTable();
  ~VertexDeclarationTable() override { releaseAll(); }
  VertexDeclarationTable(const VertexDeclarationTable&) = delete;
  VertexDeclarationTable& operator=(const VertexDeclarationTable&) = delete;

  // Makes the 49 declarations again on the current device, each from its
  // fallback layout's list when the device runs fixed-function. False
  // without a device (silently) or when the device refuses one (logged;
  // those made before it stay).
  bool create() override;
  bool releaseAll() override;

  // The fallback layout id; kNoVertexLayout for an id outside 0..48.
  int fallback(int layout) const;
  // The element list (ending with the end marker); null outside 0..48.
  const platform::D3DVERTEXELEMENT9* elements(int layout) const;
  // Null when the layout has none (outside 0..48 included).
  platform::IDirect3DVertexDeclaration9* declaration(int layout) override;
  const char* layoutName(int layout) override;

 private:
  struct Entry {
    platform::D3DVERTEXELEMENT9 elements[kMaxElements];
    int32_t fallback;
  };
  Entry m_entries[kEntries];
  platform::IDirect3DVertexDeclaration9* m_declarations[kEntries] = {};
};

// The render core's table; null before the application hands it one.
VertexDeclarationTable* vertexDeclarationTable();
