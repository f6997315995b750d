// The element lists of the vertex layouts, built from the layouts' offsets,
// and the device declarations made from them.
#include "geometry/vertex_declaration_table.h"

#include "core/log.h"
#include "geometry/vertex_layouts.h"
#include "render/render_core.h"
#include "render/video_system.h"

using namespace platform;

namespace {

struct ComponentElement {
  VertexComponent component;
  D3DDECLTYPE type;
  D3DDECLUSAGE usage;
  uint8_t usageIndex;
};

// In the byte order of a vertex, so each list comes out in offset order.
// The second uv set takes the next free coordinate index: 1, or 2 behind a
// lightmap's.
const ComponentElement kComponents[] = {
    {kVertexPosition, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
    {kVertexNormal, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0},
    {kVertexColor, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0},
    {kVertexUv, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0},
    {kVertexLightmapUv, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1},
    {kVertexUv2, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1},
    {kVertexBinormal, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BINORMAL, 0},
    {kVertexBlendIndices, D3DDECLTYPE_UBYTE4, D3DDECLUSAGE_BLENDINDICES, 0},
    {kVertexBlendWeights, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_BLENDWEIGHT, 0},
};

IDirect3DDevice9* currentDevice() { return g_video ? g_video->device.d3dDevice : nullptr; }

bool fixedFunction() { return g_video && g_video->device.isFixedFunction(); }

}  // namespace

VertexDeclarationTable::VertexDeclarationTable() {
  for (Entry& entry : m_entries) entry.fallback = kNoVertexLayout;
  for (int id = 0; id < kEntries; ++id) {
    // The scratch layout is drawn with the list of the layout whose bytes
    // it has (layout 2's), not a longer one that would read past each
    // vertex.
    const VertexLayout& layout = vertexLayout(id);
    Entry& entry = m_entries[id];
    int n = 0;
    for (const ComponentElement& c : kComponents) {
      if (!layout.has(c.component)) continue;
      uint8_t index = c.usageIndex;
      if (c.component == kVertexUv2 && layout.has(kVertexLightmapUv)) index = 2;
      entry.elements[n++] = {0, uint16_t(layout.offset[c.component]), c.type,
                             D3DDECLMETHOD_DEFAULT, c.usage, index};
    }
    for (; n < kMaxElements; ++n) entry.elements[n] = D3DDECL_END();
    entry.fallback = layout.fallback;
  }
}

bool VertexDeclarationTable::create() {
  releaseAll();
  IDirect3DDevice9* device = currentDevice();
  if (!device) return false;
  for (int id = 0; id < kEntries; ++id) {
    // Asked per entry: the profile may change under a running device.
    const int source = fixedFunction() ? m_entries[id].fallback : id;
    if (source < 0 || source >= kEntries) continue;
    if (device->CreateVertexDeclaration(m_entries[source].elements, &m_declarations[id]) !=
        D3D_OK) {
      m_declarations[id] = nullptr;
      return logError("Failed to create vertex declaration [%i]", id);
    }
  }
  return true;
}

bool VertexDeclarationTable::releaseAll() {
  for (IDirect3DVertexDeclaration9*& declaration : m_declarations) {
    if (declaration) declaration->Release();
    declaration = nullptr;
  }
  return true;
}

int VertexDeclarationTable::fallback(int layout) const {
  return layout >= 0 && layout < kEntries ? m_entries[layout].fallback : kNoVertexLayout;
}

const D3DVERTEXELEMENT9* VertexDeclarationTable::elements(int layout) const {
  return layout >= 0 && layout < kEntries ? m_entries[layout].elements : nullptr;
}

IDirect3DVertexDeclaration9* VertexDeclarationTable::declaration(int layout) {
  return layout >= 0 && layout < kEntries ? m_declarations[layout] : nullptr;
}

const char* VertexDeclarationTable::layoutName(int layout) { return vertexLayoutName(layout); }

VertexDeclarationTable* vertexDeclarationTable() {
  if (!g_renderCore) return nullptr;
  return dynamic_cast<VertexDeclarationTable*>(g_renderCore->vertexDeclarations.get());
}
