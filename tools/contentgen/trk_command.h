// The content writer's lip-sync text command:
//   contentgen trk VOICE.ogg TRACK.trk [--rate N]
// writes the ".trk" text of a voice tool (sections "[common]", "[channels]"
// and "[data]") from the spoken sound itself, N keys a second (25 unless
// given, 5 to 100), as long as the sound; "contentgen lip" then turns it
// into the ".lip" track. Each key weighs the mouth shapes by what the
// sound does around it: its loudness opens the mouth, its brightness (the
// spectrum's centre) makes the open shape "U" (dark, rounded), "A" (open)
// or "E" (spread) for voiced sound and "TH" for hiss, and a dip of
// loudness between louder keys (a stop inside a word) presses the lips
// shut ("MBP"). Silence leaves every weight 0.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// The mouth shapes a key weighs, in the order of the track's columns.
struct MouthKey {
  float a = 0.0f, e = 0.0f, u = 0.0f, th = 0.0f, mbp = 0.0f;
  float open() const { return a + e + u + th; }
};

// The keys of a mono sound at `rate` samples a second, `keysPerSecond` of
// them a second, covering the whole sound.
std::vector<MouthKey> mouthKeysOf(const std::vector<float>& samples, uint32_t rate,
                                  uint32_t keysPerSecond);

// The ".trk" text of the keys.
std::string trackTextOf(const std::vector<MouthKey>& keys, uint32_t keysPerSecond);

// Decodes an Ogg Vorbis file's bytes into mono samples (the mean of its
// channels) and its rate; false with `error` set for what does not decode.
bool decodeOggBytes(const std::string& bytes, std::vector<float>& samples, uint32_t& rate,
                    std::string& error);

// The command with its arguments (the command word first); the process
// exit code: 2 for a usage error, 1 when the sound cannot be read or
// decoded or the text cannot be written.
int trkCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
