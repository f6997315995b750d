// The processor description of GetNativeSystemInfo: the architecture of the
// host's processor and the number of processors. Tests may set both.
#pragma once

#include <cstdint>

namespace platform {

constexpr uint16_t PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr uint16_t PROCESSOR_ARCHITECTURE_ALPHA = 2;
constexpr uint16_t PROCESSOR_ARCHITECTURE_IA64 = 6;
constexpr uint16_t PROCESSOR_ARCHITECTURE_AMD64 = 9;
constexpr uint16_t PROCESSOR_ARCHITECTURE_UNKNOWN = 0xFFFF;

// One description for both queries; GetSystemInfo (platform/files.h) also
// fills the page fields.
struct SYSTEM_INFO {
  uint16_t wProcessorArchitecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
  uint32_t dwPageSize = 0;
  uint32_t dwAllocationGranularity = 0;
  uint32_t dwNumberOfProcessors = 0;
};

void GetNativeSystemInfo(SYSTEM_INFO* info);

namespace test {
// A count of 0 puts the host's description back.
void setSystemInfo(uint16_t architecture, uint32_t processors);
}  // namespace test

}  // namespace platform
