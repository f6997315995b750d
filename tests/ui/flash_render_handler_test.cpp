// The movie renderer's slots driven as the kit drives them, read back from
// the software device's record: primitive counts, fill and line styles, the
// additive pass of a bitmap fill, masks, the display's transforms and its
// end, bitmaps over engine textures and the names those textures take.
#include "ui/flash_render_handler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "files/image_buffer.h"
#include "platform/d3d9_software/software_device.h"
#include "render/material_state_block.h"
#include "render/shader_manager.h"
#include "render/texture_manager.h"
#include "tests/render/render_core_fixture.h"
#include "tests/support/test_support.h"

namespace {

using platform::D3DMATRIX;
using platform::test::D3D9Draw;

gameswf::engine_matrix frhPlace(float sx, float sy, float tx, float ty) {
  gameswf::engine_matrix m;
  m.m[0][0] = sx;
  m.m[1][1] = sy;
  m.m[3][0] = tx;
  m.m[3][1] = ty;
  return m;
}

uint32_t frhState(const D3D9Draw& draw, platform::D3DRENDERSTATETYPE state) {
  return draw.state->renderStates[state];
}

uint32_t frhStage(const D3D9Draw& draw, platform::D3DTEXTURESTAGESTATETYPE type) {
  return draw.state->stageStates[0][type];
}

const D3DMATRIX& frhTransform(const D3D9Draw& draw, uint32_t state) {
  return draw.state->transforms[platform::DeviceState::transformSlot(state)];
}

// Six vertices of two triangles, as int16 pairs.
const int16_t kFrhSix[12] = {0, 0, 100, 0, 0, 100, 100, 0, 100, 100, 0, 100};

class FlashRenderHandlerTest : public RenderCoreTest {
 protected:
  void SetUp() override {
    start();
    handler.reset(createFlashRenderHandler());
    // The interface draws inside the frame's scene.
    ASSERT_EQ(platform::D3D_OK, g_video->device.d3dDevice->BeginScene());
    platform::test::clearD3D9Calls();
  }
  void TearDown() override {
    g_video->device.d3dDevice->EndScene();
    handler.reset();
  }

  // A display of a 2000 x 1000 twip frame shown 200 x 100 pixels at
  // (300, 150).
  void begin(float alpha = 1.0f) {
    handler->begin_display(alpha, gameswf::rgba(0, 0, 0, 255), frhPlace(200, 100, 300, 150),
                           gameswf::engine_matrix(), 0.0f, 2000.0f, 0.0f, 1000.0f);
  }

  // A 4 x 2 picture known to the texture manager under that name.
  void importTexture(const std::string& name) {
    folder.writeFile("assets/.keep", "");
    ImageBuffer image;
    ASSERT_TRUE(image.allocateForDecode(4, 2, 3));
    for (int i = 0; i < image.size(); ++i) image.pixels()[i] = uint8_t(i * 7);
    ASSERT_TRUE(
        image.saveToFile(folder.enginePath("assets/" + name + ".jpg"), ImageBuffer::SAVE_JPEG, 90));
    ASSERT_TRUE(core.textureManager->importExternalTexture("assets\\" + name + ".jpg"));
  }

  std::vector<D3D9Draw> draws() const { return platform::test::d3d9Draws(); }

  std::unique_ptr<render_handler_d3d> handler;
  LogCapture log;
};

TEST_F(FlashRenderHandlerTest, PrimitiveCountsFollowTheKindOfList) {
  begin();
  handler->fill_style_color(render_handler_d3d::kLeftFill, gameswf::rgba(255, 0, 0, 255));
  handler->line_style_color(gameswf::rgba(0, 0, 255, 255));
  struct Case {
    const char* what;
    void (render_handler_d3d::*call)(const int16_t*, int);
    platform::D3DPRIMITIVETYPE type;
    int vertices;
    uint32_t primitives;
  };
  const Case cases[] = {
      {"list of 6", &render_handler_d3d::draw_triangle_list, platform::D3DPT_TRIANGLELIST, 6, 2},
      {"list of 5", &render_handler_d3d::draw_triangle_list, platform::D3DPT_TRIANGLELIST, 5, 1},
      {"strip of 6", &render_handler_d3d::draw_mesh_strip, platform::D3DPT_TRIANGLESTRIP, 6, 4},
      {"strip of 3", &render_handler_d3d::draw_mesh_strip, platform::D3DPT_TRIANGLESTRIP, 3, 1},
      {"lines of 6", &render_handler_d3d::draw_line_strip, platform::D3DPT_LINESTRIP, 6, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::test::clearD3D9Calls();
    (handler.get()->*c.call)(kFrhSix, c.vertices);
    const std::vector<D3D9Draw> drawn = draws();
    ASSERT_EQ(1u, drawn.size());
    EXPECT_EQ(c.type, drawn[0].type);
    EXPECT_EQ(c.primitives, drawn[0].primitiveCount);
    EXPECT_EQ(uint32_t(render_handler_d3d::kVertexStride), drawn[0].state->streams[0].stride);
  }
  // Too few vertices for one primitive draw nothing.
  platform::test::clearD3D9Calls();
  handler->draw_triangle_list(kFrhSix, 2);
  handler->draw_mesh_strip(kFrhSix, 2);
  handler->draw_line_strip(kFrhSix, 1);
  EXPECT_TRUE(draws().empty());
}

TEST_F(FlashRenderHandlerTest, ColoursTakeTheTransformAndTheMovieAlpha) {
  begin(0.5f);
  gameswf::cxform half;
  half.m_[1][0] = 0.5f;   // green halved
  half.m_[2][1] = 16.0f;  // blue raised
  handler->set_cxform(half);
  handler->fill_style_color(render_handler_d3d::kLeftFill, gameswf::rgba(255, 200, 100, 200));
  handler->draw_triangle_list(kFrhSix, 3);
  handler->line_style_color(gameswf::rgba(10, 20, 30, 255));
  handler->draw_line_strip(kFrhSix, 2);
  const std::vector<D3D9Draw> drawn = draws();
  ASSERT_EQ(2u, drawn.size());
  // Alpha 200 x 0.5 = 100 (0x64); green 200 x 0.5 = 100; blue 100 + 16.
  EXPECT_EQ(0x64FF6474u, frhState(drawn[0], platform::D3DRS_TEXTUREFACTOR));
  EXPECT_EQ(uint32_t(platform::D3DTOP_SELECTARG1), frhStage(drawn[0], platform::D3DTSS_COLOROP));
  EXPECT_EQ(platform::D3DTA_TFACTOR, frhStage(drawn[0], platform::D3DTSS_COLORARG1));
  EXPECT_EQ(platform::D3DTA_TFACTOR, frhStage(drawn[0], platform::D3DTSS_ALPHAARG1));
  // 255 x 0.5 rounds to 128; green 20 x 0.5 = 10; blue 30 + 16 = 46.
  EXPECT_EQ(0x800A0A2Eu, frhState(drawn[1], platform::D3DRS_TEXTUREFACTOR));
  // The shape's matrix is the world transform.
  gameswf::matrix moved;
  moved.m_[0][2] = 40.0f;
  moved.m_[1][2] = -8.0f;
  handler->set_matrix(moved);
  handler->draw_triangle_list(kFrhSix, 3);
  const D3DMATRIX& world = frhTransform(draws().back(), platform::D3DTS_WORLD);
  EXPECT_FLOAT_EQ(40.0f, world.m[3][0]);
  EXPECT_FLOAT_EQ(-8.0f, world.m[3][1]);
}

TEST_F(FlashRenderHandlerTest, DisabledStylesAndOtherSidesDrawNothing) {
  begin();
  handler->draw_triangle_list(kFrhSix, 6);  // nothing chosen yet
  handler->draw_line_strip(kFrhSix, 6);
  handler->fill_style_color(5, gameswf::rgba(1, 2, 3, 4));
  handler->fill_style_color(-1, gameswf::rgba(1, 2, 3, 4));
  EXPECT_EQ(render_handler_d3d::kStyleDisabled, handler->style(render_handler_d3d::kLeftFill).mode);
  EXPECT_EQ(render_handler_d3d::kStyleDisabled, handler->style(render_handler_d3d::kLine).mode);
  handler->fill_style_color(render_handler_d3d::kRightFill, gameswf::rgba(1, 2, 3, 4));
  EXPECT_EQ(render_handler_d3d::kStyleColour, handler->style(render_handler_d3d::kRightFill).mode);
  handler->draw_triangle_list(kFrhSix, 6);  // meshes take the left fill
  EXPECT_TRUE(draws().empty());
  handler->fill_style_color(render_handler_d3d::kLeftFill, gameswf::rgba(1, 2, 3, 4));
  handler->fill_style_disable(render_handler_d3d::kLeftFill);
  handler->line_style_color(gameswf::rgba(1, 2, 3, 4));
  handler->line_style_disable();
  handler->draw_triangle_list(kFrhSix, 6);
  handler->draw_line_strip(kFrhSix, 6);
  EXPECT_TRUE(draws().empty());
}

TEST_F(FlashRenderHandlerTest, AnAddTermAboveOneDrawsTheBitmapFillAgainAdditively) {
  importTexture("glow_swf_000");
  gameswf::bitmap_info_d3d* bitmap = new gameswf::bitmap_info_d3d("glow_swf_000");
  gameswf::smart_ptr<gameswf::bitmap_info> held(bitmap);
  struct Case {
    float add;
    bool again;
  };
  for (const Case& c : {Case{128.0f, true}, Case{1.0f, false}}) {
    SCOPED_TRACE(c.add);
    begin();
    gameswf::cxform added;
    added.m_[0][1] = c.add;
    handler->set_cxform(added);
    handler->fill_style_bitmap(render_handler_d3d::kLeftFill, bitmap, gameswf::matrix(),
                               gameswf::render_handler::WRAP_REPEAT);
    platform::test::clearD3D9Calls();
    handler->draw_triangle_list(kFrhSix, 6);
    handler->fill_style_color(render_handler_d3d::kLeftFill, gameswf::rgba(9, 9, 9, 255));
    handler->draw_triangle_list(kFrhSix, 6);
    const std::vector<D3D9Draw> drawn = draws();
    ASSERT_EQ(c.again ? 3u : 2u, drawn.size());
    // The bitmap pass: normal blending, the texture modulated by the
    // multiply terms (white, opaque).
    EXPECT_EQ(uint32_t(platform::D3DBLEND_INVSRCALPHA),
              frhState(drawn[0], platform::D3DRS_DESTBLEND));
    EXPECT_EQ(uint32_t(platform::D3DTOP_MODULATE), frhStage(drawn[0], platform::D3DTSS_COLOROP));
    EXPECT_EQ(0xFFFFFFFFu, frhState(drawn[0], platform::D3DRS_TEXTUREFACTOR));
    EXPECT_NE(0, drawn[0].state->textures[0]);
    if (c.again) {
      // The same triangles with the add terms, as opaque as the fill, and
      // additive blending (7).
      EXPECT_EQ(platform::D3DPT_TRIANGLELIST, drawn[1].type);
      EXPECT_EQ(2u, drawn[1].primitiveCount);
      EXPECT_EQ(uint32_t(platform::D3DBLEND_ONE), frhState(drawn[1], platform::D3DRS_DESTBLEND));
      EXPECT_EQ(uint32_t(platform::D3DBLEND_SRCALPHA),
                frhState(drawn[1], platform::D3DRS_SRCBLEND));
      EXPECT_EQ(0xFF800000u, frhState(drawn[1], platform::D3DRS_TEXTUREFACTOR));
    }
    // Back to normal blending for what follows.
    EXPECT_EQ(uint32_t(platform::D3DBLEND_INVSRCALPHA),
              frhState(drawn.back(), platform::D3DRS_DESTBLEND));
    EXPECT_EQ(render_handler_d3d::kBlendNormal, core.shaderManager->materialState().blend());
    handler->end_display();
  }
}

TEST_F(FlashRenderHandlerTest, BitmapFillsGenerateCoordinatesOverTheBitmap) {
  importTexture("tile_swf_000");
  gameswf::smart_ptr<gameswf::bitmap_info> bitmap(new gameswf::bitmap_info_d3d("tile_swf_000"));
  ASSERT_EQ(4, bitmap->get_width());
  ASSERT_EQ(2, bitmap->get_height());
  begin();
  gameswf::matrix shape;
  shape.m_[0][0] = 2.0f;  // the shape drawn twice as wide
  shape.m_[0][2] = 10.0f;
  handler->set_matrix(shape);
  gameswf::matrix toPixels;  // shape twips to bitmap pixels: a twentieth
  toPixels.m_[0][0] = 0.05f;
  toPixels.m_[1][1] = 0.05f;
  struct Case {
    gameswf::render_handler::bitmap_wrap_mode wrap;
    uint32_t address;
  };
  for (const Case& c : {Case{gameswf::render_handler::WRAP_REPEAT, platform::D3DTADDRESS_WRAP},
                        Case{gameswf::render_handler::WRAP_CLAMP, platform::D3DTADDRESS_CLAMP}}) {
    platform::test::clearD3D9Calls();
    handler->fill_style_bitmap(render_handler_d3d::kLeftFill, bitmap.get_ptr(), toPixels, c.wrap);
    handler->draw_mesh_strip(kFrhSix, 4);
    const std::vector<D3D9Draw> drawn = draws();
    ASSERT_EQ(1u, drawn.size());
    const D3D9Draw& d = drawn[0];
    EXPECT_EQ(c.address, d.state->samplerStates[0][platform::D3DSAMP_ADDRESSU]);
    EXPECT_EQ(c.address, d.state->samplerStates[0][platform::D3DSAMP_ADDRESSV]);
    EXPECT_EQ(platform::D3DTSS_TCI_CAMERASPACEPOSITION,
              frhStage(d, platform::D3DTSS_TEXCOORDINDEX));
    EXPECT_EQ(platform::D3DTTFF_COUNT2, frhStage(d, platform::D3DTSS_TEXTURETRANSFORMFLAGS));
    // A drawn point (x, y) came from the shape point ((x - 10) / 2, y),
    // which is pixel 0.05 of that, over 4 x 2 pixels.
    const D3DMATRIX& t = frhTransform(d, platform::D3DTS_TEXTURE0);
    EXPECT_FLOAT_EQ(0.05f * 0.5f / 4.0f, t.m[0][0]);
    EXPECT_FLOAT_EQ(0.05f / 2.0f, t.m[1][1]);
    EXPECT_FLOAT_EQ(-10.0f * 0.5f * 0.05f / 4.0f, t.m[3][0]);
    EXPECT_FLOAT_EQ(0.0f, t.m[1][0]);
    EXPECT_FLOAT_EQ(0.0f, t.m[3][1]);
  }
  // A colour fill afterwards generates nothing.
  handler->fill_style_color(render_handler_d3d::kLeftFill, gameswf::rgba(1, 1, 1, 255));
  handler->draw_mesh_strip(kFrhSix, 4);
  EXPECT_EQ(platform::D3DTSS_TCI_PASSTHRU,
            frhStage(draws().back(), platform::D3DTSS_TEXCOORDINDEX));
  EXPECT_EQ(platform::D3DTTFF_DISABLE,
            frhStage(draws().back(), platform::D3DTSS_TEXTURETRANSFORMFLAGS));
}

TEST_F(FlashRenderHandlerTest, AMaskWritesTheStencilAndLaterShapesTestIt) {
  begin();
  handler->fill_style_color(render_handler_d3d::kLeftFill, gameswf::rgba(0, 255, 0, 255));
  handler->begin_submit_mask();
  handler->draw_triangle_list(kFrhSix, 3);
  handler->end_submit_mask();
  handler->draw_triangle_list(kFrhSix, 3);
  handler->disable_mask();
  handler->draw_triangle_list(kFrhSix, 3);

  const std::vector<platform::test::D3D9Call> clears = platform::test::d3d9Calls("Clear");
  ASSERT_EQ(1u, clears.size());
  // Stencil only, to 0.
  EXPECT_EQ(double(platform::D3DCLEAR_STENCIL), clears[0].args[1]);
  EXPECT_EQ(0.0, clears[0].args[4]);

  const std::vector<D3D9Draw> drawn = draws();
  ASSERT_EQ(3u, drawn.size());
  const D3D9Draw& mask = drawn[0];
  EXPECT_EQ(0u, frhState(mask, platform::D3DRS_COLORWRITEENABLE));
  EXPECT_EQ(1u, frhState(mask, platform::D3DRS_STENCILENABLE));
  EXPECT_EQ(uint32_t(platform::D3DCMP_ALWAYS), frhState(mask, platform::D3DRS_STENCILFUNC));
  EXPECT_EQ(1u, frhState(mask, platform::D3DRS_STENCILREF));
  EXPECT_EQ(1u, frhState(mask, platform::D3DRS_STENCILMASK));
  EXPECT_EQ(1u, frhState(mask, platform::D3DRS_STENCILWRITEMASK));
  EXPECT_EQ(uint32_t(platform::D3DSTENCILOP_REPLACE), frhState(mask, platform::D3DRS_STENCILPASS));

  const D3D9Draw& masked = drawn[1];
  EXPECT_EQ(0xFu, frhState(masked, platform::D3DRS_COLORWRITEENABLE));
  EXPECT_EQ(1u, frhState(masked, platform::D3DRS_STENCILENABLE));
  EXPECT_EQ(uint32_t(platform::D3DCMP_EQUAL), frhState(masked, platform::D3DRS_STENCILFUNC));
  EXPECT_EQ(1u, frhState(masked, platform::D3DRS_STENCILREF));
  for (platform::D3DRENDERSTATETYPE op :
       {platform::D3DRS_STENCILPASS, platform::D3DRS_STENCILFAIL, platform::D3DRS_STENCILZFAIL}) {
    EXPECT_EQ(uint32_t(platform::D3DSTENCILOP_KEEP), frhState(masked, op));
  }
  EXPECT_EQ(0u, frhState(drawn[2], platform::D3DRS_STENCILENABLE));
}

TEST_F(FlashRenderHandlerTest, BeginDisplayPlacesTheFrameThroughBothMatrices) {
  // Frame 4000 x 2000 twips; A: 200 x 100 pixels at (300, 150); B: moved by
  // (10, 20); the virtual screen is 1024 x 768.
  handler->begin_display(1.0f, gameswf::rgba(), frhPlace(200, 100, 300, 150),
                         frhPlace(1, 1, 10, 20), 0.0f, 4000.0f, 0.0f, 2000.0f);
  handler->fill_style_color(render_handler_d3d::kLeftFill, gameswf::rgba(1, 2, 3, 255));
  handler->draw_triangle_list(kFrhSix, 3);
  ASSERT_EQ(1u, draws().size());
  const D3D9Draw d = draws()[0];
  // Virtual pixels from the top-left corner to clip space:
  // x: (200 (x / 4000 - 0.5) + 310) x 2 / 1024 - 1 - 0.5 / 1024
  // y: 1 - (100 (y / 2000 - 0.5) + 170) x 2 / 768 + 0.5 / 768
  const D3DMATRIX& p = frhTransform(d, platform::D3DTS_PROJECTION);
  const float expected[4][4] = {{9.765625e-5f, 0.0f, 0.0f, 0.0f},
                                {0.0f, -1.3020833e-4f, 0.0f, 0.0f},
                                {0.0f, 0.0f, 1.0f, 0.0f},
                                {-0.59033203f, 0.68815104f, 0.0f, 1.0f}};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(expected[r][c], p.m[r][c], 1e-6f) << r << "," << c;
  }
  // View: (2 x 310 / 200 - 1, 1 - 2 x 170 / 100).
  const D3DMATRIX& v = frhTransform(d, platform::D3DTS_VIEW);
  EXPECT_FLOAT_EQ(2.1f, v.m[3][0]);
  EXPECT_FLOAT_EQ(-2.4f, v.m[3][1]);
  EXPECT_FLOAT_EQ(1.0f, v.m[0][0]);
  // Fixed-function drawing, normal blending.
  EXPECT_EQ(0, d.state->vertexShader);
  EXPECT_EQ(0, d.state->pixelShader);
  EXPECT_EQ(uint32_t(platform::D3DBLEND_SRCALPHA), frhState(d, platform::D3DRS_SRCBLEND));
  EXPECT_EQ(uint32_t(platform::D3DBLEND_INVSRCALPHA), frhState(d, platform::D3DRS_DESTBLEND));
  EXPECT_EQ(1u, frhState(d, platform::D3DRS_ALPHABLENDENABLE));
  EXPECT_EQ(uint32_t(platform::D3DTOP_DISABLE), d.state->stageStates[1][platform::D3DTSS_COLOROP]);
}

TEST_F(FlashRenderHandlerTest, AnEmptyFrameOrScaleDrawsNothing) {
  struct Case {
    const char* what;
    gameswf::engine_matrix a;
    float x1;
    float y1;
  };
  const Case cases[] = {
      {"no width", frhPlace(200, 100, 0, 0), 0.0f, 1000.0f},
      {"no height", frhPlace(200, 100, 0, 0), 2000.0f, 0.0f},
      {"no scale", frhPlace(0, 100, 0, 0), 2000.0f, 1000.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    handler->begin_display(1.0f, gameswf::rgba(), c.a, gameswf::engine_matrix(), 0.0f, c.x1, 0.0f,
                           c.y1);
    EXPECT_FALSE(handler->displaying());
    handler->fill_style_color(render_handler_d3d::kLeftFill, gameswf::rgba(1, 2, 3, 255));
    handler->draw_triangle_list(kFrhSix, 6);
    handler->draw_bitmap(gameswf::matrix(), nullptr, gameswf::rect(), gameswf::rect(),
                         gameswf::rgba());
    handler->end_display();
    EXPECT_TRUE(draws().empty());
  }
}

TEST_F(FlashRenderHandlerTest, EndDisplayRestoresTheViewportAndStopsGeneration) {
  begin();
  platform::IDirect3DDevice9* device = g_video->device.d3dDevice;
  platform::D3DVIEWPORT9 small{10, 10, 20, 20, 0.0f, 1.0f};
  ASSERT_EQ(platform::D3D_OK, device->SetViewport(&small));
  handler->end_display();
  EXPECT_FALSE(handler->displaying());
  platform::D3DVIEWPORT9 now{};
  ASSERT_EQ(platform::D3D_OK, device->GetViewport(&now));
  EXPECT_EQ(0u, now.X);
  EXPECT_EQ(0u, now.Y);
  EXPECT_EQ(g_video->device.presentParameters.BackBufferWidth, now.Width);
  EXPECT_EQ(g_video->device.presentParameters.BackBufferHeight, now.Height);
  EXPECT_EQ(platform::D3DTSS_TCI_PASSTHRU,
            core.stateCache->stageState(0, platform::D3DTSS_TEXCOORDINDEX));
  EXPECT_EQ(platform::D3DTTFF_DISABLE,
            core.stateCache->stageState(0, platform::D3DTSS_TEXTURETRANSFORMFLAGS));
  // Outside a display nothing is drawn.
  handler->fill_style_color(render_handler_d3d::kLeftFill, gameswf::rgba(1, 2, 3, 255));
  handler->draw_triangle_list(kFrhSix, 6);
  EXPECT_TRUE(draws().empty());
}

TEST_F(FlashRenderHandlerTest, ABitmapIsAParallelogramWithItsUvCorners) {
  importTexture("card_swf_000");
  gameswf::smart_ptr<gameswf::bitmap_info> bitmap(new gameswf::bitmap_info_d3d("card_swf_000"));
  begin(0.5f);
  gameswf::matrix skew;  // x' = x + y / 2 + 5, y' = 2 y + 1
  skew.m_[0][1] = 0.5f;
  skew.m_[0][2] = 5.0f;
  skew.m_[1][1] = 2.0f;
  skew.m_[1][2] = 1.0f;
  gameswf::rect corners;
  corners.m_x_max = 10.0f;
  corners.m_y_max = 4.0f;
  gameswf::rect uv;
  uv.m_x_min = 0.25f;
  uv.m_x_max = 0.75f;
  uv.m_y_max = 1.0f;
  handler->draw_bitmap(skew, bitmap.get_ptr(), corners, uv, gameswf::rgba(255, 255, 255, 200));
  const std::vector<D3D9Draw> drawn = draws();
  ASSERT_EQ(1u, drawn.size());
  EXPECT_EQ(platform::D3DPT_TRIANGLESTRIP, drawn[0].type);
  EXPECT_EQ(2u, drawn[0].primitiveCount);
  EXPECT_EQ(0x64FFFFFFu, frhState(drawn[0], platform::D3DRS_TEXTUREFACTOR));
  EXPECT_EQ(platform::D3DTA_TFACTOR, frhStage(drawn[0], platform::D3DTSS_COLORARG1));
  EXPECT_EQ(platform::D3DTA_TEXTURE, frhStage(drawn[0], platform::D3DTSS_ALPHAARG1));
  EXPECT_NE(0, drawn[0].state->textures[0]);
  EXPECT_FLOAT_EQ(1.0f, frhTransform(drawn[0], platform::D3DTS_WORLD).m[0][0]);

  // The quad's vertices: left top, right top, left bottom, right bottom.
  platform::IDirect3DVertexBuffer9* buffer = handler->quadBuffer().buffer;
  ASSERT_NE(nullptr, buffer);
  void* data = nullptr;
  ASSERT_EQ(platform::D3D_OK, buffer->Lock(0, 0, &data, 0));
  const float* v = static_cast<const float*>(data);
  const float expected[4][5] = {{5.0f, 1.0f, 1.0f, 0.25f, 0.0f},
                                {15.0f, 1.0f, 1.0f, 0.75f, 0.0f},
                                {7.0f, 9.0f, 1.0f, 0.25f, 1.0f},
                                {17.0f, 9.0f, 1.0f, 0.75f, 1.0f}};
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 5; ++k) EXPECT_FLOAT_EQ(expected[i][k], v[i * 5 + k]) << i << "," << k;
  }
  buffer->Unlock();
}

TEST_F(FlashRenderHandlerTest, TheMeshBufferGrowsAndDeviceLossTakesBothBuffers) {
  EXPECT_EQ(render_handler_d3d::kMeshVertices, handler->meshBuffer().vertexCount);
  EXPECT_EQ(render_handler_d3d::kQuadVertices, handler->quadBuffer().vertexCount);
  begin();
  handler->fill_style_color(render_handler_d3d::kLeftFill, gameswf::rgba(1, 2, 3, 255));
  std::vector<int16_t> many(2 * 300, 7);
  log.clear();
  handler->draw_triangle_list(many.data(), 300);
  ASSERT_EQ(1u, draws().size());
  EXPECT_EQ(100u, draws()[0].primitiveCount);
  EXPECT_EQ(300, handler->meshBuffer().vertexCount);
  EXPECT_FALSE(log.contains("Re-allocate"));
  handler->draw_triangle_list(kFrhSix, 6);  // smaller lists keep the size
  EXPECT_EQ(300, handler->meshBuffer().vertexCount);
  // More vertices than a vertex buffer holds draw nothing; the buffer stays.
  std::vector<int16_t> huge(2 * 70002, 1);
  platform::test::clearD3D9Calls();
  handler->draw_triangle_list(huge.data(), 70002);
  EXPECT_TRUE(draws().empty());
  EXPECT_TRUE(handler->meshBuffer().allocated());
  EXPECT_EQ(300, handler->meshBuffer().vertexCount);
  handler->end_display();

  handler->release_device_objects();
  EXPECT_FALSE(handler->meshBuffer().allocated());
  EXPECT_FALSE(handler->quadBuffer().allocated());
  EXPECT_TRUE(handler->restore_device_objects());
  EXPECT_TRUE(handler->meshBuffer().allocated());
  EXPECT_TRUE(handler->quadBuffer().allocated());
  EXPECT_EQ(render_handler_d3d::kMeshVertices, handler->meshBuffer().vertexCount);

  // A device that refuses the buffers: the restore fails.
  handler->release_device_objects();
  platform::test::D3D9Failure refused;
  refused.result = platform::D3DERR_OUTOFVIDEOMEMORY;
  platform::test::d3d9Script().failures["CreateVertexBuffer"] = refused;
  EXPECT_FALSE(handler->restore_device_objects());
  platform::test::d3d9Script().failures.clear();
}

TEST_F(FlashRenderHandlerTest, TheSimpleSlotsAnswerAsTheEngineNeeds) {
  EXPECT_EQ(nullptr, handler->create_bitmap_info_empty());
  EXPECT_EQ(nullptr, handler->create_video_handler());
  handler->set_cursor(3);
  EXPECT_EQ(3, handler->cursorKind());
  // Pictures brought as pixels get no texture.
  gameswf::image_rgb rgb;
  gameswf::image_rgba rgba;
  const uint8_t alpha[4] = {1, 2, 3, 4};
  for (gameswf::bitmap_info* made :
       {handler->create_bitmap_info_rgb(&rgb), handler->create_bitmap_info_rgba(&rgba),
        handler->create_bitmap_info_alpha(2, 2, alpha),
        handler->create_bitmap_info_texture(&rgb)}) {
    gameswf::smart_ptr<gameswf::bitmap_info> held(made);
    ASSERT_NE(nullptr, made);
    EXPECT_FALSE(static_cast<gameswf::bitmap_info_d3d*>(made)->slot().enabled);
    EXPECT_EQ(0, made->get_width());
  }
  // Visible while the bound meets the back buffer.
  const float w = float(g_video->device.presentParameters.BackBufferWidth);
  struct Case {
    float x0, x1, y0, y1;
    bool visible;
  };
  for (const Case& c :
       {Case{10, 20, 10, 20, true}, Case{-30, -10, 10, 20, false}, Case{w - 1, w + 10, 0, 5, true},
        Case{w, w + 10, 0, 5, false}, Case{-5, 5, -5, 5, true}}) {
    gameswf::rect bound;
    bound.m_x_min = c.x0;
    bound.m_x_max = c.x1;
    bound.m_y_min = c.y0;
    bound.m_y_max = c.y1;
    EXPECT_EQ(c.visible, handler->is_visible(bound)) << c.x0 << ".." << c.x1;
  }
}

TEST_F(FlashRenderHandlerTest, EngineTexturesAreNamedAfterTheCurrentMovie) {
  importTexture("main_swf_000");
  struct Case {
    const char* movie;
    const char* first;
    const char* second;
  };
  const Case cases[] = {{"menus\\main", "main_swf_000", "main_swf_001"},
                        {"menus/intro.swf", "intro_swf_000", "intro_swf_001"},
                        {"plain", "plain_swf_000", "plain_swf_001"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.movie);
    // Asking the player for a movie sets the name and restarts the
    // numbers, found or not.
    gameswf::player player;
    EXPECT_EQ(nullptr, player.create_movie(c.movie));
    gameswf::smart_ptr<gameswf::bitmap_info> first(handler->create_bitmap_info_texture(nullptr));
    gameswf::smart_ptr<gameswf::bitmap_info> second(handler->create_bitmap_info_texture(nullptr));
    EXPECT_STREQ(c.first,
                 static_cast<gameswf::bitmap_info_d3d*>(first.get_ptr())->slot().setupName);
    EXPECT_STREQ(c.second,
                 static_cast<gameswf::bitmap_info_d3d*>(second.get_ptr())->slot().setupName);
  }
}

TEST_F(FlashRenderHandlerTest, ABitmapTextureIsAllocatedAtOnceReleasedAndMadeAgainByBinding) {
  importTexture("film_swf_000");
  log.clear();
  gameswf::smart_ptr<gameswf::bitmap_info> known(new gameswf::bitmap_info_d3d("film_swf_000"));
  gameswf::smart_ptr<gameswf::bitmap_info> unknown(new gameswf::bitmap_info_d3d("film_swf_001"));
  const auto& knownSlot = static_cast<gameswf::bitmap_info_d3d*>(known.get_ptr())->slot();
  EXPECT_NE(nullptr, knownSlot.mainHandler);
  EXPECT_EQ(4, known->get_width());
  EXPECT_EQ(2, known->get_height());
  // The depth is the handler's third size value (memory size, width,
  // height): the height again, not a layer count.
  EXPECT_EQ(2, known->get_depth());
  // A texture that is missing leaves the bitmap plain, quietly.
  EXPECT_EQ(0, unknown->get_width());
  EXPECT_EQ(0, unknown->get_depth());
  EXPECT_FALSE(log.contains("Cannot allocate"));

  known->release_texture();
  EXPECT_EQ(nullptr, knownSlot.mainHandler);
  EXPECT_EQ(0, known->get_width());
  EXPECT_EQ(0, known->get_depth());
  EXPECT_STREQ("film_swf_000", knownSlot.name);
  known->bind(0);
  EXPECT_NE(nullptr, knownSlot.mainHandler);
  EXPECT_EQ(4, known->get_width());
}

}  // namespace
