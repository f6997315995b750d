// Particle attachments: the 444-byte record, lists of them, the lower-cased
// names and the XML element.
#include "geometry/particle_attachment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "core/xml_writer.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_streams.h"

namespace {

ParticleAttachment torch() {
  ParticleAttachment a;
  a.name = "Fire";
  a.particle = "Smoke";
  a.bone = "Hand";
  a.local = Matrix34(1.0f);
  a.local.t = Vector3(0.0f, 1.0f, 2.0f);
  a.size = Vector3(1.0f, 2.0f, 0.5f);
  return a;
}

// A name field: the text, then zeros up to 128 bytes.
std::string nameField(const std::string& text) {
  // The text may be at most 128 characters long: 128 - text.size() is unsigned and would wrap to a
  // huge count beyond that.
  return text + std::string(128 - text.size(), '\0');
}

// Twelve little-endian floats, 48 bytes: the three identity axis rows, then the translation.
// 0000803f is 1.0f and 00000040 is 2.0f, so the last three words read (0, 1, 2).
const char* kTorchMatrix =
    "0000803f 00000000 00000000 00000000 0000803f 00000000 00000000 00000000 0000803f "
    "00000000 0000803f 00000040";

// The expected record is built by hand, apart from the writer. The names start at 0, 128 and 256,
// the matrix at 384 and the size at 432: 3 * 128 + 48 + 12 = 444 bytes.
std::string torchBytes() {
  return nameField("Fire") + nameField("Smoke") + nameField("Hand") + hex(kTorchMatrix) +
         hex("0000803f 00000040 0000003f");
}

std::string writtenAttachment(const ParticleAttachment& a) {
  MemoryStream out;
  EXPECT_EQ(ParticleAttachment::kRecordBytes, writeParticleAttachment(a, out));
  return streamBytes(out);
}

// Fills the caller's object in place, so a test can pass one with old values and see them
// replaced.
int32_t readAttachment(ParticleAttachment& a, const std::string& bytes) {
  MemoryStream in;
  fillStream(in, bytes);
  return readParticleAttachment(a, in);
}

}  // namespace

TEST(ParticleAttachment, RecordWritesTheFieldTable) {
  const std::string expected = torchBytes();
  ASSERT_EQ(size_t(ParticleAttachment::kRecordBytes), expected.size());
  EXPECT_EQ(hexOf(expected), hexOf(writtenAttachment(torch())));
}

TEST(ParticleAttachment, RecordReadsBackEveryField) {
  ParticleAttachment a;
  // Longer than "Fire", so a read that overwrote the characters without shortening the string
  // would leave a visible tail.
  a.name = "stale-and-longer";
  ASSERT_EQ(ParticleAttachment::kRecordBytes, readAttachment(a, torchBytes()));
  EXPECT_EQ("Fire", a.name);
  EXPECT_EQ("Smoke", a.particle);
  EXPECT_EQ("Hand", a.bone);
  EXPECT_EQ(Vector3(1.0f, 0.0f, 0.0f), a.local.axes.row[0]);
  EXPECT_EQ(Vector3(0.0f, 0.0f, 1.0f), a.local.axes.row[2]);
  EXPECT_EQ(Vector3(0.0f, 1.0f, 2.0f), a.local.t);
  EXPECT_EQ(Vector3(1.0f, 2.0f, 0.5f), a.size);
}

TEST(ParticleAttachment, NamesKeepAtMost127Characters) {
  // A stored field without a terminator; bytes after a terminator are
  // ignored.
  std::string bytes = torchBytes();
  bytes.replace(0, 128, std::string(128, 'n'));
  // The explicit length 5 keeps the embedded zero; without it the literal would end at "ab" and
  // there would be no bytes after the terminator to ignore.
  bytes.replace(128, 128, nameField(std::string("ab\0cd", 5)));
  ParticleAttachment a;
  ASSERT_EQ(ParticleAttachment::kRecordBytes, readAttachment(a, bytes));
  EXPECT_EQ(std::string(127, 'n'), a.name);
  EXPECT_EQ("ab", a.particle);
  EXPECT_EQ("Hand", a.bone);
  EXPECT_EQ(Vector3(1.0f, 2.0f, 0.5f), a.size);

  // A 200-character name is written cut, with its terminator, and the rest
  // of the record keeps its offsets.
  ParticleAttachment longName = torch();
  longName.bone = std::string(200, 'b');
  const std::string cut = writtenAttachment(longName);
  // The third name starts at 256. Of the 200 characters 127 survive and byte 383 is the zero, so
  // the matrix still begins at 384.
  EXPECT_EQ(nameField(std::string(127, 'b')), cut.substr(256, 128));
  EXPECT_EQ(torchBytes().substr(384), cut.substr(384));
}

TEST(ParticleAttachment, ShortRecordsFail) {
  const std::string bytes = torchBytes();
  // The cuts fall before any byte, inside the first name (3, 127), inside the bone (300), inside
  // the matrix (400) and one byte short of the end, in the last size float.
  for (size_t cut : {size_t(0), size_t(3), size_t(127), size_t(300), size_t(400),
                     bytes.size() - 1}) {
    SCOPED_TRACE(cut);
    ParticleAttachment a;
    EXPECT_LT(readAttachment(a, bytes.substr(0, cut)), 0);
  }
}

TEST(ParticleAttachment, LowerCaseNames) {
  ParticleAttachment a = torch();
  a.lowerCaseNames();
  EXPECT_EQ("fire", a.name);
  EXPECT_EQ("smoke", a.particle);
  EXPECT_EQ("hand", a.bone);

  // Windows-1251 capitals fold as well.
  ParticleAttachment cyrillic;
  // Capitals here lie 0x20 below their small letters, so C0 becomes E0. The hyphen ends the hex
  // escape and must come through unchanged.
  cyrillic.name = "\xC0\xC1-Z";
  cyrillic.lowerCaseNames();
  EXPECT_EQ("\xE0\xE1-z", cyrillic.name);
}

TEST(ParticleAttachment, XmlElement) {
  XmlNode root("particles");
  torch().writeXml(root, 4);
  ASSERT_EQ(1u, root.children().size());
  const XmlNode& particle = *root.children()[0];
  EXPECT_EQ("particle", particle.name());
  const char* const attributes[][2] = {
      {"No", "4"}, {"name", "Fire"}, {"particle", "Smoke"}, {"bone", "Hand"}};
  ASSERT_EQ(4u, particle.attributes().size());
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(attributes[i][0], particle.attributes()[i].name);
    EXPECT_EQ(attributes[i][1], particle.attributes()[i].value);
  }
  ASSERT_EQ(2u, particle.children().size());
  const XmlNode& local = *particle.children()[0];
  EXPECT_EQ("local", local.name());
  ASSERT_EQ(4u, local.children().size());
  const char* const rows[] = {"v-x", "v-y", "v-z", "c"};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(rows[i], local.children()[i]->name());
  EXPECT_EQ("2.000000", local.children()[3]->attributes()[3].value);

  const XmlNode& size = *particle.children()[1];
  EXPECT_EQ("size", size.name());
  const char* const vector[][2] = {
      {"class", "Vector"}, {"x", "1.000000"}, {"y", "2.000000"}, {"z", "0.500000"}};
  ASSERT_EQ(4u, size.attributes().size());
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(vector[i][0], size.attributes()[i].name);
    EXPECT_EQ(vector[i][1], size.attributes()[i].value);
  }
}

TEST(ParticleAttachment, ListCountIsCheckedAgainstTheBytesLeft) {
  ParticleAttachment second = torch();
  second.name = "spark";
  MemoryStream out;
  ASSERT_EQ(4 + 2 * 444, writeParticleAttachments({torch(), second}, out));
  const std::string bytes = streamBytes(out);
  EXPECT_EQ(hex("02000000") + torchBytes(), bytes.substr(0, 4 + 444));

  MemoryStream in;
  fillStream(in, bytes);
  std::vector<ParticleAttachment> list;
  ASSERT_EQ(4 + 2 * 444, readParticleAttachments(list, in));
  ASSERT_EQ(2u, list.size());
  EXPECT_EQ("spark", list[1].name);

  struct Case {
    const char* what;
    std::string bytes;
  };
  // In turn: a count of 0x7fffffff; three records asked for with 888 bytes left where 1332 are
  // needed; a second record of 443 bytes; two bytes where the count takes four.
  const Case cases[] = {
      {"a count far beyond the bytes", hex("ffffff7f") + bytes.substr(4)},
      {"one more than present", hex("03000000") + bytes.substr(4)},
      {"cut inside the second record", bytes.substr(0, bytes.size() - 1)},
      {"no count", hex("0200")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryStream bad;
    fillStream(bad, c.bytes);
    std::vector<ParticleAttachment> fresh;
    EXPECT_LT(readParticleAttachments(fresh, bad), 0);
    EXPECT_TRUE(fresh.empty());
    EXPECT_EQ(0u, fresh.capacity()) << "sized before the bytes were checked";
  }

  MemoryStream empty;
  fillStream(empty, hex("00000000"));
  // The list starts with one entry, so a zero count has to clear what was there and not merely add
  // nothing.
  list.assign(1, torch());
  EXPECT_EQ(4, readParticleAttachments(list, empty));
  EXPECT_TRUE(list.empty());
}

TEST(ParticleAttachment, MutatedRecordsEndInAnErrorOrARecord) {
  MemoryStream out;
  ASSERT_GT(writeParticleAttachments({torch(), torch()}, out), 0);
  const std::string seed = streamBytes(out);
  uint32_t state = 7u;
  auto next = [&state]() {
    // Unsigned arithmetic wraps, and the fixed seed makes a failing input repeat in the same
    // build. The low eight bits are dropped because they have short periods in such a generator.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  int clean = 0;
  for (int i = 0; i < 500; ++i) {
    std::string bytes = seed;
    // For the 892-byte seed the new length is 0 to 899, so records get cut as well as padded. C++
    // leaves the order of the two next() calls open, so another compiler may produce other inputs.
    bytes.resize(next() % (bytes.size() + 8), char(next()));
    for (int flips = 1 + int(next() % 6); flips > 0 && !bytes.empty(); --flips) {
      // Flips land in the count more often, where they matter most.
      const size_t at = (next() % 3 == 0) ? next() % 4 : next() % bytes.size();
      // A pick for the count is 0 to 3, which can lie past the end of a shorter input, hence the
      // test before the write.
      if (at < bytes.size()) bytes[at] = char(next());
    }
    MemoryStream in;
    fillStream(in, bytes);
    std::vector<ParticleAttachment> list;
    const int32_t result = readParticleAttachments(list, in);
    EXPECT_LE(result, int32_t(bytes.size()));
    if (result < 0) {
      EXPECT_TRUE(list.empty());
    } else {
      ++clean;
      EXPECT_EQ(4 + int32_t(list.size()) * ParticleAttachment::kRecordBytes, result);
    }
    for (const ParticleAttachment& a : list) {
      EXPECT_LE(a.name.size(), 127u);
      EXPECT_LE(a.particle.size(), 127u);
      EXPECT_LE(a.bone.size(), 127u);
    }
  }
  // The loop has to reach both ends to mean anything.
  EXPECT_GT(clean, 0);
  EXPECT_LT(clean, 500);
}
