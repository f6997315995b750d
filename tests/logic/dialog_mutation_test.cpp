// Damaged compiled dialogs: names too long for their fields, counts the
// file cannot hold, files cut anywhere, and a deterministic mutation loop.
// Every read either succeeds or fails with its log line; none may crash.
#include <gtest/gtest.h>

#include <string>

#include "core/memory_stream.h"
#include "logic/dialog_package.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

constexpr ResourceKind kDlgMutationKind{"dialog", "dialog", ".dlg", "", "", ".xls", ""};

// One label "l" of one phrase "p" (delay 1.0) with one voice command of
// object "o" and text "t" and one skip command (look, no object, no text).
// The offsets of the fields that the cases below change are noted.
std::string dlgMutationSeed() {
  return hex("01 00 00 00")     //  0 label count
         + hex("01 00 00 00")   //  4 phrase count
         + hex("01") + "p"      //  8 phrase id length
         + hex("00 00 80 3f")   // 10 delay
         + hex("01 00 00 00")   // 14 command count
         + hex("00 00 00 00")   // 18 command delay
         + hex("01 00") + "o"   // 22 object length
         + hex("02 00 00 00")   // 25 kind
         + hex("01 00") + "t"   // 29 text length
         + hex("01 00 00 00")   // 32 skip count
         + hex("00 00 00 00")   // 36 skip delay
         + hex("00 00")         // 40 object length
         + hex("09 00 00 00")   // 42 kind
         + hex("00 00")         // 46 text length
         + hex("01") + "l";     // 48 label id length
}

struct DlgReadOutcome {
  int32_t result = 0;
  bool hasPackage = false;
  bool packageMessage = false;  // "Can't read dialog [name]"
  bool dataMessage = false;     // "Can't read dialog DATA"
};

DlgReadOutcome dlgReadThroughHolder(const std::string& bytes) {
  ResourceHolder<ZelkDialogData> holder(kDlgMutationKind, "talk");
  MemoryStream stream;
  fillStream(stream, bytes);
  LogCapture log;
  DlgReadOutcome outcome;
  outcome.result = readDialogPackage(holder.name(), stream, holder);
  outcome.hasPackage = holder.resource != nullptr;
  outcome.packageMessage = log.has("Can't read dialog [talk]");
  outcome.dataMessage = log.has("Can't read dialog DATA");
  return outcome;
}

std::string dlgPatched(std::string bytes, size_t at, const std::string& with) {
  bytes.replace(at, with.size(), with);
  return bytes;
}

TEST(DialogMutation, TheSeedReads) {
  const DlgReadOutcome outcome = dlgReadThroughHolder(dlgMutationSeed());
  EXPECT_EQ(int32_t(dlgMutationSeed().size()), outcome.result);
  EXPECT_TRUE(outcome.hasPackage);
  EXPECT_FALSE(outcome.packageMessage);
}

TEST(DialogMutation, NameLengthsAbove127FailTheRead) {
  struct Case {
    const char* name;
    std::string bytes;
    bool reads;
  };
  const std::string seed = dlgMutationSeed();
  // A length of exactly 127 with its 127 bytes in place reads.
  std::string longPhrase = seed;
  longPhrase.replace(8, 2, hex("7f") + std::string(127, 'p'));
  std::string longObject = seed;
  longObject.replace(22, 3, hex("7f 00") + std::string(127, 'o'));
  std::string longLabel = seed;
  longLabel.replace(48, 2, hex("7f") + std::string(127, 'l'));
  // Lengths above 127, with enough bytes behind them to be taken.
  const std::string tail(300, 'x');
  const Case cases[] = {
      {"phrase id of 127", longPhrase, true},
      {"object of 127", longObject, true},
      {"label id of 127", longLabel, true},
      {"phrase id of 128", dlgPatched(seed, 8, hex("80")) + tail, false},
      {"phrase id of 255", dlgPatched(seed, 8, hex("ff")) + tail, false},
      {"object of 128", dlgPatched(seed, 22, hex("80 00")) + tail, false},
      {"object of 256", dlgPatched(seed, 22, hex("00 01")) + tail, false},
      {"skip object of 200", dlgPatched(seed, 40, hex("c8 00")) + tail, false},
      {"label id of 128", dlgPatched(seed, 48, hex("80")) + tail, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DlgReadOutcome outcome = dlgReadThroughHolder(c.bytes);
    EXPECT_EQ(c.reads, outcome.result >= 0);
    EXPECT_EQ(c.reads, outcome.hasPackage);
    EXPECT_EQ(!c.reads, outcome.packageMessage);
    EXPECT_EQ(!c.reads, outcome.dataMessage);
  }
}

TEST(DialogMutation, CountsTheFileCannotHoldFailTheRead) {
  struct Case {
    const char* name;
    std::string bytes;
    bool reads;
    bool inLabel;  // the failure is inside a label ("DATA")
  };
  const std::string seed = dlgMutationSeed();
  const Case cases[] = {
      // A label of no phrases and an empty id is 5 bytes.
      {"one smallest label", hex("01 00 00 00  00 00 00 00  00"), true, false},
      {"two labels in five bytes", hex("02 00 00 00  00 00 00 00  00"), false, false},
      {"label count ffffffff", dlgPatched(seed, 0, hex("ff ff ff ff")), false, false},
      {"label count 80000000", dlgPatched(seed, 0, hex("00 00 00 80")), false, false},
      {"phrase count ffffffff", dlgPatched(seed, 4, hex("ff ff ff ff")), false, true},
      {"phrase count 4", dlgPatched(seed, 4, hex("04 00 00 00")), false, true},
      {"command count ffffffff", dlgPatched(seed, 14, hex("ff ff ff ff")), false, true},
      {"command count 3", dlgPatched(seed, 14, hex("03 00 00 00")), false, true},
      {"skip count 7fffffff", dlgPatched(seed, 32, hex("ff ff ff 7f")), false, true},
      {"skip count 2", dlgPatched(seed, 32, hex("02 00 00 00")), false, true},
      {"text length ffff", dlgPatched(seed, 29, hex("ff ff")), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DlgReadOutcome outcome = dlgReadThroughHolder(c.bytes);
    EXPECT_EQ(c.reads, outcome.result >= 0);
    EXPECT_EQ(c.reads, outcome.hasPackage);
    EXPECT_EQ(!c.reads, outcome.packageMessage);
    EXPECT_EQ(c.inLabel, outcome.dataMessage);
  }
}

TEST(DialogMutation, AFileCutAnywhereFailsCleanly) {
  const std::string seed = dlgMutationSeed();
  for (size_t cut = 0; cut < seed.size(); ++cut) {
    SCOPED_TRACE(cut);
    const DlgReadOutcome outcome = dlgReadThroughHolder(seed.substr(0, cut));
    EXPECT_LT(outcome.result, 0);
    EXPECT_FALSE(outcome.hasPackage);
    EXPECT_TRUE(outcome.packageMessage);
    // The label count fails by itself until the bytes after it could hold
    // one smallest label (5); from there the failing label is named.
    EXPECT_EQ(cut >= 9, outcome.dataMessage);
  }
}

TEST(DialogMutation, MutatedFilesReadOrFailWithTheirMessage) {
  const std::string seed = dlgMutationSeed();
  StreamMutator mutator(0x64a1u);
  int reads = 0;
  int fails = 0;
  for (int i = 0; i < 20000; ++i) {
    // The mutator's count lands on one of the four counts in turn.
    static const size_t kCountAt[] = {0, 4, 14, 32};
    const std::string bytes = mutator.mutate(seed, kCountAt[i % 4]);
    ResourceHolder<ZelkDialogData> holder(kDlgMutationKind, "m");
    MemoryStream stream;
    fillStream(stream, bytes);
    LogCapture log;
    const int32_t result = readDialogPackage(holder.name(), stream, holder);
    if (result < 0) {
      ++fails;
      ASSERT_EQ(nullptr, holder.resource) << hexOf(bytes);
      ASSERT_TRUE(log.has("Can't read dialog [m]")) << hexOf(bytes);
      continue;
    }
    ++reads;
    ASSERT_NE(nullptr, holder.resource) << hexOf(bytes);
    ASSERT_LE(result, int32_t(bytes.size()));
    // What was read writes and reads back to the same bytes (unless a
    // damaged kind 0 is refused by the writer).
    MemoryStream again;
    if (holder.resource->package.write(again) < 0) {
      ASSERT_TRUE(log.has("Can't write invalid dialog command")) << hexOf(bytes);
      continue;
    }
    const std::string written = streamBytes(again);
    again.seekTo(0);
    DialogPackage back;
    ASSERT_EQ(int32_t(written.size()), back.read(again)) << hexOf(bytes);
    MemoryStream third;
    ASSERT_GE(back.write(third), 0);
    ASSERT_EQ(written, streamBytes(third)) << hexOf(bytes);
  }
  // The loop exercised both ways.
  EXPECT_GT(reads, 100);
  EXPECT_GT(fails, 100);
}

}  // namespace
