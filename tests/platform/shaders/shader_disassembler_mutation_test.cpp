// The disassembler against damaged bodies: mutated token streams, read from
// buffers of exactly their size, give text or the reader's reason, never a
// crash or a read past the buffer; a damaged body the reader still takes
// as vs_2_0 or ps_2_0 translates, and disassembles to text that assembles
// to its words (its comments, listed by their length, aside).
// Meant to run under AddressSanitizer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/d3dx9/shader_assembler.h"
#include "platform/shaders/gl_shader_translator.h"
#include "platform/shaders/shader_disassembler.h"
#include "platform/shaders/shader_reader.h"
#include "tests/platform/shaders/shader_body_mutator.h"

using namespace platform;

namespace {

std::vector<uint32_t> assembleSeed(const char* text) {
  std::vector<uint32_t> tokens;
  std::string errors;
  EXPECT_TRUE(assembleShader(text, std::char_traits<char>::length(text), nullptr, nullptr,
                             tokens, errors))
      << errors;
  return tokens;
}

// The body without its comments: the words its disassembly stands for.
std::vector<uint32_t> withoutComments(const std::vector<uint32_t>& body,
                                      const DecodedShader& program) {
  std::vector<uint32_t> words;
  size_t from = 0;
  for (const ShaderComment& c : program.comments) {
    words.insert(words.end(), body.begin() + long(from), body.begin() + long(c.offset - 1));
    from = c.offset + c.length;
  }
  words.insert(words.end(), body.begin() + long(from), body.begin() + long(program.tokenCount));
  return words;
}

}  // namespace

TEST(ShaderDisassemblerMutation, DamagedBodiesDisassembleOrAreRefusedWithinTheirTokens) {
  ShaderBodyMutator mutator(20261226u);
  std::vector<std::vector<uint32_t>> seeds;
  for (const char* text : kShaderMutationSeeds) seeds.push_back(assembleSeed(text));
  ASSERT_FALSE(seeds[0].empty());
  ASSERT_FALSE(seeds[1].empty());
  int readBack = 0, listedOnly = 0;
  for (int round = 0; round < 24000; ++round) {
    const std::vector<uint32_t> body = mutator.mutate(seeds[size_t(round) % seeds.size()]);
    // A buffer of exactly the body's words, so a read past it is caught.
    std::unique_ptr<uint32_t[]> exact(new uint32_t[body.size() + (body.empty() ? 1 : 0)]);
    std::copy(body.begin(), body.end(), exact.get());
    const std::string text = disassembleShaderTokens(exact.get(), body.size());
    ASSERT_FALSE(text.empty());
    ASSERT_EQ('\n', text.back());

    DecodedShader program;
    std::string why;
    if (!readShader(exact.get(), body.size(), ShaderReadRules(), program, why)) continue;
    // What the reader takes the translation takes: the devices build on both.
    gl::TranslatedShader translated;
    ASSERT_TRUE(gl::translateShader(program, translated, why)) << why << "\n" << text;
    // A def of a NaN or an infinity is a body's bits, not a number assembly
    // can write.
    if (text.find("nan") != std::string::npos || text.find("inf") != std::string::npos) {
      ++listedOnly;
      continue;
    }
    ++readBack;
    std::vector<uint32_t> again;
    std::string errors;
    ASSERT_TRUE(assembleShader(text.data(), text.size(), nullptr, nullptr, again, errors))
        << text << errors;
    ASSERT_EQ(withoutComments(body, program), again) << text;
  }
  // Only worth its time when many damaged bodies are still bodies.
  EXPECT_GT(readBack, 1000);
  EXPECT_LT(listedOnly, readBack / 10);
}
