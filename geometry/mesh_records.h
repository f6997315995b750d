// The stored records of a mesh in the model files: the mesh in header mode
// (parts, transforms, box, skin) and in data mode (streams, indices), and the
// records it is made of. Each reader returns the bytes consumed or a
// negative error, stops at the first failure and logs nothing itself, except
// the data read's check of the parts against the streams and indices.
#pragma once

#include <cstdint>

#include "geometry/mesh_parts.h"

class DataStream;
class ZelkMesh;

constexpr uint32_t kZelkMeshMagic = 0x73836505u;
constexpr int32_t kMeshBoundingBoxBytes = 64;

int32_t readMeshBoundingBox(MeshBoundingBox& box, DataStream& stream);
int32_t writeMeshBoundingBox(const MeshBoundingBox& box, DataStream& stream);

int32_t readMeshPart(MeshPart& part, DataStream& stream);
int32_t writeMeshPart(const MeshPart& part, DataStream& stream);

int32_t readMeshBone(MeshBone& bone, DataStream& stream);
int32_t writeMeshBone(const MeshBone& bone, DataStream& stream);

// The matrix count must be `boneCount` times a frame count above 0, or
// both 0 for an empty block.
int32_t readMeshBakedAnimation(MeshBakedAnimation& baked, uint32_t boneCount, DataStream& stream);
int32_t writeMeshBakedAnimation(const MeshBakedAnimation& baked, DataStream& stream);

// Bones, morph channels and, when `hasBaked`, the baked animation.
int32_t readMeshSkinData(ZelkMesh& mesh, DataStream& stream, bool hasBaked);
int32_t writeMeshSkinData(const ZelkMesh& mesh, DataStream& stream, bool hasBaked);

// The most a mesh's vertex floats and matrices (bones, baked animation,
// transforms) may be either way.
constexpr float kMeshValueLimit = 1e6f;

// The header read releases the mesh first (mode 3) and marks it empty when
// it has no parts. The data read keeps existing streams (reading their
// records in place), then checks every part against the streams and the
// index list, and every vertex float and matrix against kMeshValueLimit (a
// value that is not a number is out of reach too): one that fails logs an
// error naming the mesh by the names given and fails the read.
int32_t readZelkMesh(ZelkMesh& mesh, DataStream& stream, bool headerMode, bool hasBaked,
                     const char* modelName = nullptr, const char* elementName = nullptr);
// The header write first sets every part's triangle count from its index
// count.
int32_t writeZelkMesh(ZelkMesh& mesh, DataStream& stream, bool headerMode, bool hasBaked);
