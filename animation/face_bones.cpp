// The names of the face bones.
#include "animation/face_bones.h"

#include <cctype>

namespace {

// Whole names only: "Jaw" matches, "jaw_end" does not.
const char* const kFaceBones[] = {"lipsl",     "lipsr",     "lipsu",    "lipsd",    "jaw",
                                  "cheekl",    "cheekr",    "eyelblink", "eyerblink", "eyelbrow",
                                  "eyerbrow",  "eyel",      "eyer"};

bool equalIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    // The casts matter because tolower is undefined for negative char values other than EOF.
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) {
      return false;
    }
  }
  // True only if both names ended together: "eyel" against "eyelblink" stops at the terminator and
  // 'b'.
  return *a == *b;
}

}  // namespace

bool isFaceBone(const char* name) {
  if (!name) return false;
  for (const char* face : kFaceBones) {
    if (equalIgnoringCase(name, face)) return true;
  }
  return false;
}
