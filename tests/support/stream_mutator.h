// The mutator of the deterministic mutation loops over saved binary
// records: byte flips, truncations, duplicated and erased chunks, random
// bytes, floats that arithmetic dislikes and element counts near the edges
// that matter, written at a given place of the record.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

class StreamMutator {
 public:
  explicit StreamMutator(uint32_t seed) : m_random(seed) {}

  // `countAt` is where the record's u32 element count lies in the seed.
  std::string mutate(std::string data, size_t countAt) {
    int steps = 1 + int(next(3));
    for (int i = 0; i < steps; ++i) {
      size_t at = data.empty() ? 0 : next(uint32_t(data.size()));
      switch (next(7)) {
        case 0:  // flip a byte
          if (!data.empty()) data[at] = char(next(256));
          break;
        case 1:  // truncate
          data.resize(at);
          break;
        case 2:  // duplicate a chunk
          if (!data.empty()) data.insert(at, data.substr(next(uint32_t(data.size())), next(48)));
          break;
        case 3:  // erase a chunk
          if (!data.empty()) data.erase(at, next(40));
          break;
        case 4: {  // a count near the edges that matter
          static const uint32_t counts[] = {0, 1, 2, 3, 63, 64, 65, 0x7fffffffu, 0xffffffffu};
          uint32_t count = next(2) ? counts[next(sizeof counts / sizeof counts[0])] : next(100);
          if (data.size() >= countAt + 4) std::memcpy(&data[countAt], &count, 4);
          break;
        }
        case 5: {  // a float that is not a number, infinite or huge
          static const uint32_t bits[] = {0x7fc00000u, 0x7f800000u, 0xff800000u, 0x7f7fffffu,
                                          0x00000001u};
          uint32_t b = bits[next(sizeof bits / sizeof bits[0])];
          if (data.size() >= 4) std::memcpy(&data[next(uint32_t(data.size() - 3))], &b, 4);
          break;
        }
        default:  // random bytes
          for (uint32_t n = next(8); n > 0; --n) data.insert(at, 1, char(next(256)));
          break;
      }
    }
    return data;
  }

  uint32_t next(uint32_t bound) { return bound ? m_random() % bound : 0; }

 private:
  std::mt19937 m_random;
};
