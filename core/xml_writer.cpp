/*
 * Builds a tree of elements in memory and writes it to a file as text. Attribute values and texts
 * are formatted and escaped when they are set, so XmlNode::write emits the stored strings as they
 * are. XmlDocument::write opens the file, writes the header lines, then the roots, which recurse
 * into their children. put and putf return byte counts that addCount adds to a total, and its
 * false result stops the writing.
 */
#include "core/xml_writer.h"

#include <cstdarg>
#include <cstring>

#include "core/folders.h"
#include "core/text_format.h"
#include "core/win_file_stream.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

constexpr size_t kNameMax = 127;
constexpr size_t kPieceMax = 2047;

std::string cut(const std::string& text, size_t max) {
  return text.size() > max ? text.substr(0, max) : text;
}

int32_t put(DataStream& stream, const std::string& text) {
  if (text.empty()) return 0;
  return stream.writeExact(text.data(), int32_t(text.size()));
}

// One formatted piece of output, at most 2047 bytes.
int32_t putf(DataStream& stream, const char* format, ...) LOG_PRINTF(2, 3);
int32_t putf(DataStream& stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formatBounded(kPieceMax, format, args);
  va_end(args);
  return put(stream, text);
}

// A dot counts as the start of an extension only after the last separator: "out/dump.txt" gives
// "out/dump.xml", but "a.b/dump" gives "a.b/dump.xml".
std::string withXmlExtension(const std::string& path) {
  size_t sep = path.find_last_of("\\/");
  size_t dot = path.rfind('.');
  if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) {
    return path.substr(0, dot) + ".xml";
  }
  return path + ".xml";
}

}  // namespace

// Escaping twice changes the text, since the '&' of an entity is escaped again: "&lt;" would
// become "&amp;lt;". Callers must pass raw text.
std::string xmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    switch (c) {
      // The continue goes to the next character of the loop, past the numeric form below.
      case '&': out += "&amp;"; continue;
      case '"': out += "&quot;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      default: break;
    }
    if (c >= 0x20 && c <= 0x7E && c != '!') {
      out += char(c);
    } else {
      // A line feed, for example, becomes "&#x000A;", which is 8 characters and fits the bound of
      // 16.
      out += formatText(16, "&#x%04X;", unsigned(platform::ansiToWideChar(c)));
    }
  }
  return out;
}

XmlNode::XmlNode(const std::string& name) : m_name(cut(name, kNameMax)) {
  for (char& c : m_name) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') c = '_';
  }
}

// The node owns the child; the returned pointer outlives later additions, because the vector holds
// pointers, and ends with clear() or the node itself.
XmlNode* XmlNode::addChild(const std::string& name) {
  m_children.push_back(std::make_unique<XmlNode>(name));
  return m_children.back().get();
}

void XmlNode::setAttribute(const char* name, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string value = xmlEscape(formatBounded(kPieceMax, format, args));
  va_end(args);
  // The key is cut before the search, so two long names that share their first 127 characters are
  // the same attribute. Blanks are not replaced here, unlike in element names.
  std::string key = cut(name ? name : "", kNameMax);
  for (auto& a : m_attributes) {
    if (a.name == key) {
      a.value = std::move(value);
      return;
    }
  }
  m_attributes.push_back(XmlAttribute{key, std::move(value)});
}

void XmlNode::setText(const char* format, ...) {
  if (!format) return;
  size_t length = std::strlen(format);
  // The bound grows with the format: a format of 100 characters allows 2559 characters of output,
  // one of 3000 allows 3511.
  size_t block = length < 2048 ? 2560 : length + 512;
  va_list args;
  va_start(args, format);
  m_text = xmlEscape(formatBounded(block - 1, format, args));
  va_end(args);
}

XmlNode* XmlNode::addTextChild(const std::string& name, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formatBounded(kPieceMax, format, args);
  va_end(args);
  XmlNode* child = addChild(name);
  // Stored directly, not through setText, which would read a '%' in the finished text as a format
  // again.
  child->m_text = xmlEscape(text);
  return child;
}

void XmlNode::clear() {
  m_attributes.clear();
  m_children.clear();
  m_text.clear();
}

int32_t XmlNode::write(DataStream& stream, int depth) const {
  std::string indent(size_t(depth > 0 ? depth : 0) * 2, ' ');
  int32_t total = 0;
  if (!addCount(total, putf(stream, "\r\n%s<%s", indent.c_str(), m_name.c_str()))) return total;
  for (const auto& a : m_attributes) {
    // Escaping leaves apostrophes alone but turns double quotes into &quot;, so a value with an
    // apostrophe is put in double quotes: it's becomes "it's".
    const char* form = a.value.find('\'') != std::string::npos ? " %s=\"%s\"" : " %s='%s'";
    if (!addCount(total, putf(stream, form, a.name.c_str(), a.value.c_str()))) return total;
  }
  bool open = !m_children.empty() || !m_text.empty();
  if (open && !addCount(total, put(stream, ">"))) return total;
  // Written with put, so the 2047-byte bound of putf does not apply to the text.
  if (!addCount(total, put(stream, m_text))) return total;
  for (const auto& c : m_children) {
    if (!addCount(total, c->write(stream, depth + 1))) return total;
  }
  // Without children the end tag follows the text directly, as in <a>x</a>, so no blanks are added
  // to the text. An element with neither text nor children ends in "/>".
  if (m_children.empty()) {
    if (m_text.empty()) addCount(total, put(stream, "/>"));
    else addCount(total, putf(stream, "</%s>", m_name.c_str()));
  } else {
    addCount(total, putf(stream, "\r\n%s</%s>", indent.c_str(), m_name.c_str()));
  }
  return total;
}

XmlNode* XmlDocument::addRoot(const std::string& name) {
  m_roots.push_back(std::make_unique<XmlNode>(name));
  return m_roots.back().get();
}

bool XmlDocument::write(bool visible, const std::string& path, const std::string& docType,
                        const std::string& stylesheet, const XmlNode* extraRoot) {
  if (path.empty()) return false;
  // The path is kept before the file is opened, so path() changes even when the opening fails.
  m_path = withXmlExtension(path);
  m_docType = docType;
  m_stylesheet = stylesheet;
  // The folders must exist first, because opening a file does not create them.
  createFoldersForFile(m_path);
  uint32_t attributes = visible ? platform::FILE_ATTRIBUTE_NORMAL
                                : platform::FILE_ATTRIBUTE_HIDDEN | platform::FILE_ATTRIBUTE_SYSTEM;
  std::unique_ptr<WinFileStream> file = WinFileStream::openFileForWrite(m_path, attributes);
  if (!file) return false;
  int32_t total = 0;
  bool ok = addCount(total, put(*file, "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\r\n"));
  if (ok && !m_docType.empty()) {
    ok = addCount(total, putf(*file, "<!DOCTYPE objects SYSTEM \"%s\">\r\n", m_docType.c_str()));
  }
  if (ok) {
    ok = addCount(total, putf(*file, "<?xml-stylesheet type='text/xsl' href='%s'?>\r\n",
                              m_stylesheet.c_str()));
  }
  for (const auto& root : m_roots) {
    if (ok) ok = addCount(total, root->write(*file, 1));
  }
  // The extra root is only borrowed for this call and does not join m_roots.
  if (ok && extraRoot) ok = addCount(total, extraRoot->write(*file, 1));
  return ok;
}
