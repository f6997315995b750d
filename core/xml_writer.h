// A small XML writer: a tree of elements built in memory and written once to
// a ".xml" file in Windows-1251. Used by the engine's XML dumps; nothing is
// read back through it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/log.h"

class DataStream;

// Escapes text for an attribute value or element text: printable ASCII other
// than < > & ! and the double quote stays; & " < > become entities; every
// other byte becomes "&#x%04X;" of its UTF-16 code.
std::string xmlEscape(const std::string& text);

struct XmlAttribute {
  std::string name;   // at most 127 characters
  std::string value;  // escaped
};

class XmlNode {
 public:
  // Blanks, tabs, line feeds and carriage returns of the name become '_'.
  explicit XmlNode(const std::string& name);
  ~XmlNode() = default;
  XmlNode(const XmlNode&) = delete;
  XmlNode& operator=(const XmlNode&) = delete;

  XmlNode* addChild(const std::string& name);
  // Replaces the value of the attribute of exactly that name, or appends one.
  void setAttribute(const char* name, const char* format, ...) LOG_PRINTF(3, 4);
  void setText(const char* format, ...) LOG_PRINTF(2, 3);
  XmlNode* addTextChild(const std::string& name, const char* format, ...) LOG_PRINTF(3, 4);
  // Frees attributes, children and text.
  void clear();

  // Writes the element at the given depth; the bytes written or a negative
  // error.
  int32_t write(DataStream& stream, int depth) const;

  const std::string& name() const { return m_name; }
  const std::string& text() const { return m_text; }
  const std::vector<std::unique_ptr<XmlNode>>& children() const { return m_children; }
  const std::vector<XmlAttribute>& attributes() const { return m_attributes; }

 private:
  std::string m_name;
  std::string m_text;  // escaped
  std::vector<std::unique_ptr<XmlNode>> m_children;
  std::vector<XmlAttribute> m_attributes;
};

class XmlDocument {
 public:
  XmlDocument() = default;
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  XmlNode* addRoot(const std::string& name);

  // Writes the declaration, the document type (when not empty), the
  // stylesheet reference, every root element and the extra root to `path`
  // with the extension ".xml"; a hidden system file when `visible` is false.
  // Nothing happens without a path; false when the file cannot be written.
  bool write(bool visible, const std::string& path, const std::string& docType,
             const std::string& stylesheet, const XmlNode* extraRoot);

  // The path of the last write (with its ".xml" extension).
  const std::string& path() const { return m_path; }
  const std::vector<std::unique_ptr<XmlNode>>& roots() const { return m_roots; }

 private:
  std::vector<std::unique_ptr<XmlNode>> m_roots;
  std::string m_path;
  std::string m_docType;
  std::string m_stylesheet;
};
