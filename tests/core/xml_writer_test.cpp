// The XML writer: element names, escaping, attribute quoting, element endings
// and the document's file.
#include "core/xml_writer.h"

#include <gtest/gtest.h>

#include "core/memory_stream.h"
#include "platform/files.h"
#include "tests/support/test_support.h"

namespace {

// Compares the XML writer's output byte for byte, from single escaped characters up to a finished
// file on disk. The helper here writes a node at a given depth into a memory stream, requires a
// positive result and hands the bytes back as a string. The document tests write into a temporary
// folder instead and read the file back, which brings the path and the file attributes into the
// comparison. Line breaks and indents are part of the expected strings, so a change of layout
// fails too.
std::string written(const XmlNode& node, int depth = 0) {
  MemoryStream stream;
  EXPECT_GT(node.write(stream, depth), 0);
  return std::string(reinterpret_cast<const char*>(stream.buffer()), size_t(stream.size()));
}

}  // namespace

TEST(XmlWriter, EscapesTextByteByByte) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain text 123", "plain text 123"},
      {"a&b", "a&amp;b"},
      {"say \"hi\"", "say &quot;hi&quot;"},
      {"<tag>", "&lt;tag&gt;"},
      {"wow!", "wow&#x0021;"},
      {"it's", "it's"},
      {"tab\there", "tab&#x0009;here"},
      {"\x7f", "&#x007F;"},
      {"\xC0\xFF", "&#x0410;&#x044F;"},  // Cyrillic A and ya in Windows-1251
  };
  // A reference carries the Unicode code point and not the byte: 0xC0 becomes 0410. The apostrophe
  // passes unescaped, which is why attribute quoting has to look at the value.
  for (const auto& c : cases) EXPECT_EQ(c.out, xmlEscape(c.in)) << c.in;
}

TEST(XmlWriter, ElementNamesLoseTheirBlanks) {
  XmlNode node("my node\twith\r\nbreaks");
  // CR and LF are replaced one by one, so the pair leaves two underscores.
  EXPECT_EQ("my_node_with__breaks", node.name());
  XmlNode empty("my node");
  EXPECT_EQ("\r\n<my_node/>", written(empty));
  EXPECT_EQ(127u, XmlNode(std::string(200, 'n')).name().size());
}

TEST(XmlWriter, QuotesAttributesByTheirContent) {
  XmlNode node("var");
  node.setAttribute("id", "%s", "plain");
  node.setAttribute("apos", "%s", "it's");
  node.setAttribute("quote", "%s", "say \"x\"");
  // Only an apostrophe switches the delimiter to double quotes; a double quote is escaped and
  // keeps the single ones.
  EXPECT_EQ("\r\n<var id='plain' apos=\"it's\" quote='say &quot;x&quot;'/>", written(node));
}

TEST(XmlWriter, SettingAnAttributeAgainKeepsItsPlace) {
  XmlNode node("n");
  node.setAttribute("a", "%i", 1);
  node.setAttribute("b", "%i", 2);
  node.setAttribute("a", "%i", 3);
  ASSERT_EQ(2u, node.attributes().size());
  EXPECT_EQ("a", node.attributes()[0].name);
  EXPECT_EQ("3", node.attributes()[0].value);
  EXPECT_EQ("\r\n<n a='3' b='2'/>", written(node));
}

// Text keeps the closing tag on the same line, children push it onto its own line at the element's
// depth, and an element with neither closes itself. Each depth adds two blanks.
TEST(XmlWriter, EndsElementsByWhatTheyHold) {
  XmlNode text("value");
  text.setText("%s & %i", "x", 5);
  EXPECT_EQ("\r\n  <value>x &amp; 5</value>", written(text, 1));

  XmlNode parent("globals");
  XmlNode* child = parent.addChild("var");
  child->addTextChild("value", "%f", 0.5);
  parent.addChild("empty");
  EXPECT_EQ(
      "\r\n  <globals>"
      "\r\n    <var>"
      "\r\n      <value>0.500000</value>"
      "\r\n    </var>"
      "\r\n    <empty/>"
      "\r\n  </globals>",
      written(parent, 1));

  parent.clear();
  EXPECT_TRUE(parent.children().empty());
  EXPECT_EQ("\r\n<globals/>", written(parent));
}

TEST(XmlWriter, LongTextsAreCutToTheWorkingBlock) {
  XmlNode node("n");
  std::string big(5000, 'x');
  node.setText("%s", big.c_str());
  EXPECT_EQ(2559u, node.text().size());
  std::string longFormat(3000, 'y');
  node.setText("%s", longFormat.c_str());
  EXPECT_EQ(2559u, node.text().size());
  // Here the long text is the format itself, without any conversion, and it comes through whole;
  // the cut above hits text put in through %s.
  node.setText(longFormat.c_str());
  EXPECT_EQ(3000u, node.text().size());
}

TEST(XmlWriter, WritesTheDocumentWithItsHeader) {
  TempDir dir;
  XmlDocument doc;
  XmlNode* root = doc.addRoot("globals");
  root->addChild("var")->setAttribute("id", "%s", "a");
  XmlNode extra("extra");
  ASSERT_TRUE(doc.write(true, dir.enginePath("out\\dump.txt"), "objects.dtd", "view.xsl", &extra));
  EXPECT_EQ(dir.enginePath("out\\dump.xml"), doc.path());
  // The empty line before the root comes from two breaks: one ends the header, the other starts
  // the element.
  EXPECT_EQ(
      "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\r\n"
      "<!DOCTYPE objects SYSTEM \"objects.dtd\">\r\n"
      "<?xml-stylesheet type='text/xsl' href='view.xsl'?>\r\n"
      "\r\n  <globals>"
      "\r\n    <var id='a'/>"
      "\r\n  </globals>"
      "\r\n  <extra/>",
      dir.readFile("out/dump.xml"));
  EXPECT_EQ(platform::FILE_ATTRIBUTE_NORMAL,
            platform::GetFileAttributesA(doc.path().c_str()));
}

TEST(XmlWriter, AnInvisibleDocumentIsAHiddenSystemFile) {
  TempDir dir;
  XmlDocument doc;
  doc.addRoot("r");
  ASSERT_TRUE(doc.write(false, dir.enginePath("hidden"), "", "", nullptr));
  // An empty DTD name drops the DOCTYPE line, while an empty stylesheet name still gives its line.
  EXPECT_EQ(
      "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\r\n"
      "<?xml-stylesheet type='text/xsl' href=''?>\r\n"
      "\r\n  <r/>",
      dir.readFile("hidden.xml"));
  uint32_t attributes = platform::GetFileAttributesA(doc.path().c_str());
  EXPECT_EQ(platform::FILE_ATTRIBUTE_HIDDEN | platform::FILE_ATTRIBUTE_SYSTEM, attributes);
}

TEST(XmlWriter, NothingIsWrittenWithoutAPathOrAFolder) {
  XmlDocument doc;
  doc.addRoot("r");
  EXPECT_FALSE(doc.write(true, "", "", "", nullptr));
  TempDir dir;
  dir.writeFile("blocker", "x");
  // A plain file stands where a folder is needed, so the path cannot be created.
  EXPECT_FALSE(doc.write(true, dir.enginePath("blocker\\sub\\file"), "", "", nullptr));
}
