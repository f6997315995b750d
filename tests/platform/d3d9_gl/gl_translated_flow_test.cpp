// vs_2_0's static flow control in translated bodies run on llvmpipe:
// if/else on b#, loop with aL and rep over i#, subroutines, their constants
// from def and from the set registers, and the bound on loop counts (the
// flow the translator refuses is tested in tests/platform/shaders/).
#include "tests/platform/d3d9_gl/gl_shader_fixture.h"

namespace gl_shader_flow_tests {

using namespace shader_body;

shader_harness::Registers rampConstants() {
  shader_harness::Registers regs;
  for (int k = 0; k < 64; ++k) regs.floats.push_back({float(k), 1, 0, 0});
  regs.floats[0] = {0, 0, 0, 0};
  return regs;
}

TEST_F(GlShaderTest, IfTakesTheBranchItsBooleanConstantNames) {
  const auto tokens = assemble(R"(vs_2_0
defb b1, true
if b0
  mov oT0, c1
else
  mov oT0, c2
endif
if b1
  mov oT1, c3
endif
)");
  shader_harness::Registers regs = rampConstants();
  for (bool value : {true, false}) {
    regs.bools = {value, false};  // b1's def wins over the set false
    const auto result = vertex(tokens, regs);
    EXPECT_TRUE(near4(result.tex[0], value ? Vec4{1, 1, 0, 0} : Vec4{2, 1, 0, 0}, 0)) << value;
    EXPECT_TRUE(near4(result.tex[1], {3, 1, 0, 0}, 0));
  }
}

struct LoopCase {
  std::array<int32_t, 4> counter;  // count, first aL, step
  float expected;                  // the sum of c[aL + 10].x over the iterations
};

TEST_F(GlShaderTest, LoopStepsALFromItsStartByItsStepForItsCount) {
  const LoopCase cases[] = {
      {{3, 2, 2, 0}, 12 + 14 + 16},        {{1, 0, 1, 0}, 10},  {{0, 5, 1, 0}, 0},
      {{4, 20, -3, 0}, 30 + 27 + 24 + 21}, {{2, 255, 0, 0}, 0},  // c265 lies past the file
  };
  const auto tokens = assemble(R"(vs_2_0
mov r0, c0
loop aL, i0
  add r0.x, r0, c[aL + 10]
endloop
mov oT0, r0
)");
  shader_harness::Registers regs = rampConstants();
  for (const LoopCase& k : cases) {
    regs.ints = {k.counter};
    const auto result = vertex(tokens, regs);
    EXPECT_EQ(result.tex[0][0], k.expected)
        << k.counter[0] << ", " << k.counter[1] << ", " << k.counter[2];
  }
}

TEST_F(GlShaderTest, AnInnerLoopGivesTheOuterLoopItsALBack) {
  // Nesting past vs_2_0's one loop deep, as vs_2_x allows, written token by
  // token. outer: aL = 0, 1; inner (i1, def'd): aL = 5, 6, adding c[aL];
  // then c[aL + 20] of the outer loop: (5 + 6 + 20) + (5 + 6 + 21).
  Body b(kVs20);
  b.defi(1, 2, 5, 1, 0);
  b.op(Mov, {dst(R, 0), src(C, 0)});
  b.op(Loop, {src(AL, 0), src(I, 0)});
  b.op(Loop, {src(AL, 0), src(I, 1)});
  b.ops(Add, {{dst(R, 0, "x")}, {src(R, 0)}, rel(0, "x", AL)});
  b.op(EndLoop, {});
  b.ops(Add, {{dst(R, 0, "x")}, {src(R, 0)}, rel(20, "x", AL)});
  b.op(EndLoop, {});
  b.op(Mov, {dst(TexCrdOut, 0), src(R, 0)});
  shader_harness::Registers regs = rampConstants();
  regs.ints = {{2, 0, 1, 0}, {9, 9, 9, 0}};
  EXPECT_EQ(vertex(b.end(), regs, walkOnly()).tex[0][0], 63.0f);
}

TEST_F(GlShaderTest, RepRepeatsItsCountAndNeverMoreThan255Times) {
  const auto tokens = assemble(R"(vs_2_0
mov r0, c0
rep i0
  add r0, r0, c1
endrep
mov oT0, r0
)");
  shader_harness::Registers regs = rampConstants();
  const std::pair<int32_t, float> cases[] = {{4, 4}, {0, 0}, {-3, 0}, {255, 255}, {100000, 255}};
  for (const auto& [count, expected] : cases) {
    regs.ints = {{count, 0, 0, 0}};
    EXPECT_EQ(vertex(tokens, regs).tex[0][1], expected) << count;
  }
}

TEST_F(GlShaderTest, LoopsNestedPastTheModelsStopAtTheExecutionBound) {
  // 255^3 additions, nested past every 2.0 model, would exceed any 2.0
  // device's executed instructions many times over; the run ends after at
  // most 65,536 loop iterations.
  Body b(kVs20);
  b.op(Mov, {dst(R, 0), src(C, 0)});
  b.op(Rep, {src(I, 0)}).op(Rep, {src(I, 0)}).op(Call, {src(L, 0)}).op(EndRep, {}).op(EndRep, {});
  b.op(Mov, {dst(TexCrdOut, 0), src(R, 0)}).op(Ret, {});
  b.op(Label, {src(L, 0)}).op(Rep, {src(I, 0)}).op(Add, {dst(R, 0), src(R, 0), src(C, 1)});
  b.op(EndRep, {}).op(Ret, {});
  shader_harness::Registers regs = rampConstants();
  regs.ints = {{255, 0, 0, 0}};
  const float added = vertex(b.end(), regs, walkOnly()).tex[0][1];
  EXPECT_LE(added, 65536.0f);
  EXPECT_GE(added, 60000.0f);
}

TEST_F(GlShaderTest, SubroutinesRunThroughCallCallnzAndRet) {
  const auto tokens = assemble(R"(vs_2_0
mov r0, c4
call l0
callnz l1, b0
callnz l0, b1
mov oT0, r0
ret
label l0
  add r0, r0, c1
  ret
label l1
  add r0, r0, c2
  mul r0, r0, c3
  ret
)");
  shader_harness::Registers regs = rampConstants();
  regs.floats[4] = {100, 0, 0, 0};
  regs.bools = {true, true};
  EXPECT_EQ(vertex(tokens, regs).tex[0][0], (100 + 1 + 2) * 3.0f + 1);
  regs.bools = {false, true};
  EXPECT_EQ(vertex(tokens, regs).tex[0][0], 102.0f);
  regs.bools = {false, false};
  EXPECT_EQ(vertex(tokens, regs).tex[0][0], 101.0f);
}

}  // namespace gl_shader_flow_tests
