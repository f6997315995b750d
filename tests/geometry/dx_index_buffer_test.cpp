// Index buffers on the software device, read from the device's record: the
// pool by the profile's details, 16-bit indices cut from 32-bit ones, the
// pool ladder, re-allocation, release and the binding.
#include "geometry/dx_index_buffer.h"

#include <string>
#include <vector>

#include "render/d3d_errors.h"
#include "tests/geometry/geometry_device_fixture.h"

namespace dx_index_buffer_tests {

using namespace platform;
using namespace platform::test;

using DxIndexBufferTest = GeometryDeviceTest;

// Exercises DxIndexBuffer by allocating, filling, binding and releasing it, then comparing the
// calls and bytes recorded by the software device. The tests share the fixture's device, log and
// failure script, so the record is cleared just before the step being measured. Allocation picks a
// starting pool from the profile and moves down a ladder when refused; filling narrows the indices
// under a lock; binding goes through the state cache and needs a flush. This helper joins two
// stored bytes, low byte first, into one index.
uint16_t indexAt(const std::vector<uint8_t>& bytes, size_t i) {
  return uint16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
}

TEST_F(DxIndexBufferTest, ThePoolFollowsTheDetails) {
  struct Case {
    int details;
    D3DPOOL pool;
  };
  start();
  const Case cases[] = {{0, D3DPOOL_MANAGED}, {1, D3DPOOL_DEFAULT}, {2, D3DPOOL_DEFAULT}};
  for (const Case& c : cases) {
    // Changed after the device has started: the details are read at allocation time, so one device
    // serves the three cases.
    video->profile().details = c.details;
    clearD3D9Calls();
    DxIndexBuffer buffer;
    ASSERT_TRUE(buffer.allocateIndices(device(), 6));
    // Length, the write-only usage, 16-bit indices, the pool, the buffer.
    EXPECT_EQ((std::vector<std::vector<double>>{{12, double(D3DUSAGE_WRITEONLY),
                                                 double(D3DFMT_INDEX16), double(c.pool),
                                                 double(serialOf(buffer.buffer))}}),
              argsOf("CreateIndexBuffer"))
        << c.details;
    // Two bytes an index: 6 indices take 12 bytes.
    EXPECT_EQ(12, buffer.byteSize);
    EXPECT_EQ(6, buffer.indexCount);
    buffer.release();
  }
}

TEST_F(DxIndexBufferTest, IndicesKeepTheirLowSixteenBits) {
  start();
  DxIndexBuffer buffer;
  ASSERT_TRUE(buffer.allocateIndices(device(), 4));
  // Values above 65535 lose their upper half without an error: 65539 becomes 3 and 70000 becomes
  // 70000 - 65536 = 4464.
  const uint32_t source[] = {0, 65535, 65536 + 3, 70000};
  clearD3D9Calls();
  ASSERT_TRUE(buffer.fillIndices(source, 0));
  const std::vector<uint8_t>& bytes = bytesOf(buffer.buffer);
  ASSERT_EQ(8u, bytes.size());
  EXPECT_EQ(0, indexAt(bytes, 0));
  EXPECT_EQ(65535, indexAt(bytes, 1));
  EXPECT_EQ(3, indexAt(bytes, 2));
  EXPECT_EQ(4464, indexAt(bytes, 3));
  // Offset 0, size 0 and no flags: the whole buffer is locked once.
  EXPECT_EQ((std::vector<std::vector<double>>{{0, 0, 0}}), argsOf("IndexBuffer::Lock"));
  EXPECT_EQ(1u, d3d9Calls("IndexBuffer::Unlock").size());
  EXPECT_FALSE(buffer.locked);

  // A refused lock fills nothing.
  d3d9Script().failures["IndexBuffer::Lock"] = {D3DERR_INVALIDCALL, 0, 1};
  const uint32_t other[] = {1, 1, 1, 1};
  // The scripted failure covers one lock. The old value 4464 must still be there afterwards, not
  // the 1 from the new source.
  EXPECT_FALSE(buffer.fillIndices(other, 0));
  EXPECT_EQ(4464, indexAt(bytesOf(buffer.buffer), 3));
  buffer.release();
}

TEST_F(DxIndexBufferTest, ARefusingDeviceIsAskedDownThePoolLadder) {
  struct Case {
    const char* what;
    int details;
    // D3DPOOL values in the order asked: 0 is default, 1 managed, 2 system memory.
    std::vector<double> pools;
    std::vector<std::string> steps;
  };
  const std::string toManaged = "Failed allocate index stream. move to MANAGED POOL";
  const std::string toSystem = "Failed allocate index stream. move to SYSMEM POOL";
  const Case cases[] = {
      {"from the default pool", 2, {0, 1, 2}, {toManaged, toSystem}},
      // A start in managed memory goes on to system memory only.
      {"from managed memory", 0, {1, 2}, {toSystem}},
  };
  start();
  for (const Case& c : cases) {
    video->profile().details = c.details;
    clearD3D9Calls();
    log.clear();
    // Refuses the creation in whatever pool is asked for, so the ladder runs to its end.
    d3d9Script().failures["CreateIndexBuffer"] = {D3DERR_OUTOFVIDEOMEMORY};
    DxIndexBuffer buffer;
    EXPECT_FALSE(buffer.allocateIndices(device(), 30)) << c.what;
    std::vector<double> pools;
    for (const auto& args : argsOf("CreateIndexBuffer")) pools.push_back(args[3]);
    EXPECT_EQ(c.pools, pools) << c.what;
    std::vector<std::string> expected = c.steps;
    // The final error comes once, after the last step, and names the size in bytes: 30 indices *
    // 2.
    expected.push_back("Can't allocate index stream [60 bytes]: " +
                       std::string(d3dErrorText(D3DERR_OUTOFVIDEOMEMORY)));
    EXPECT_EQ(expected, log.texts()) << c.what;
    // A failed allocation leaves the wrapper empty, with no size or count from the attempt.
    EXPECT_EQ(nullptr, buffer.buffer);
    EXPECT_EQ(0, buffer.byteSize);
    EXPECT_EQ(0, buffer.indexCount);
  }
}

TEST_F(DxIndexBufferTest, AllocatingAgainReleasesTheOldBufferFirst) {
  start();
  DxIndexBuffer buffer;
  ASSERT_TRUE(buffer.allocateIndices(device(), 3));
  // Counted while the first buffer is alive; an equal count after the second allocation proves the
  // first one was given back rather than leaked.
  const int live = liveD3D9ResourceCount();
  ASSERT_TRUE(buffer.allocateIndices(device(), 9));
  EXPECT_TRUE(log.has("Can't allocate index buffer: deallocate first"));
  EXPECT_EQ(live, liveD3D9ResourceCount());
  EXPECT_EQ(18, buffer.byteSize);
  EXPECT_TRUE(buffer.release());
  EXPECT_FALSE(buffer.release());
  // Release drops the buffer but keeps the count, so a non-zero indexCount does not mean a buffer
  // exists.
  EXPECT_EQ(9, buffer.indexCount);
}

TEST_F(DxIndexBufferTest, BindingSetsTheIndicesAtTheNextFlush) {
  start();
  DxIndexBuffer buffer;
  // An empty buffer binds nothing, silently.
  EXPECT_FALSE(buffer.bind());
  EXPECT_TRUE(log.messages().empty());
  ASSERT_TRUE(buffer.allocateIndices(device(), 3));
  clearD3D9Calls();
  ASSERT_TRUE(buffer.bind());
  // So far the binding is recorded in the state cache alone; the device hears of it at the flush.
  EXPECT_TRUE(d3d9Calls("SetIndices").empty());
  core.stateCache->flush();
  EXPECT_EQ((std::vector<std::vector<double>>{{double(serialOf(buffer.buffer))}}),
            argsOf("SetIndices"));
  // The cache drops its record of the bound buffer before that buffer is released.
  core.stateCache->forgetBuffers();
  buffer.release();
}

}  // namespace dx_index_buffer_tests
