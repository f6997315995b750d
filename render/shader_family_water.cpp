// The water variant families (plain and normal-mapped) and the vertex
// debug family, as rows.
#include <utility>
#include <vector>

#include "render/shader_families.h"
#include "render/shader_family_parts.h"

using namespace shader_family;

namespace {

using WaterParams = WaterSetup;
using DebugParams = VertexDebugSetup;

// Both water rules start from this test, so AMBIENT 2, 3 and 5 never pass in either family.
bool ambientAllowed(int ambient) { return ambient == 0 || ambient == 1 || ambient == 4; }

// What the two water families share: the parameters, their defines, the
// cells (the vertex cell leaves LMODE out, although the normal-mapped
// family's name carries it) and the pixel side but for its prefix. A family
// gives its vertex name and odometer and its validity rule.
FamilyRow<WaterParams> waterRow(int sourceId, int vertexSlot, int pixelSlot,
                                const char* vertexPrefix,
                                std::vector<Suffix<WaterParams>> vertexName,
                                std::vector<Digit<WaterParams>> vertexAdvance,
                                const char* pixelPrefix, std::vector<int WaterParams::*> pixelReset,
                                bool (*valid)(const WaterParams&)) {
  // The pixel cell's digits are the pixel odometer's wheels.
  const std::vector<Digit<WaterParams>> pixelDigits = {{&WaterParams::AMBIENT, kAmbientValues},
                                                       {&WaterParams::LIGHT, kLightValues},
                                                       {&WaterParams::LMODE, kLightModeValues},
                                                       {&WaterParams::SPECULAR, kSpecularValues},
                                                       {&WaterParams::WATER, kWaterValues}};
  // The same pixelDigits list is read two ways: as the cell it runs from the most significant
  // digit, as the odometer from the fastest wheel. AMBIENT is therefore both, and consecutive
  // steps of the walk jump between distant cells. In the vertex cell WAVE comes last, so raising
  // it by one moves to the next cell, and the clamped SPECULAR digit puts 2 in with 1. Both
  // families take their cell counts from MultyShaderWater20, so a change to these digits has to be
  // matched in those constants.
  return {sourceId,
          vertexSlot,
          pixelSlot,
          MultyShaderWater20::kVertexCells,
          MultyShaderWater20::kPixelCells,
          {{"WATER", &WaterParams::WATER},
           {"BONES", &WaterParams::BONES},
           {"AMBIENT", &WaterParams::AMBIENT},
           {"LIGHT", &WaterParams::LIGHT},
           {"LMODE", &WaterParams::LMODE},
           {"SPECULAR", &WaterParams::SPECULAR},
           {"WAVE", &WaterParams::WAVE}},
          {vertexPrefix,
           std::move(vertexName),
           {{&WaterParams::AMBIENT, kAmbientValues},
            {&WaterParams::BONES, kBonesValues},
            {&WaterParams::LIGHT, kLightValues},
            {&WaterParams::SPECULAR, 2, true},
            {&WaterParams::WATER, kWaterValues},
            {&WaterParams::WAVE, kWaveValues}},
           std::move(vertexAdvance),
           {&WaterParams::AMBIENT, &WaterParams::BONES, &WaterParams::LIGHT, &WaterParams::LMODE,
            &WaterParams::SPECULAR, &WaterParams::WATER, &WaterParams::WAVE}},
          {pixelPrefix,
           {suffix(&WaterParams::WATER, kWater), suffix(&WaterParams::AMBIENT, kAmbient),
            suffix(&WaterParams::LIGHT, kLight), suffix(&WaterParams::SPECULAR, kSpecular),
            suffix(&WaterParams::LMODE, kLightMode)},
           pixelDigits,
           pixelDigits,
           std::move(pixelReset)},
          valid};
}

// LMODE is missing from this family's vertex name and odometer, but the shared vertex reset clears
// it, so it stays 0 for the whole vertex walk. The wheel of SPECULAR has two values and never
// reaches 2, which the clamped cell digit counts as 1 when a pass sets it.
const FamilyRow<WaterParams>& water20Row() {
  static const FamilyRow<WaterParams> row =
      waterRow(244, 26, 32, "vs-water20",
               {suffix(&WaterParams::WATER, kWater), suffix(&WaterParams::BONES, kBones),
                suffix(&WaterParams::AMBIENT, kAmbient), suffix(&WaterParams::LIGHT, kLight),
                suffix(&WaterParams::SPECULAR, kSpecular), suffix(&WaterParams::WAVE, kWave)},
               {{&WaterParams::AMBIENT, kAmbientValues},
                {&WaterParams::BONES, kBonesValues},
                {&WaterParams::LIGHT, kLightValues},
                {&WaterParams::SPECULAR, 2},
                {&WaterParams::WAVE, kWaveValues},
                {&WaterParams::WATER, kWaterValues}},
               // Its pixel side also clears BONES before it starts.
               "ps-water20",
               {&WaterParams::AMBIENT, &WaterParams::LIGHT, &WaterParams::LMODE,
                &WaterParams::SPECULAR, &WaterParams::WATER, &WaterParams::BONES},
               MultyShaderWater20::validSetup);
  return row;
}

// Here LMODE is a vertex wheel and part of the vertex name. With LIGHT 1, the steps for LMODE 0
// and LMODE 1 differ by "+A" in the name, yet vertexCell gives the same index for both. The pixel
// reset leaves BONES as the last pass set it, which affects neither the pixel name, the pixel cell
// nor the validity rule.
const FamilyRow<WaterParams>& waterNorm20Row() {
  static const FamilyRow<WaterParams> row =
      waterRow(245, 27, 33, "vs-waternorm20",
               {suffix(&WaterParams::WATER, kWater), suffix(&WaterParams::BONES, kBones),
                suffix(&WaterParams::AMBIENT, kAmbient), suffix(&WaterParams::LIGHT, kLight),
                suffix(&WaterParams::SPECULAR, kSpecular), suffix(&WaterParams::LMODE, kLightMode),
                suffix(&WaterParams::WAVE, kWave)},
               {{&WaterParams::AMBIENT, kAmbientValues},
                {&WaterParams::BONES, kBonesValues},
                {&WaterParams::LIGHT, kLightValues},
                {&WaterParams::LMODE, kLightModeValues},
                {&WaterParams::SPECULAR, 2},
                {&WaterParams::WAVE, kWaveValues},
                {&WaterParams::WATER, kWaterValues}},
               "ps-waternorm20",
               {&WaterParams::AMBIENT, &WaterParams::LIGHT, &WaterParams::LMODE,
                &WaterParams::SPECULAR, &WaterParams::WATER},
               MultyShaderWaterNorm20::validSetup);
  return row;
}

// MultyShaderTable calls the row's rule without testing the pointer, so a family with no
// restrictions still has to supply one.
bool everyVertexDebugSetup(const DebugParams&) { return true; }

// One pixel program for every vertex view.
const FamilyRow<DebugParams>& vertexDebugRow() {
  // The vertex cell has BONES as its upper digit and VERTEXDEBUG as its lower, and VERTEXDEBUG is
  // also the fastest wheel, so the walk visits the cells in ascending order from 0. The pixel
  // stage has no digits: cellOf then returns 0 whatever the setup, the name is the bare prefix,
  // and the walk yields one variant, because the first call succeeds and an odometer without
  // wheels returns false at once.
  static const FamilyRow<DebugParams> row = {
      210,
      28,
      35,
      MultyShaderVertexDebug::kVertexCells,
      MultyShaderVertexDebug::kPixelCells,
      {{"BONES", &DebugParams::BONES}, {"VERTEXDEBUG", &DebugParams::VERTEXDEBUG}},
      {"vs-vd",
       {suffix(&DebugParams::BONES, kBones), suffix(&DebugParams::VERTEXDEBUG, kVertexDebug)},
       {{&DebugParams::BONES, kBonesValues}, {&DebugParams::VERTEXDEBUG, kVertexDebugValues}},
       {{&DebugParams::VERTEXDEBUG, kVertexDebugValues}, {&DebugParams::BONES, kBonesValues}},
       {&DebugParams::BONES, &DebugParams::VERTEXDEBUG}},
      {"ps-vd-vertexdebug", {}, {}, {}, {}},
      everyVertexDebugSetup};
  return row;
}

}  // namespace

MultyShaderWater20::MultyShaderWater20(ShaderManager& manager)
    : MultyShaderTable(manager, water20Row()) {}

// Accepts either a light without ambient or an ambient of 1 or 4 without light, and the unlit case
// also needs LMODE and SPECULAR at 0. LIGHT 1 with AMBIENT 1 is refused. So is the all-zero setup,
// which means a walk does not start on its cleared state: the odometer first turns AMBIENT to 1,
// and that is the first variant.
bool MultyShaderWater20::validSetup(const WaterSetup& s) {
  if (!ambientAllowed(s.AMBIENT) || s.LMODE > 1) return false;
  return (s.LIGHT != 0 && s.AMBIENT == 0) ||
         (s.LIGHT == 0 && s.AMBIENT != 0 && s.LMODE == 0 && s.SPECULAR == 0);
}

MultyShaderWaterNorm20::MultyShaderWaterNorm20(ShaderManager& manager)
    : MultyShaderTable(manager, waterNorm20Row()) {}

// Differs from the plain water rule in the unlit case, where AMBIENT may also be 0. The all-zero
// setup thus passes, and a walk returns its cleared state as the first variant. LIGHT 1 with
// AMBIENT 4 is still refused.
bool MultyShaderWaterNorm20::validSetup(const WaterSetup& s) {
  if (!ambientAllowed(s.AMBIENT) || s.LMODE > 1) return false;
  return (s.LIGHT != 0 && s.AMBIENT == 0) || (s.LIGHT == 0 && s.LMODE == 0 && s.SPECULAR == 0);
}

MultyShaderVertexDebug::MultyShaderVertexDebug(ShaderManager& manager)
    : MultyShaderTable(manager, vertexDebugRow()) {}
