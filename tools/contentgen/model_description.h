// The readable model description that `contentgen model` turns into a model
// header and body, and its parser. One statement a line, words separated by
// blanks or tabs; a line whose first word begins with "#" is a comment and
// blank lines are skipped. Names are single words of 1 to 127 characters;
// numbers are decimal floats; X Y Z are three numbers; TIME is one of
// morning, day, evening, nighttime.
//   source_position X Y Z       the model's source position (default 0 0 0)
//   texture_set N               the rule block's texture set (default 0)
//   lightrule TIME LIGHTSET     the light-set rule of a time of day
//   element NAME size X Y Z texture TEXTURE [lods N] [at X Y Z]
//           [bones B1,B2,...] [skin BONE] [material TYPE] [shadow] [receive]
//       an element whose LOD meshes (N of them, 1 to 3, default 3; the rest
//       stay empty) are boxes of that size centred at X Y Z (default the
//       origin), drawn with the diffuse texture TEXTURE. With bones the
//       meshes are skinned and every vertex hangs on the bone `skin` names
//       (default the last listed); the first listed bone is the parent
//       of the others. TYPE is the parts' material type (0 to 60, default
//       3, the plain diffuse kind; 26 to 28 are the water kinds, drawn
//       with a mirrored view of the scene). "shadow" casts a shadow,
//       "receive" receives shadows. A name ending in "_hide" makes a hidden element.
//   bone BONE at X Y Z          places a bone of the last element
//   motion_bone BONE            the bone (of an element listed before) whose
//       animation carries the whole model: its keys become root motion
//   viseme BONE VISEME [turn X Y Z DEGREES] [move X Y Z]
//       the local pose of a face bone (of an element listed before) at the
//       full weight of one lip-sync viseme (A, Z, U, TH, E, MBP, VF or SH;
//       each at most once a bone): its rest pose turned DEGREES about the
//       axis X Y Z (a positive turn about 1 0 0 takes +Y towards +Z) and
//       moved by X Y Z in its parent's frame. Face bones are jaw, lipsL,
//       lipsR, lipsU, lipsD, cheekL, cheekR, eyeLBlink, eyeRBlink, eyeLBrow,
//       eyeRBrow, eyeL and eyeR, in any letter case. The visemes a face bone
//       is not given keep its rest pose; a bone without viseme lines does
//       not follow lip-sync.
//   light point NAME colour R G B radius R [at X Y Z] [bone BONE]
//         [lightset TIME LIGHTSET]... [attenuated]
//   attachment NAME effect PARTICLE bone BONE [at X Y Z] [size X Y Z]
//       a particle effect on a bone (size default 1 1 1)
//   action NAME size X Y Z [at X Y Z] [spot X Y Z] [bone BONE]
//       an action zone with its half sizes and its spot
//   rule ID                     an animation rule
//   animation NAME speed S [flags F1,F2,...]
//       an animation of the last rule; flags are loop, rnd-position,
//       rnd-dir, back-dir, stopped, updated, restore, encode
// A "+" in a bone name stands for a blank ("bip01+head" names the bone
// "bip01 head").
// Options of a statement may come in any order, each at most once (except
// a light's "lightset").
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/vector3.h"

struct BoneDescription {
  std::string name;
  Vector3 at;  // the bone's place in model space
};

struct ElementDescription {
  std::string name;
  int lods = 3;
  Vector3 size;
  Vector3 at;
  std::string texture;
  std::vector<BoneDescription> bones;  // in the order listed
  std::string skin;                    // the bone the vertices hang on
  uint32_t materialType = 3;           // row of the material feature table
  bool castsShadow = false;
  bool receivesShadow = false;
};

struct LightDescription {
  std::string name;
  Vector3 colour;
  float radius = 0.0f;
  Vector3 at;
  std::string bone;
  std::string lightSets[4];  // by time of day
  bool attenuated = false;
};

struct AttachmentDescription {
  std::string name;
  std::string effect;
  std::string bone;
  Vector3 at;
  Vector3 size{1.0f, 1.0f, 1.0f};
};

struct ActionDescription {
  std::string name;
  Vector3 size;
  Vector3 at;
  Vector3 spot;
  std::string bone;
};

struct AnimationDescription {
  std::string name;
  float speed = 0.0f;
  uint32_t flags = 0;
};

struct RuleDescription {
  std::string id;
  std::vector<AnimationDescription> animations;
};

// One viseme line: the rest pose turned by `turn` (x, y, z, w) and moved.
struct VisemePoseDescription {
  std::string bone;
  int viseme = 0;  // in lip-sync key order
  float turn[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  Vector3 move;
};

struct ModelDescription {
  Vector3 sourcePosition;
  uint32_t textureSet = 0;
  std::string lightRules[4];  // by time of day
  std::vector<ElementDescription> elements;
  std::vector<LightDescription> lights;
  std::vector<AttachmentDescription> attachments;
  std::vector<ActionDescription> actions;
  std::vector<RuleDescription> rules;
  std::string motionBone;  // empty: the model has no root motion
  std::vector<VisemePoseDescription> visemes;  // in the order given
};

// Parses a description. False on the first bad line, reported on `err` as
// "contentgen: LABEL line N: ..."; `out` then holds what came before.
bool parseModelDescription(const std::string& text, const std::string& label,
                           ModelDescription& out, std::ostream& err);
