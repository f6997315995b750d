// The shader preprocessor: comments, continuations, macros from the source
// and from D3DXMACRO, conditionals with integer expressions, #include
// through ID3DXInclude, and its errors with their lines.
#include "platform/d3dx9/shader_preprocessor.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace platform;

namespace {

// The kept lines as "LINE:text", one a line.
std::string run(const std::string& source, const D3DXMACRO* defines = nullptr,
                ID3DXInclude* include = nullptr, std::string* errors = nullptr) {
  std::vector<ShaderSourceLine> lines;
  std::string e;
  // The return value is not looked at; the tests judge by the kept lines and the error text.
  preprocessShader(source.data(), source.size(), defines, include, lines, e);
  // Overwrites rather than appends, so a test can pass the same string to several runs and see
  // only the latest errors.
  if (errors) *errors = e;
  std::string out;
  for (const ShaderSourceLine& l : lines) {
    // Lines of the main source have an empty file name and get no prefix, while an included line
    // reads like common.inc:2:mov r0, c8.
    out += (l.file.empty() ? "" : l.file + ":") + std::to_string(l.line) + ":" + l.text + "\n";
  }
  return out;
}

// Serves includes from memory and keeps count of what is open, so a test can check that each
// successful Open was matched by a Close.
class MemoryInclude : public ID3DXInclude {
 public:
  // Open hands out pointers into these strings, so an entry must not be changed while it is open.
  // Adding others is fine, as a map does not move its elements.
  std::map<std::string, std::string> files;
  int open = 0;
  HRESULT Open(D3DXINCLUDE_TYPE, const char* name, const void*, const void** data,
               uint32_t* bytes) override {
    const auto f = files.find(name);
    // A failed Open is not counted, because there is nothing to close after it.
    if (f == files.end()) return E_FAIL;
    *data = f->second.data();
    *bytes = uint32_t(f->second.size());
    ++open;
    return D3D_OK;
  }
  HRESULT Close(const void*) override {
    --open;
    return D3D_OK;
  }
};

}  // namespace

TEST(ShaderPreprocessor, KeepsLinesWithTheirNumbersAndDropsComments) {
  EXPECT_EQ("1:vs_2_0\n3:mov r0, r1\n5:add r0, r0, r1\n",
            run("vs_2_0\n; a comment\nmov r0, r1 // another\n\n/* block */ add r0, r0, r1\n"));
  // A block comment across lines keeps the numbers of the lines after it.
  EXPECT_EQ("1:mov r0,   r1\n4:nop\n", run("mov r0, /* one\ntwo\nthree */ r1\nnop"));
  // A continued line is one line, numbered by its first.
  EXPECT_EQ("1:mov r0,  r1\n3:nop\n", run("mov r0, \\\n r1\nnop\r\n"));
}

TEST(ShaderPreprocessor, ExpandsMacrosAndChoosesBranches) {
  // The pair of nulls ends the list. SKINNED has no definition and counts as 1, which the case
  // comparing it with 1 depends on.
  const D3DXMACRO defines[] = {
      {"LIGHTS", "3"}, {"SKINNED", nullptr}, {"BASE", "c8"}, {nullptr, nullptr}};
  struct Case {
    const char* source;
    const char* kept;
  };
  // Kept lines have the numbers of the source, so a branch taken late shows where it stood, as in
  // 8:shown. Only the first true branch is kept: the second #elif LIGHTS == 3 is passed over.
  // Operators bind as in C: (1 << 4) + 3 * 2 is 16 + 6, and 0 ? 1 : 2 >= 2 yields 2 >= 2, which is
  // true. Unknown names count as 0.
  const Case cases[] = {
      {"#define X r1\nmov r0, X", "2:mov r0, r1\n"},
      {"#define A B\n#define B c4\nmov r0, A", "3:mov r0, c4\n"},
      {"#define r0 r0\nmov r0, r1", "2:mov r0, r1\n"},  // no endless expansion
      {"#define MAD(d, a, b, c) mad d, a, b, c\nMAD(r0, r1, r2.x, c[a0.x + 1])",
       "2:mad r0, r1, r2.x, c[a0.x + 1]\n"},
      {"#define F(a) a\nF (r3)", "2:r3\n"},
      {"#define F(a) a\nmov F", "2:mov F\n"},  // a function-like name alone stays
      {"mov r0, BASE", "1:mov r0, c8\n"},
      {"#if LIGHTS > 2\nthree\n#else\nfew\n#endif", "2:three\n"},
      {"#ifdef SKINNED\nskin\n#endif\n#ifndef SKINNED\nrigid\n#endif", "2:skin\n"},
      {"#if SKINNED == 1\none\n#endif", "2:one\n"},
      {"#if LIGHTS == 1\na\n#elif LIGHTS == 3\nb\n#elif LIGHTS == 3\nc\n#else\nd\n#endif", "4:b\n"},
      {"#if defined(SKINNED) && !defined FOG\nyes\n#endif", "2:yes\n"},
      {"#if defined FOG || UNDEFINED_NAME\nno\n#else\nyes\n#endif", "4:yes\n"},
      {"#if (1 << 4) + 3 * 2 == 22 && 10 / 3 == 3 && 10 % 3 == 1\nyes\n#endif", "2:yes\n"},
      {"#if -1 < 0 && 0x10 == 16 && 010 == 8 && ~0 == -1 && (2 ^ 3) == 1 && (6 & 3) == 2\nyes\n"
       "#endif",
       "2:yes\n"},
      {"#if 1 ? 0 : 1\nno\n#elif 0 ? 1 : 2 >= 2\nyes\n#endif", "4:yes\n"},
      {"#if 0\n#if 1\nhidden\n#else\nhidden\n#endif\n#elif 1\nshown\n#endif", "8:shown\n"},
      {"#define T 1\n#undef T\n#ifdef T\nno\n#endif", ""},
      {"#define LONG mov \\\n r0, r1\nLONG", "3:mov  r0, r1\n"},
      {"#pragma anything\nnop", "2:nop\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    std::string errors;
    EXPECT_EQ(c.kept, run(c.source, defines, nullptr, &errors));
    // Kept text alone is not enough; a case that also reported an error would fail here.
    EXPECT_EQ("", errors);
  }
}

TEST(ShaderPreprocessor, ReportsErrorsWithTheirLines) {
  struct Case {
    const char* source;
    const char* error;
  };
  // An #if left open is reported at its own line, 2 in that case, not at the end of the text. A
  // bad macro call is reported where it is used, not where it is defined.
  const Case cases[] = {
      {"nop\n#if 1 / 0\n#endif", "(2): error: division by zero in #if"},
      {"#endif", "(1): error: #endif without #if"},
      {"#if 1\n#else\n#else\n#endif", "(3): error: #else after #else"},
      {"nop\n#if 1\nnop\n", "(2): error: #if without #endif"},
      {"#include \"x.inc\"", "(1): error: #include \"x.inc\" with no include handler"},
      {"#foo", "(1): error: unknown directive #foo"},
      {"#define", "(1): error: #define needs a name"},
      {"#define F(a, b) a b\nF(r0)", "(2): error: F takes 2 arguments"},
      {"#define F(a) a\nF(r0", "(2): error: missing ) after the arguments of F"},
      {"#if (1 + 2\n#endif", "(1): error: missing ) in #if"},
      {"#if 1 +\n#endif", "(1): error: #if expression ends early"},
      {"#if\n#endif", "(1): error: #if needs an expression"},
      {"#if 1 @ 2\n#endif", "(1): error: unexpected '@' in #if"},
      {"#if defined(\n#endif", "(1): error: defined needs a name"},
      {"#error the end", "(1): error: #error the end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    std::string errors;
    run(c.source, nullptr, nullptr, &errors);
    EXPECT_NE(std::string::npos, errors.find(c.error)) << errors;
  }
  // Names handed in by the caller follow the same rule as names in the source, so one beginning
  // with a digit is refused.
  const D3DXMACRO bad[] = {{"1BAD", "x"}, {nullptr, nullptr}};
  std::string errors;
  run("nop", bad, nullptr, &errors);
  EXPECT_NE(std::string::npos, errors.find("bad macro name \"1BAD\""));
}

TEST(ShaderPreprocessor, BoundsExpansionAndNesting) {
  // Each name doubles the one before: 2^30 copies are refused, not made.
  std::string bomb = "#define A0 x\n";
  // A1 gives two copies of x, A2 four, and so on up to A30; the definitions themselves are cheap,
  // and only the use of A30 sets off the expansion.
  for (int i = 1; i <= 30; ++i) {
    bomb += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + " A" +
            std::to_string(i - 1) + "\n";
  }
  std::string errors;
  run(bomb + "A30", nullptr, nullptr, &errors);
  EXPECT_NE(std::string::npos, errors.find("macro expansion too long")) << errors;

  // The brackets are balanced, so the depth is the only thing wrong with the expression.
  std::string deep(100, '(');
  run("#if " + deep + "1" + std::string(100, ')') + "\n#endif", nullptr, nullptr, &errors);
  EXPECT_NE(std::string::npos, errors.find("nested too deep")) << errors;

  std::string ifs;
  // These are left open on purpose; the check looks only for the message about depth among
  // whatever is reported.
  for (int i = 0; i < 100; ++i) ifs += "#if 1\n";
  run(ifs, nullptr, nullptr, &errors);
  EXPECT_NE(std::string::npos, errors.find("#if nested too deep")) << errors;
}

TEST(ShaderPreprocessor, IncludesThroughTheCallersHandler) {
  MemoryInclude include;
  include.files["common.inc"] = "#define BASE c8\nmov r0, BASE\n";
  include.files["self.inc"] = "#include \"self.inc\"\n";
  std::string errors;
  EXPECT_EQ("1:vs_2_0\ncommon.inc:2:mov r0, c8\n3:add r0, r0, c8\n",
            run("vs_2_0\n#include \"common.inc\"\nadd r0, r0, BASE", nullptr, &include, &errors));
  EXPECT_EQ("", errors);
  // The angle bracket form reaches the handler too, and the message puts the name in quotes.
  run("#include <missing.inc>", nullptr, &include, &errors);
  EXPECT_NE(std::string::npos, errors.find("(1): error: cannot open #include \"missing.inc\""));
  // A file that includes itself, directly or through another, is named at
  // the line that closes the loop.
  include.files["a.inc"] = "nop\n#include \"b.inc\"\n";
  include.files["b.inc"] = "#include \"a.inc\"\n";
  run("#include \"self.inc\"", nullptr, &include, &errors);
  EXPECT_NE(std::string::npos,
            errors.find("self.inc(1): error: #include \"self.inc\" includes itself"))
      << errors;
  run("#include \"a.inc\"", nullptr, &include, &errors);
  EXPECT_NE(std::string::npos, errors.find("b.inc(1): error: #include \"a.inc\" includes itself"))
      << errors;
  // A chain of distinct files deeper than the bound stops at the bound.
  for (int i = 0; i < 12; ++i) {
    // The last file names d12.inc, which does not exist, but the chain is stopped long before.
    // With d0 to d7 open, eight files, the include in d7 is the one refused.
    include.files["d" + std::to_string(i) + ".inc"] =
        "#include \"d" + std::to_string(i + 1) + ".inc\"\n";
  }
  run("#include \"d0.inc\"", nullptr, &include, &errors);
  EXPECT_NE(std::string::npos, errors.find("d7.inc(1): error: #include nested too deep"))
      << errors;
  // Covers all the runs above, so files have to be closed also when an include failed or was
  // refused.
  EXPECT_EQ(0, include.open);
}
