// Vertex buffers on the software device, read from the device's record: the
// pool and usage of each vertex-processing kind, the vertex limit, the pool
// ladder with its messages, re-allocation, the whole-buffer locks with the
// no-overwrite rule, the copy-in, release and binding.
#include "geometry/dx_stream_buffer.h"

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "render/d3d_errors.h"
#include "tests/geometry/geometry_device_fixture.h"

namespace dx_stream_buffer_tests {

using namespace platform;
using namespace platform::test;

// Exercises DxStreamBuffer on a software device and checks the recorded calls, the log and the
// wrapper's own fields. Allocation derives usage and pool from the vertex-processing kind and the
// flags, and tries further pools when the device refuses. A live buffer can then be locked,
// written as a whole or bound through the state cache, which reaches the device at a flush.
// Release empties the wrapper but keeps its description. The tests share the fixture's log, call
// record and failure script, so these are cleared right before the step being measured. The class
// adds a lookup of a message's level by exact text.
class DxStreamBufferTest : public GeometryDeviceTest {
 protected:
  // The level of the first message with this text; -1 when none.
  int levelOf(const std::string& text) const {
    for (const LogMessage& m : log.messages()) {
      if (m.text == text) return m.level;
    }
    return -1;
  }
};

TEST_F(DxStreamBufferTest, PoolAndUsageFollowTheVertexProcessingKind) {
  struct Case {
    int kind;
    // Bit 2 asks for a dynamic buffer. Bit 1 makes no difference to usage or pool: flags 1 give
    // the same result as 0, and 3 the same as 2.
    uint32_t flags;
    // Sums of D3DUSAGE bits: 72 is points (64) and write-only (8), 520 is dynamic (512) and
    // write-only, and 552 is 520 with 32 added.
    uint32_t usage;
    D3DPOOL pool;
  };
  // Software processing makes every buffer dynamic in system memory; the
  // others ask for dynamic buffers by the flag alone, static ones carry
  // the points usage, and only the pure fixed-function kind uses system
  // memory.
  const Case cases[] = {
      {0, 0, 552, D3DPOOL_SYSTEMMEM}, {0, 2, 552, D3DPOOL_SYSTEMMEM},
      {1, 0, 72, D3DPOOL_DEFAULT},    {1, 2, 520, D3DPOOL_DEFAULT},
      {2, 0, 72, D3DPOOL_DEFAULT},    {2, 2, 520, D3DPOOL_DEFAULT},
      {2, 1, 72, D3DPOOL_DEFAULT},    {2, 3, 520, D3DPOOL_DEFAULT},
      {3, 0, 72, D3DPOOL_DEFAULT},    {4, 2, 520, D3DPOOL_DEFAULT},
      {5, 0, 72, D3DPOOL_SYSTEMMEM},  {5, 2, 520, D3DPOOL_SYSTEMMEM},
  };
  start();
  for (const Case& c : cases) {
    const std::string what = "kind " + std::to_string(c.kind) + " flags " + std::to_string(c.flags);
    // Set on the running device, since the kind is looked up at each allocation.
    video->device.vertexProcessing = c.kind;
    clearD3D9Calls();
    DxStreamBuffer buffer;
    ASSERT_TRUE(buffer.allocateVertices(device(), 10, 32, 4, c.flags)) << what;
    const auto calls = argsOf("CreateVertexBuffer");
    // One creation call means the first pool was accepted and the ladder was not entered.
    ASSERT_EQ(1u, calls.size()) << what;
    // Length, usage, no FVF, pool, the buffer made.
    EXPECT_EQ((std::vector<double>{320, double(c.usage), 0, double(c.pool),
                                   double(serialOf(buffer.buffer))}),
              calls[0])
        << what;
    EXPECT_EQ(c.usage, buffer.usage) << what;
    EXPECT_EQ(c.pool, buffer.pool) << what;
    // 10 vertices of 32 bytes.
    EXPECT_EQ(320, buffer.byteSize) << what;
    EXPECT_EQ(4, buffer.layoutId) << what;
    EXPECT_EQ(32, buffer.stride) << what;
    EXPECT_EQ(10, buffer.vertexCount) << what;
    EXPECT_TRUE(buffer.release()) << what;
  }
  // Allocations that succeed at once, and their releases, log nothing.
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(DxStreamBufferTest, NoBufferHoldsMoreVerticesThanSixteenBitIndicesReach) {
  start();
  DxStreamBuffer buffer;
  // The largest count allowed; one vertex more is refused below.
  EXPECT_TRUE(buffer.allocateVertices(device(), 65535, 20, 0, 0));
  EXPECT_EQ(1u, d3d9Calls("CreateVertexBuffer").size());
  EXPECT_TRUE(buffer.release());

  clearD3D9Calls();
  EXPECT_FALSE(buffer.allocateVertices(device(), 65536, 20, 0, 0));
  // The limit is checked before the device is asked, so no creation call is recorded.
  EXPECT_TRUE(d3d9Calls("CreateVertexBuffer").empty());
  const std::string limit =
      "Vertex stream has OUT of vertex buffer limit [65535] (fixed pipeline support)";
  EXPECT_EQ(LOG_ERROR, levelOf(limit));
  // Nothing about the wrapper changed.
  EXPECT_EQ(nullptr, buffer.buffer);
  // Left over from the first allocation: release keeps the count, and the refused call returns
  // before storing 65536. The size is 0 because release cleared it.
  EXPECT_EQ(65535, buffer.vertexCount);
  EXPECT_EQ(0, buffer.byteSize);
}

TEST_F(DxStreamBufferTest, ARefusingDeviceIsAskedDownThePoolLadder) {
  struct Case {
    const char* what;
    int kind;
    uint32_t refusedPools;  // bits of the pools the device refuses
    std::vector<double> pools;  // the pools asked for, in order
    std::vector<std::string> steps;  // the step messages
    bool made;
  };
  const std::string toManaged = "Failed allocate vertex stream. move to MANAGED POOL";
  const std::string toSystem = "Failed allocate vertex stream. move to SYSMEM POOL";
  const uint32_t all = 0xFFFFFFFFu;
  // Pools are 0 for default, 1 for managed and 2 for system memory. The ladder goes through
  // managed to system memory wherever it starts, so a start in system memory can ask for that pool
  // twice: 2, 1, 2. It stops at the first pool that is accepted, as in 2, 1 when managed memory
  // works.
  const Case cases[] = {
      {"from the default pool", 2, all, {0, 1, 2}, {toManaged, toSystem}, false},
      {"from system memory", 5, all, {2, 1, 2}, {toManaged, toSystem}, false},
      {"default refused", 2, poolBit(D3DPOOL_DEFAULT), {0, 1}, {toManaged}, true},
      {"default and managed refused", 2, poolBit(D3DPOOL_DEFAULT) | poolBit(D3DPOOL_MANAGED),
       {0, 1, 2}, {toManaged, toSystem}, true},
      {"system memory refused once", 5, poolBit(D3DPOOL_SYSTEMMEM), {2, 1}, {toManaged}, true},
  };
  start();
  for (const Case& c : cases) {
    video->device.vertexProcessing = c.kind;
    // The last field limits the refusal to certain pools, and the -1 lets it repeat without a
    // count, so the outcome depends on the pool alone.
    d3d9Script().failures["CreateVertexBuffer"] = {D3DERR_OUTOFVIDEOMEMORY, 0, -1, c.refusedPools};
    clearD3D9Calls();
    log.clear();
    DxStreamBuffer buffer;
    EXPECT_EQ(c.made, buffer.allocateVertices(device(), 4, 20, 0, 0)) << c.what;
    std::vector<double> pools;
    for (const auto& args : argsOf("CreateVertexBuffer")) pools.push_back(args[3]);
    EXPECT_EQ(c.pools, pools) << c.what;
    std::vector<std::string> expected = c.steps;
    // The closing error appears when the whole ladder has failed. After a late success the step
    // messages stay in the log on their own.
    if (!c.made) {
      expected.push_back("Can't allocate vertex stream [80 bytes]: " +
                         std::string(d3dErrorText(D3DERR_OUTOFVIDEOMEMORY)));
    }
    EXPECT_EQ(expected, log.texts()) << c.what;
    for (const LogMessage& m : log.messages()) EXPECT_EQ(LOG_SYSERROR, m.level) << m.text;
    EXPECT_EQ(c.made, buffer.buffer != nullptr) << c.what;
    // 4 vertices of 20 bytes; a failed allocation leaves the size at 0.
    EXPECT_EQ(c.made ? 80 : 0, buffer.byteSize) << c.what;
    if (c.made) {
      // The wrapper must record the pool that was accepted in the end, not the one it started
      // with.
      EXPECT_EQ(D3DPOOL(c.pools.back()), buffer.pool) << c.what;
    }
    buffer.release();
  }
}

TEST_F(DxStreamBufferTest, AllocatingAgainReleasesTheOldBufferFirst) {
  start();
  DxStreamBuffer buffer;
  ASSERT_TRUE(buffer.allocateVertices(device(), 4, 20, 0, 0));
  const int live = liveD3D9ResourceCount();
  // Taken now because the next allocation releases this buffer, and its serial can't be read from
  // the wrapper afterwards.
  const int first = serialOf(buffer.buffer);
  ASSERT_TRUE(buffer.allocateVertices(device(), 8, 44, 18, 2));
  EXPECT_TRUE(log.has("Vertex stream already allocated. Re-allocate"));
  // One buffer went and one came, so the count is unchanged; a leak of the old one would raise it
  // by one.
  EXPECT_EQ(live, liveD3D9ResourceCount());
  EXPECT_NE(first, serialOf(buffer.buffer));
  // 352 bytes: size, stride and layout describe the new buffer, with nothing kept from the old 80
  // bytes.
  EXPECT_EQ(8 * 44, buffer.byteSize);
  EXPECT_EQ(18, buffer.layoutId);
  EXPECT_TRUE(buffer.release());
  EXPECT_EQ(live - 1, liveD3D9ResourceCount());
}

TEST_F(DxStreamBufferTest, LocksTakeTheWholeBufferWithTheNoOverwriteRule) {
  struct Case {
    uint32_t flags;  // the allocation's
    bool viaLock;    // `lock` rather than `lockWithFlags`
    uint32_t lockFlags;
    uint32_t sent;  // what the device is asked with
  };
  // On a dynamic buffer, lock turns flags of 0 into no-overwrite and passes other flags as given.
  // lockWithFlags sends what it gets, even 0, and a static buffer gets no added flag.
  const Case cases[] = {
      {2, true, 0, D3DLOCK_NOOVERWRITE},
      {2, true, D3DLOCK_DISCARD, D3DLOCK_DISCARD},
      {2, true, D3DLOCK_NOOVERWRITE, D3DLOCK_NOOVERWRITE},
      {2, false, 0, 0},
      {0, true, 0, 0},
  };
  start();
  for (const Case& c : cases) {
    DxStreamBuffer buffer;
    ASSERT_TRUE(buffer.allocateVertices(device(), 3, 20, 0, c.flags));
    clearD3D9Calls();
    void* data = c.viaLock ? buffer.lock(c.lockFlags) : buffer.lockWithFlags(c.lockFlags);
    ASSERT_NE(nullptr, data) << c.lockFlags;
    EXPECT_TRUE(buffer.locked);
    // Offset 0 and size 0: the whole buffer.
    EXPECT_EQ((std::vector<std::vector<double>>{{0, 0, double(c.sent)}}),
              argsOf("VertexBuffer::Lock"))
        << c.lockFlags;
    // The caller gets the buffer's own storage and not a copy, so writes through the pointer land
    // directly.
    EXPECT_EQ(bytesOf(buffer.buffer).data(), data);
    // A second lock gives nothing and leaves the first in place.
    EXPECT_EQ(nullptr, buffer.lock(c.lockFlags));
    EXPECT_EQ(nullptr, buffer.lockWithFlags(c.lockFlags));
    // The wrapper turns the extra locks away by itself; the device saw the first one alone.
    EXPECT_EQ(1u, d3d9Calls("VertexBuffer::Lock").size());
    EXPECT_TRUE(buffer.locked);
    EXPECT_TRUE(buffer.unlock());
    // A second unlock is refused in the same way, without a call to the device.
    EXPECT_FALSE(buffer.unlock());
    EXPECT_EQ(1u, d3d9Calls("VertexBuffer::Unlock").size());
    buffer.release();
  }
}

TEST_F(DxStreamBufferTest, AFailedLockGivesNullAndStaysUnlocked) {
  start();
  DxStreamBuffer buffer;
  // With no buffer allocated, a lock gives null too.
  EXPECT_EQ(nullptr, buffer.lock(0));
  ASSERT_TRUE(buffer.allocateVertices(device(), 3, 20, 0, 0));
  // The last number is how many calls fail: the lock and the writeAll below use up both, and the
  // third lock succeeds.
  d3d9Script().failures["VertexBuffer::Lock"] = {D3DERR_INVALIDCALL, 0, 2};
  log.clear();
  EXPECT_EQ(nullptr, buffer.lock(0));
  EXPECT_FALSE(buffer.locked);
  // The source has the full 60 bytes (3 * 20), so the refused lock is what makes the copy fail.
  EXPECT_FALSE(buffer.writeAll(std::vector<uint8_t>(60).data(), 0));
  // Failed locks are reported by the return value and not in the log, so callers must check it.
  EXPECT_TRUE(log.messages().empty());
  EXPECT_NE(nullptr, buffer.lock(0));
  // Released while still locked; the wrapper unlocks first.
  buffer.release();
}

TEST_F(DxStreamBufferTest, WriteAllCopiesTheWholeBufferUnderOneLock) {
  start();
  DxStreamBuffer buffer;
  ASSERT_TRUE(buffer.allocateVertices(device(), 3, 24, 2, 2));
  // No length is passed to writeAll: it copies the buffer's full size, so the source must hold at
  // least 3 * 24 = 72 bytes.
  std::vector<uint8_t> source(72);
  // Bytes 1 to 72 are distinct and non-zero, so a shifted or partial copy can't match by chance.
  std::iota(source.begin(), source.end(), uint8_t(1));
  clearD3D9Calls();
  ASSERT_TRUE(buffer.writeAll(source.data(), D3DLOCK_DISCARD));
  EXPECT_EQ(source, bytesOf(buffer.buffer));
  EXPECT_EQ((std::vector<std::vector<double>>{{0, 0, double(D3DLOCK_DISCARD)}}),
            argsOf("VertexBuffer::Lock"));
  EXPECT_EQ(1u, d3d9Calls("VertexBuffer::Unlock").size());
  EXPECT_FALSE(buffer.locked);
  buffer.release();
}

TEST_F(DxStreamBufferTest, ReleaseGivesTheBufferBackAndKeepsTheCounts) {
  start();
  DxStreamBuffer buffer;
  EXPECT_FALSE(buffer.release());
  // Releasing an empty wrapper returns false and does not touch the device.
  EXPECT_TRUE(d3d9Calls().empty());
  ASSERT_TRUE(buffer.allocateVertices(device(), 5, 32, 4, 2));
  const int live = liveD3D9ResourceCount();
  // Leaves the buffer locked on purpose for the release below.
  ASSERT_NE(nullptr, buffer.lock(0));
  clearD3D9Calls();
  EXPECT_TRUE(buffer.releaseBuffer());
  // A locked buffer is unlocked before it goes.
  EXPECT_EQ(1u, d3d9Calls("VertexBuffer::Unlock").size());
  EXPECT_FALSE(buffer.locked);
  EXPECT_EQ(live - 1, liveD3D9ResourceCount());
  EXPECT_EQ(nullptr, buffer.buffer);
  EXPECT_EQ(0, buffer.byteSize);
  // The description outlives the buffer, so whether one exists must be judged by the pointer or by
  // byteSize, not by the counts.
  EXPECT_EQ(5, buffer.vertexCount);
  EXPECT_EQ(32, buffer.stride);
  EXPECT_EQ(4, buffer.layoutId);
  EXPECT_EQ(uint32_t(520), buffer.usage);
  EXPECT_FALSE(buffer.release());
}

TEST_F(DxStreamBufferTest, BindingAnEmptyBufferIsAnError) {
  start();
  DxStreamBuffer buffer;
  EXPECT_FALSE(buffer.bindVertexStream());
  // The leading space belongs to the message, and the lookup compares exact text. An index buffer
  // in the same state stays silent.
  EXPECT_EQ(LOG_ERROR, levelOf(" DX Vertex stream not allocated"));
}

TEST_F(DxStreamBufferTest, BindingReachesTheDeviceAtTheNextFlushOnly) {
  start();
  // The declarations must exist before binding, because the binding selects the one for the
  // buffer's layout, here 4.
  ASSERT_TRUE(table->create());
  DxStreamBuffer buffer;
  ASSERT_TRUE(buffer.allocateVertices(device(), 4, 32, 4, 0));
  clearD3D9Calls();
  ASSERT_TRUE(buffer.bindVertexStream());
  EXPECT_TRUE(d3d9Calls("SetStreamSource").empty());
  core.stateCache->flush();
  // Stream 0, the buffer, offset 0 and the stride the buffer was allocated with.
  EXPECT_EQ((std::vector<std::vector<double>>{{0, double(serialOf(buffer.buffer)), 0, 32}}),
            argsOf("SetStreamSource"));
  EXPECT_EQ(table->declaration(4), softDevice()->boundDeclaration());
  // Bound again unchanged, nothing more is sent.
  clearD3D9Calls();
  // The cache compares the new binding with what it last sent, so the repeat costs no device
  // calls.
  ASSERT_TRUE(buffer.bindVertexStream());
  core.stateCache->flush();
  EXPECT_TRUE(d3d9Calls("SetStreamSource").empty());
  EXPECT_TRUE(d3d9Calls("SetVertexDeclaration").empty());
  // Unbinds the stream and flushes before the release, so neither the cache nor the device still
  // has the buffer bound when it goes.
  core.stateCache->setVertexStream(nullptr, kNoVertexLayout, 0);
  core.stateCache->flush();
  buffer.release();
}

}  // namespace dx_stream_buffer_tests
