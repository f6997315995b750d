// Speech for the content writer's sounds: the text is spoken by Debian's
// espeak-ng, run as a program with its arguments (never through a shell)
// and the text on its standard input, so that nothing in the text can be
// read as an option or a command. Its WAV output is read (16-bit PCM at
// whatever rate the voice speaks), taken to the sound's rate, trimmed of
// the silence around the words and scaled so that its loudest sample has
// the asked amplitude. The same text and settings give the same samples
// from the same espeak-ng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SpeechRequest {
  std::string text;
  std::string voice = "en";  // an espeak-ng voice name
  uint32_t speed = 160;      // words a minute, 80 to 450
  uint32_t pitch = 50;       // 0 to 99
  float amplitude = 0.5f;    // the loudest sample, 0 to 1
};

// The program that speaks, found on PATH.
extern const char* const kSpeechProgram;

// A voice name the program is given: letters, digits, "-", "_" and "+"
// (a variant), 1 to 40 of them, not starting with "-".
bool isSpeechVoiceName(const std::string& voice);
// Text that may be spoken: 1 to 4000 bytes, no control characters.
bool isSpeakableText(const std::string& text);

// Speaks `request` into mono samples at `rate`; false with `error` set (the
// program missing, failing, or giving no sound).
bool synthesizeSpeech(const SpeechRequest& request, uint32_t rate, std::vector<float>& samples,
                      std::string& error);

// The PCM samples of a WAV file as floats in -1..1 (stereo taken as the
// mean of its sides) and its rate; false with `error` set for what is not
// 16-bit PCM. A data chunk whose size runs past the end (as a program
// writing to a pipe leaves it) ends with the file.
bool readWavSamples(const std::string& bytes, std::vector<float>& samples, uint32_t& rate,
                    std::string& error);

// Band-limited rate change (a windowed sinc), deterministic.
std::vector<float> resampleSamples(const std::vector<float>& in, uint32_t fromRate,
                                   uint32_t toRate);
