// The cells of a rain map that rain is drawn in around the camera: the
// wanted cells of a frame with their distance shares, the slots that keep a
// cell's mesh from frame to frame, the cell mesh of billboard quads on the
// height grid, and the shares and triangle counts the passes draw with.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/zelk_mesh_stream.h"

class Intersection;
class MersenneTwister;
struct RainGrid;
struct RainSetup;

// The vertex layout of cell meshes: position, normal, texture and second
// texture coordinates, 40 bytes a vertex.
inline constexpr uint32_t kRainCellLayout = 16;

struct RainWantedCell {
  int32_t cellX = 0;
  int32_t cellZ = 0;
  float share = 0.0f;  // distance share t, 0 at the camera's cell
  bool visible = false;
};

struct RainCellSlot {
  static constexpr uint32_t kInUse = 0x1;
  static constexpr uint32_t kVisible = 0x2;
  static constexpr uint32_t kFailed = 0x4;

  std::unique_ptr<ZelkMeshStream> mesh;
  int32_t cellX = 0;
  int32_t cellZ = 0;
  float share = 0.0f;
  uint32_t flags = 0;
  // Set once the slot has taken a cell (a new slot holds none).
  bool holdsCell = false;

  bool inUse() const { return (flags & kInUse) != 0; }
  bool visible() const { return (flags & kVisible) != 0; }
  bool failed() const { return (flags & kFailed) != 0; }
  // Deletes the mesh with its device buffer.
  void dropMesh();
};

// The field's half sizes as configured, kept within 0..kRainFieldMax so
// that the slot list stays small and never negative.
inline constexpr int32_t kRainFieldMax = 32;
int32_t clampRainField(int32_t cells);

// The camera's cell: (camera - origin) x 0.1 truncated toward zero.
int32_t rainCameraCell(float camera, float origin);

// The cells of the field around the camera's cell (cx, cz) that lie in the
// grid, x outer and z inner, with t = distance / sqrt(fx^2 + fz^2) (0 when
// the field is the camera's cell alone). A cell is visible when it has valid
// samples and `frustum` meets its box (centre (origin + 10 cell + 5,
// origin y + 50), half sizes (5, 50, 5)); without a frustum none is.
void collectRainCells(const RainGrid& grid, int32_t cx, int32_t cz, int32_t fx, int32_t fz,
                      const Intersection* frustum, std::vector<RainWantedCell>& out);

// Brings the slot list to `count` entries and hands the wanted cells out:
// a slot that holds a wanted cell keeps it (and its mesh); every other
// wanted cell takes the first slot not in use, whose mesh is dropped.
void assignRainSlots(std::vector<RainCellSlot>& slots, int32_t count,
                     const std::vector<RainWantedCell>& wanted);

// The valid samples of a cell; 0 outside the grid.
int32_t rainCellValidCount(const RainGrid& grid, int32_t cellX, int32_t cellZ);

// The mesh of one cell: a quad of four vertices for every sample with a
// surface (height above -1000), with its random jitter, value, phase and
// frame, the quads then shuffled by V random swaps. Null when the cell has
// no valid sample, lies outside the grid or memory runs out.
std::unique_ptr<ZelkMeshStream> buildRainCellMesh(const RainGrid& grid, const RainSetup& setup,
                                                  int32_t cellX, int32_t cellZ,
                                                  MersenneTwister& random);

// Shares: drops density x (power - t)^2, ripples density x (power - t^2).
float rainDropShare(float density, float power, float t);
float rainRippleShare(float density, float power, float t);
// The triangles a slot of `quads` quads draws at share f: min(Q, (int)(Q f)),
// 0 when that is not above 0.
int32_t rainTriangleCount(int32_t quads, float share);
