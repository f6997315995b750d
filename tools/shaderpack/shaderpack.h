// The shader-package tool: builds the shader package - a resource container
// of compiled bodies stored under their full names - from a manifest that
// lists the fixed programs and the variant families with their sources.
//   shaderpack MANIFEST OUTPUT          builds the package; reports the count
//                                       of programs and the bytes written
//   shaderpack --dump PACKAGE [NAME]    prints the disassembly of one body or
//                                       of every body
//
// Manifest lines ("#" starts a comment, blank lines are skipped):
//   program FULLNAME FILE [NAME[=VALUE] ...]
//       one fixed program ("vs_2_0..." or "ps_2_0..." and its entry name)
//       assembled from FILE (relative to the manifest) with the engine's
//       defines and these extra ones (shader_build.h);
//   family FAMILY VERTEXFILE PIXELFILE
//       FAMILY one of Dynamic20 Water20 WaterNorm20 VertexDebug: every
//       variant the engine's passes can ask for (element_pass_variants.h;
//       every variant of VertexDebug), each with the family's defines;
// A source declares its constants in lines of its own (shader_build.h).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/d3dx9/shader_body_writer.h"
#include "tools/shaderpack/shader_build.h"

class DataStream;

struct ShaderPackProgram {
  std::string fullName;  // at most 127 characters
  uint32_t version = 0;
  // The source (relative to the manifest) and the line's own defines.
  std::string file;
  std::vector<ShaderDefine> defines;
  int line = 0;
};

struct ShaderPackFamily {
  std::string name;  // Dynamic20, Water20, WaterNorm20 or VertexDebug
  std::string vertexFile;
  std::string pixelFile;
  int line = 0;
};

struct ShaderPackManifest {
  std::vector<ShaderPackProgram> programs;
  std::vector<ShaderPackFamily> families;
};

// One body of the package under its full name.
struct ShaderPackItem {
  std::string fullName;
  std::vector<uint8_t> body;
};

// One body to make: from a source with its defines (the engine's, then a
// family's or the line's own).
struct ShaderPackJob {
  std::string fullName;
  std::string file;
  std::vector<ShaderDefine> defines;
  int line = 0;  // of the manifest
};

// Parses the manifest; false (reported on `err` with the line number) on a
// malformed line, an unknown word or a repeated program or family.
bool parseShaderPackManifest(const std::string& text, ShaderPackManifest& manifest,
                             std::ostream& err);
// Every body the manifest asks for, in manifest order, each name once
// (variants of a family that share a name share its body). False when a
// program's name is made twice.
bool listShaderPackJobs(const ShaderPackManifest& manifest, std::vector<ShaderPackJob>& jobs,
                        std::ostream& err);
// Builds every body: each program and every variant of each family, the
// sources read under `folder`. False (each fault reported on `err`) when
// any program fails to build or a name is made twice.
bool buildShaderPackItems(const std::string& folder, const ShaderPackManifest& manifest,
                          std::vector<ShaderPackItem>& items, std::ostream& err);
// Writes the package: the bodies as container items in byte order of their
// names. Negative on a write failure.
int32_t writeShaderPackage(const std::vector<ShaderPackItem>& items, DataStream& out);
// The command line; the process exit code.
int shaderpackMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
