// Writes particle effect data in the ".effect" stream layout the engine's
// reader takes: the effect header, then per layer block A (14,616 bytes),
// block B (12,184 bytes), the label, the orientation block, the texture
// group, the colour multiplier, the draw words and the 80-byte tail.
// Reserved fields are written as zeros.
#pragma once

#include <cstdint>

class DataStream;
class ZelkParticleData;

// The bytes written, or the first negative stream result. Names longer than
// 127 characters are written as they are (the reader keeps 127).
int32_t writeParticleData(const ZelkParticleData& data, DataStream& stream);
