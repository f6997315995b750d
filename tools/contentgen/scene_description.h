// The readable scene description that `contentgen scene` turns into a
// ".ms4" scene data file and that `contentgen describe` prints from one. One
// statement a line, words separated by blanks or tabs; a line whose first
// word begins with "#" is a comment and blank lines are skipped. Names are
// single words of 1 to 127 characters; numbers are decimal; X Y Z are three
// numbers; a PLACEMENT is [at X Y Z] [axes XX XY XZ YX YY YZ ZX ZY ZZ] (the
// translation, default 0 0 0, and the three axis rows, default the
// identity); TIME is one of morning, day, evening, nighttime; a LIST is
// whole numbers joined by commas ("0,2").
//   name NAME                 the scene name stored in the file (default:
//                             the name of the written file)
//   model NAME data MODEL PLACEMENT [texture_set N] [lightrule TIME SET]...
//   rule ID                   an animation rule of the last model
//   animation NAME speed S [flags F1,F2,...]
//       an animation of the last rule; flags are loop, rnd-position,
//       rnd-dir, back-dir, stopped, updated, restore, encode or 0xHEX
//   sprite NAME data SPRITE PLACEMENT
//   light point|direct NAME colour R G B [radius R] [distance D] PLACEMENT
//         [base X Y Z] [base_axes 9 NUMBERS] [bone BONE]
//         [lightset TIME SET]... [material exterior|interior|both|N]
//         [mode none|hollywood|replace|add|N] [attenuated] [starts_off]
//         [flags 0xHEX]
//       a light record without textures; PLACEMENT places the light, base
//       is its base transform. The shadow and fill bits follow the name.
//   volume NAME PLACEMENT [points X Y Z X Y Z ...]   a volume pose
//   area NAME [portals LIST]  begins a visibility area
//   exclude NAME [index I]    an object the last area excludes
//   hide NAME [index I]       an object hidden while the camera is in it
//   portal NAME between A B [a_list LIST] [b_list LIST] [link NAME]
//          [link_index I] [values U U U] [block_areas LIST]
//          [block_portals LIST]
//       a portal joining the areas A and B (positions in the area list)
//   box at X Y Z half HX HY HZ [axes 9 NUMBERS] [sphere X Y Z R]
//       [sphere_axes 9 NUMBERS]
//       a box of the last area, or the one box of the last portal; its
//       bounding sphere is derived from the box unless given
// Options of a statement may come in any order, each at most once (except
// "lightrule" and "lightset").
#pragma once

#include <ostream>
#include <string>

class SceneData;

// Parses a description into an empty scene; the scene name is
// `defaultName` unless a name statement gives one. False on the first bad
// line, reported on `err` as "contentgen: LABEL line N: ...", or when an
// area or portal index lies outside the lists.
bool parseSceneDescription(const std::string& text, const std::string& label,
                           const std::string& defaultName, SceneData& out, std::ostream& err);

// Prints a scene as a description that the parser turns back into the same
// scene. False (reported on `err`) for what the description cannot say:
// empty names and lights with textures.
bool describeScene(const SceneData& scene, std::ostream& out, std::ostream& err);
