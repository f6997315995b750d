// The vertex layouts known so far and their declarations on the device.
#include "render/vertex_declaration_table.h"

#include "core/log.h"
#include "render/video_system.h"

using namespace platform;

namespace {

// Makes Direct3D 9 vertex declarations from a fixed table of element lists and answers them by
// index. An entry's position in kKnown is its layout id and also its slot in m_declarations, so
// reordering entries renumbers the layouts. create() fills empty slots and skips filled ones, so
// releaseAll() must run before the table moves to another device.
struct Layout {
  const char* name;
  D3DVERTEXELEMENT9 elements[5];
};

// Position only; position, colour and one texture set (interface quads);
// transformed position, colour and one texture set (screen quads).
const Layout kKnown[] = {
    {"XYZ", {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
             D3DDECL_END()}},
    {"XYZ_DIFFUSE_TEX1",
     {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
      {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
      {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
      D3DDECL_END()}},
    {"XYZRHW_DIFFUSE_TEX1",
     {{0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
      {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
      {0, 20, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
      D3DDECL_END()}},
};
// Counted from the table, 3 here; it must not exceed kLayouts, the size of m_declarations.
constexpr int kKnownLayouts = int(sizeof kKnown / sizeof kKnown[0]);

IDirect3DDevice9* currentDevice() { return g_video ? g_video->device.d3dDevice : nullptr; }

}  // namespace

bool VertexDeclarationTable::create() {
  IDirect3DDevice9* device = currentDevice();
  bool ok = true;
  for (int i = 0; i < kKnownLayouts; ++i) {
    if (m_declarations[i]) continue;
    if (!device || device->CreateVertexDeclaration(kKnown[i].elements, &m_declarations[i]) != D3D_OK) {
      // An empty slot lets a later create() retry this layout; the loop goes on with the rest.
      m_declarations[i] = nullptr;
      ok = logError("Failed to create vertex declaration [%i]", i);
    }
  }
  return ok;
}

void VertexDeclarationTable::releaseAll() {
  for (IDirect3DVertexDeclaration9*& declaration : m_declarations) {
    if (declaration) declaration->Release();
    declaration = nullptr;
  }
}

bool VertexDeclarationTable::created() const {
  for (int i = 0; i < kKnownLayouts; ++i) {
    if (!m_declarations[i]) return false;
  }
  return true;
}

IDirect3DVertexDeclaration9* VertexDeclarationTable::declaration(int layout) {
  // Ids 3 to 49 pass the range check but have no entry, so they answer null as 50 does.
  return layout >= 0 && layout < kLayouts ? m_declarations[layout] : nullptr;
}

const char* VertexDeclarationTable::layoutName(int layout) {
  // Bounded by the table, not by kLayouts: id 7 would read past the end of kKnown.
  return layout >= 0 && layout < kKnownLayouts ? kKnown[layout].name : "unknown";
}
