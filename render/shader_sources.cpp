/*
 * Keeps the fixed assignment of shader slots to entry points and source ids, and a separate list
 * from source id to file name. The constructor fills both, copying the two tables into arrays
 * indexed by slot. A program looks up its slot for an entry name and an id, and file turns such an
 * id into the file record. Slots without a row, or out of range, read as having no source.
 */
#include "render/shader_sources.h"

#include <cctype>

namespace {
struct SlotSource {
  int slot;
  const char* entry;
  int sourceId;
};

// Slots may have gaps: 26 gives "VS_WATER20" with id 244, which is "f_20_water.fx", while 7 has no
// row and keeps the id -1.
const SlotSource kVertexSources[] = {
    {2, "VS_RAINMAP", 201},      {4, "VS_RAINMAP_DROP", 201}, {5, "VS_RAINMAP_RIPPLE", 201},
    {6, "VS_HDR_plain", 255},    {16, "VS_SHADOWD", 201},     {17, "VS_SHADOWCAST", 201},
    {18, "VS_OPSC", 201},        {19, "VS_OPSC1", 201},       {20, "VS_OPS1", 201},
    {21, "VS_OPS2", 201},        {22, "VS_OPS3", 201},        {25, "VS_DYNAMIC20", 240},
    {26, "VS_WATER20", 244},     {27, "VS_WATER20NORM", 245}, {28, "VS_VDEBUG", 210},
};

const SlotSource kPixelSources[] = {
    {2, "PS_RAINMAP", 201},
    {3, "PS_RAINMAP_RENDER", 201},
    {5, "PS_HDR_BLUR", 255},
    {8, "PS_HDR_BRIGHTPASS", 255},
    {10, "PS_HDR_POISSON_DOF", 255},
    {11, "PS_HDR_POISSON_DOF_DEBUG", 255},
    {16, "PS_SHADOWCAST", 201},
    {17, "PS_SHADOWD", 201},
    {18, "PS_OPS_C", 201},
    {19, "PS_OPS_CRGB", 201},
    {20, "PS_OPS_RGB1", 201},
    {21, "PS_OPS_A1", 201},
    {22, "PS_OPS_RGB1_ADD_A2", 201},
    {23, "PS_OPS_RGB1_LERP_RGB2", 201},
    {24, "PS_OPS_A1_LERP_RGB2", 201},
    {25, "PS_OPS_RGB1_ADD_A2_LERP_RGB3", 201},
    {26, "PS_PP_BLACKWHITE", 201},
    {27, "PS_PP_SEPIA", 201},
    {28, "PS_PP_BLACKWHITE_MASK", 201},
    {29, "PS_PP_SEPIA_MASK", 201},
    {32, "PS_WATER20", 244},
    {33, "PS_WATER20NORM", 245},
    {34, "PS_DYNAMIC20", 240},
    {35, "PS_VDEBUG", 210},
};

// Lives as long as the program, so the slot lookups can return a reference to it.
const ShaderSourceSlot kNoSource{};
}  // namespace

ShaderSourceRegistry::ShaderSourceRegistry() {
  addFile(201, "f_misc_11_ops.fx");
  addFile(210, "f_vertex_debug.fx");
  addFile(244, "f_20_water.fx");
  addFile(245, "f_20_water_normal.fx");
  addFile(240, "f_20_dynamic.fx");
  addFile(225, "f_11_particle.fx");
  addFile(255, "f_20_hdr.fx");
  addFile(801, "hBaseDefs.fxh");
  addFile(802, "hCore.fxh");
  addFile(803, "hEngine.fxh");
  addFile(804, "hLightDefs.fxh");
  addFile(805, "hLights.fxh");
  addFile(806, "hSkeleton.fxh");
  addFile(807, "hTime.fxh");
  addFile(808, "hTransforms.fxh");
  addFile(809, "hVertexFormat.fxh");
  addFile(810, "hParticleDefs.fxh");
  addFile(811, "hDynamic.fxh");
  // The slot indexes the array directly, so each row must stay below kVertexProgramSlots, and
  // pixel rows below kPixelProgramSlots.
  for (const SlotSource& s : kVertexSources) m_vertex[s.slot] = {s.entry, s.sourceId};
  for (const SlotSource& s : kPixelSources) m_pixel[s.slot] = {s.entry, s.sourceId};
}

void ShaderSourceRegistry::addFile(int id, const char* name) {
  ShaderSourceFile file;
  file.id = id;
  file.name = name;
  if (file.name.size() > 127) file.name.resize(127);
  // Names are stored in lower case, "hCore.fxh" as "hcore.fxh", so compare them with lower-case
  // text.
  for (char& c : file.name) c = char(std::tolower(static_cast<unsigned char>(c)));
  m_files.push_back(file);
}

const ShaderSourceSlot& ShaderSourceRegistry::vertexSlot(int slot) const {
  return slot >= 0 && slot < kVertexProgramSlots ? m_vertex[slot] : kNoSource;
}

const ShaderSourceSlot& ShaderSourceRegistry::pixelSlot(int slot) const {
  return slot >= 0 && slot < kPixelProgramSlots ? m_pixel[slot] : kNoSource;
}

const ShaderSourceFile* ShaderSourceRegistry::file(int id) const {
  // The first match wins, so a repeated id would hide the later file.
  for (const ShaderSourceFile& f : m_files) {
    if (f.id == id) return &f;
  }
  return nullptr;
}

void ShaderSourceRegistry::clearInUse() {
  for (ShaderSourceFile& f : m_files) f.inUse = false;
}
