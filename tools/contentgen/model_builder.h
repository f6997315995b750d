// Builds model data in memory from a parsed model description: elements
// whose LOD meshes are textured boxes (skinned onto one bone when the
// element has bones), point lights, particle attachments, action items and
// the rule block, ready for the engine's own model writers. Face bones get
// their viseme pose sets.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tools/contentgen/model_description.h"

class ZelkMesh;
class ZelkModelDefault;

// The box a mesh of an element gets: 24 vertices (four a face, each face
// with its own normal and a whole texture), 36 indices in one part. The
// vertices are in model space around the element's centre; skinned meshes
// use the position/normal/uv layout with blend data, the rest the one
// without.
constexpr int kBoxVertices = 24;
constexpr int kBoxIndices = 36;

// Fills `mesh` with the element's box; false when a stream cannot be made.
// A bone named `motionBone` is marked as the one whose keys carry the model.
// Every bone of the element with lines in `visemes` gets a viseme pose set
// in the mesh's morph channels, in the order of the sorted bones.
bool buildBoxMesh(const ElementDescription& element, ZelkMesh& mesh,
                  const std::string& motionBone = std::string(),
                  const std::vector<VisemePoseDescription>& visemes = {});

// Fills an empty `model` from the description; false (reported on `err`)
// when a piece cannot be made. The caller releases the model.
bool buildModel(const ModelDescription& description, ZelkModelDefault& model, std::ostream& err);
