// The engine's render handler for the Flash player kit: shapes, line strips
// and bitmaps drawn with the render device through the state cache and two
// dynamic vertex buffers, the whole movie placed into the interface by the
// item's and the module's matrices, masks through the stencil buffer.
#pragma once

#include <cstdint>

#include "geometry/dx_stream_buffer.h"
#include "platform/d3d9/d3d9_resource_types.h"
#include "platform/flash/gameswf.h"
#include "ui/flash_bitmap_info.h"

class render_handler_d3d : public gameswf::render_handler {
 public:
  // Both buffers: x, y, z (1.0), u, v.
  static constexpr int32_t kVertexStride = 20;
  static constexpr int32_t kMeshVertices = 128;
  static constexpr int32_t kQuadVertices = 4;
  // The render core's blending modes.
  static constexpr int kBlendNormal = 2;
  static constexpr int kBlendAdditive = 7;

  // Style modes.
  static constexpr int kStyleDisabled = 0;
  static constexpr int kStyleColour = 1;
  static constexpr int kStyleBitmapRepeat = 2;
  static constexpr int kStyleBitmapClamp = 3;
  // Style records.
  static constexpr int kLeftFill = 0;
  static constexpr int kRightFill = 1;
  static constexpr int kLine = 2;

  struct Style {
    int mode = kStyleDisabled;
    gameswf::rgba colour;
    gameswf::smart_ptr<gameswf::bitmap_info> bitmap;
    gameswf::matrix bitmapMatrix;
    float multiply[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // each 0..1
    float add[4] = {0.0f, 0.0f, 0.0f, 0.0f};       // each -255..255
    bool additive = false;
  };

  render_handler_d3d();
  ~render_handler_d3d() override;

  gameswf::bitmap_info* create_bitmap_info_empty() override;
  gameswf::bitmap_info* create_bitmap_info_texture(const void* argument) override;
  gameswf::bitmap_info* create_bitmap_info_alpha(int width, int height,
                                                 const uint8_t* data) override;
  gameswf::bitmap_info* create_bitmap_info_rgb(gameswf::image_rgb* image) override;
  gameswf::bitmap_info* create_bitmap_info_rgba(gameswf::image_rgba* image) override;
  void* create_video_handler() override;
  void begin_display(float alpha, gameswf::rgba background, const gameswf::engine_matrix& a,
                     const gameswf::engine_matrix& b, float x0, float x1, float y0,
                     float y1) override;
  void end_display() override;
  void set_matrix(const gameswf::matrix& m) override;
  void set_cxform(const gameswf::cxform& cx) override;
  void release_device_objects() override;
  bool restore_device_objects() override;
  void draw_mesh_strip(const int16_t* coords, int vertex_count) override;
  void draw_triangle_list(const int16_t* coords, int vertex_count) override;
  void draw_line_strip(const int16_t* coords, int vertex_count) override;
  void fill_style_disable(int fill_side) override;
  void fill_style_color(int fill_side, gameswf::rgba color) override;
  void fill_style_bitmap(int fill_side, gameswf::bitmap_info* bitmap, const gameswf::matrix& m,
                         bitmap_wrap_mode wrap) override;
  void line_style_disable() override;
  void line_style_color(gameswf::rgba color) override;
  void line_style_width(float width) override;
  void draw_bitmap(const gameswf::matrix& m, gameswf::bitmap_info* bitmap,
                   const gameswf::rect& coords, const gameswf::rect& uv_coords,
                   gameswf::rgba color) override;
  void set_antialiased(bool enable) override;
  void begin_submit_mask() override;
  void end_submit_mask() override;
  void disable_mask() override;
  void set_cursor(int kind) override;
  bool is_visible(const gameswf::rect& bound) override;
  void open() override;

  const Style& style(int index) const { return m_styles[index]; }
  const DxStreamBuffer& meshBuffer() const { return m_meshBuffer; }
  const DxStreamBuffer& quadBuffer() const { return m_quadBuffer; }
  int cursorKind() const { return m_cursorKind; }
  // Whether the current display draws: false outside a display and for a
  // movie whose frame or matrices are empty.
  bool displaying() const { return m_displaying; }

 private:
  // Binds the left fill's bitmap or colour; false when nothing is drawn.
  bool applyFillStyle(const Style& style);
  void drawMesh(platform::D3DPRIMITIVETYPE type, const int16_t* coords, int count,
                uint32_t primitives);
  // The shape coordinates into the mesh buffer (grown to fit), bound.
  bool writeMesh(const int16_t* coords, int count);
  bool draw(platform::D3DPRIMITIVETYPE type, uint32_t primitives);
  // ARGB with the alpha scaled by the movie's.
  uint32_t factorColour(const gameswf::rgba& colour) const;

  gameswf::matrix m_matrix;
  gameswf::cxform m_cxform;
  DxStreamBuffer m_meshBuffer;
  DxStreamBuffer m_quadBuffer;
  int m_cursorKind = 0;
  Style m_styles[3];
  float m_movieAlpha = 1.0f;
  bool m_displaying = false;
};

// The host's render handler: identity matrix and colour transform, the three
// styles disabled in white, then both vertex buffers (none without a device).
render_handler_d3d* createFlashRenderHandler();

// Begin display's transforms for a frame rectangle x0..x1, y0..y1 (twips),
// the item's matrix A and the module's matrix B on a virtual screen of
// width x height: N x A x B x S1 x S2, and the translation of the view.
// False (nothing filled) for an empty frame or a degenerate A x B.
bool flashDisplayTransforms(const gameswf::engine_matrix& a, const gameswf::engine_matrix& b,
                            float x0, float x1, float y0, float y1, float width, float height,
                            platform::D3DMATRIX& projection, platform::D3DMATRIX& view);
