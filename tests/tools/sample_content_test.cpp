// The generated content of the sample run-time root: the DDS textures that
// the list of extra kinds packs, and a JPEG with its PNG alpha.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/test_support.h"
#include "tools/respack/respack.h"

TEST(SampleContent, TheArtPackageHoldsTheGeneratedTextures) {
  const std::string art = std::string(testBinaryDir()) + "/runtime/bin/art.dat";
  std::ostringstream out, err;
  ASSERT_TRUE(listPackage(art, out, err)) << err.str();
  const std::string text = out.str();
  for (const char* line : {"section .dds@game", "  sample_checker offset ", "  sample_sky offset ",
                           "section .jpg@game", "section .png@game", "  sample_glass offset "}) {
    EXPECT_NE(std::string::npos, text.find(line)) << line << " in\n" << text;
  }
}
