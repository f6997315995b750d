// The shader package that a run on a shader-capable device needs: a body
// for every fixed program with a source, stored as "shaders_0050.sbin" in a
// game package beside the program. Whole runs in tests get one through
// `RunSurroundings`; tests that place their own packages add it with
// `shaderPackageFile`.
#pragma once

#include <string>

// The container bytes of the fixed programs' bodies (no constants).
std::string fixedShaderContainer();
// A "game.dat" package holding only that container.
std::string shaderGamePackage();
// The package file section for "shaders_0050" under ".sbin", for a test
// that builds its own game package with makePackage.
struct FixtureSection;
FixtureSection shaderPackageSection();

class TempDir;
// The built game placed in `program`'s "bin" (a hard link, or a copy),
// beside a game package holding only the shader package; its host path.
std::string placeGameWithShaders(const TempDir& program);
