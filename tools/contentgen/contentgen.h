// The content writer: makes texture files for the sample and the tests from
// generated patterns, so that real images exist without any drawn by hand.
//   contentgen dds FILE --size W[xH] [--format dxt1|a8r8g8b8] [--cube]
//                  [--levels N] [PATTERN OPTIONS]
//   contentgen jpg FILE.jpg --size W[xH] [PATTERN OPTIONS]
// A DDS file has the full mip chain unless --levels says how many levels
// (1: none). "jpg" writes the colour picture as FILE.jpg and beside it
// FILE.png, a grey picture of the same size that the loader takes as the
// colour picture's alpha (opaque in the middle, fading to the corners).
// Pattern options: --pattern checker|gradient, --cell N (checker square
// side), --colors RRGGBB[AA],RRGGBB[AA] (the two colours).
//   contentgen lightset SOURCE.txt FILE.ls [--name NAME]
// compiles a light-set source text (lightset_compiler.h).
//   contentgen model DESCRIPTION.txt OUTDIR [--name NAME]
//   contentgen describe FILE.mh4
// write a model's files from a readable description and print a model
// header's XML description (model_command.h); a ".sprite" file is a model
// header too.
//   contentgen sprite DESCRIPTION.txt OUTDIR [--name NAME]
// writes a sprite's ".sprite" file from a readable description
// (sprite_command.h).
//   contentgen effect DESCRIPTION.txt OUTDIR [--name NAME]
// writes a particle effect from a readable description (effect_command.h).
//   contentgen anim DESCRIPTION.txt FILE.ani4 [--events EVENTS.txt]
//   contentgen describe FILE.ani4
// write an animation file from a readable description and print one
// (anim_command.h).
//   contentgen amap TABLE.txt FILE.amap
//   contentgen describe FILE.amap
// write a bone-weight map from a readable weight table and print one
// (amap_command.h).
//   contentgen lip TRACK.trk FILE.lip
// writes a lip-sync track from a voice tool's track text (lip_command.h).
//   contentgen trk VOICE.ogg TRACK.trk [--rate N]
// writes a voice tool's track text from the spoken sound itself, its
// loudness and brightness moving the mouth (trk_command.h).
//   contentgen ogg DESCRIPTION.txt FILE.ogg
// encodes an Ogg Vorbis sound from a readable list of tones, noise,
// silence and speech (spoken by espeak-ng), with a tune of voices mixed
// over them (ogg_command.h, sound_description.h).
//   contentgen dialog SOURCE.txt OUT.dlg
//   contentgen describe FILE.dlg
// write a compiled dialog and its XML dump (OUT.xml) from a readable
// description, and print one (dialog_command.h).
//   contentgen quest SOURCE.txt OUT.quest
//   contentgen describe FILE.quest
// write a quest package from a readable description and print one
// (quest_command.h).
//   contentgen font DESCRIPTION.txt OUTDIR [--name NAME]
// writes an interface font's glyph table and glyph page (font_command.h).
//   contentgen flash DESCRIPTION FILE
// writes a Flash movie, plain or compressed, from a readable description
// (flash_command.h, flash_description.h).
#pragma once

#include <ostream>
#include <string>

#include "tools/contentgen/dds_writer.h"

class MemoryStream;

// Writes the bytes to a host path, making its folders; false (reported on
// `err`) when the file cannot be written.
bool writeHostFile(const std::string& hostPath, MemoryStream& content, std::ostream& err);
// Reads a whole host file of at most `maxBytes`, which bounds what a wrong
// path makes the tool read; false (reported on `err`) otherwise.
bool readHostBytes(const std::string& hostPath, std::string& bytes, std::ostream& err,
                   int32_t maxBytes);
// The file name of a host path and that name without its extension.
std::string fileNameOf(const std::string& path);
std::string stemOf(const std::string& path);

// Writes the colour picture as a JPEG file and its alpha as a grey PNG file
// (host paths); false (reported on `err`) when either cannot be written.
bool writeJpegWithAlpha(const RgbaImage& colour, const std::string& jpgPath,
                        const std::string& pngPath, std::ostream& err);
// The alpha picture "jpg" writes: 255 at the centre falling linearly to 0
// at the corners.
RgbaImage makeRadialAlpha(uint32_t width, uint32_t height);
// Multiplies each pixel's alpha by makeRadialAlpha's value at its place.
void fadeAlphaRadially(RgbaImage& image);
// The command line; the process exit code (2 for a usage error, 1 when a
// file cannot be written).
int contentgenMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
