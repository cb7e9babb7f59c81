// A small XML reader for the tests of the SVG pictures: checks that a text is a
// well-formed XML document (declaration, comments, elements with quoted attributes,
// matching end tags, known entity references, one root) and returns its element tree.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace bemhom::testing {

struct XmlElement {
  std::string name;
  std::map<std::string, std::string> attributes;  // entity references resolved
  std::string text;                               // character data directly inside
  std::vector<std::unique_ptr<XmlElement>> children;

  std::string Attr(const std::string& key) const {
    const auto it = attributes.find(key);
    return it == attributes.end() ? std::string() : it->second;
  }
  // Every element of the subtree (this one included) in document order.
  std::vector<const XmlElement*> All() const;
  // Elements of the subtree with this name and, when `cls` is not empty, this class.
  std::vector<const XmlElement*> Find(const std::string& name, const std::string& cls = "") const;
};

// Parses `text`; on failure returns nullptr and puts the reason (with the offset) in
// `error`.
std::unique_ptr<XmlElement> ParseXml(const std::string& text, std::string* error);

}  // namespace bemhom::testing
