// The XML reader of the picture tests: a recursive-descent parser of the subset of XML
// 1.0 an SVG file uses, strict about everything that makes a document ill-formed.
#include "support/xml_check.hpp"

#include <cctype>
#include <cstdlib>
#include <functional>
#include <string>

namespace bemhom::testing {

namespace {

// The cast matters because isalpha is undefined for negative values, which a plain char can hold
// for bytes above 127.
bool NameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == ':'; }
bool NameChar(char c) {
  return NameStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.';
}

// Holds one cursor, p_, that the parsing methods move forward over the text and that never passes
// its end. The text is held by reference and must outlive the reader.
class Reader {
 public:
  explicit Reader(const std::string& t) : t_(t) {}

  // The one place where a failure thrown by Fail is caught: it becomes a null result with the
  // message in *error, which is left untouched on success. The XML declaration is accepted only at
  // offset 0; after a leading blank, Element would reject its '?' as a name.
  std::unique_ptr<XmlElement> Document(std::string* error) {
    try {
      if (t_.compare(0, 5, "<?xml") == 0) {
        const std::size_t end = t_.find("?>");
        if (end == std::string::npos) Fail("unterminated XML declaration");
        p_ = end + 2;
      }
      Misc();
      if (p_ >= t_.size() || t_[p_] != '<') Fail("no root element");
      auto root = Element();
      Misc();
      if (p_ != t_.size()) Fail("content after the root element");
      return root;
    } catch (const std::string& e) {
      *error = e;
      return nullptr;
    }
  }

 private:
  // Throws a plain std::string, which the handler in Document must match by type. The offset is
  // where the cursor stands, which for a bad entity is its '&'.
  [[noreturn]] void Fail(const std::string& why) const { throw why + " at offset " + std::to_string(p_); }

  void Space() {
    while (p_ < t_.size() && std::isspace(static_cast<unsigned char>(t_[p_]))) ++p_;
  }

  // Blanks and comments between top-level items.
  void Misc() {
    for (;;) {
      Space();
      if (t_.compare(p_, 4, "<!--") == 0) {
        Comment();
      } else {
        return;
      }
    }
  }

  void Comment() {
    const std::size_t end = t_.find("-->", p_ + 4);
    if (end == std::string::npos) Fail("unterminated comment");
    if (t_.substr(p_ + 4, end - p_ - 4).find("--") != std::string::npos) Fail("'--' inside a comment");
    p_ = end + 3;
  }

  std::string Name() {
    if (p_ >= t_.size() || !NameStart(t_[p_])) Fail("name expected");
    const std::size_t a = p_;
    while (p_ < t_.size() && NameChar(t_[p_])) ++p_;
    return t_.substr(a, p_ - a);
  }

  // Character data up to `stop`, with the entity references resolved.
  std::string Chars(char stop) {
    std::string out;
    while (p_ < t_.size() && t_[p_] != stop) {
      const char c = t_[p_];
      if (c == '<') {
        if (stop == '<') break;
        Fail("'<' inside an attribute value");
      }
      if (c == '&') {
        const std::size_t semi = t_.find(';', p_);
        // The semicolon must lie within 10 characters of the '&', so a stray ampersand is not
        // paired with a distant semicolon.
        if (semi == std::string::npos || semi - p_ > 10) Fail("bad entity reference");
        const std::string ent = t_.substr(p_ + 1, semi - p_ - 1);
        if (ent == "amp") out += '&';
        else if (ent == "lt") out += '<';
        else if (ent == "gt") out += '>';
        else if (ent == "quot") out += '"';
        else if (ent == "apos") out += '\'';
        else if (ent.size() > 1 && ent[0] == '#') {
          const bool hex = ent[1] == 'x';
          char* end = nullptr;
          const std::string digits = ent.substr(hex ? 2 : 1);
          const long v = std::strtol(digits.c_str(), &end, hex ? 16 : 10);
          if (digits.empty() || *end != '\0' || v <= 0) Fail("bad character reference");
          // Each reference adds one byte: "&#x41;" is read as hex 41, value 65, and gives 'A',
          // while "&#233;" is beyond ASCII and gives '?'.
          out += v < 128 ? static_cast<char>(v) : '?';
        } else {
          Fail("unknown entity &" + ent + ";");
        }
        p_ = semi + 1;
        continue;
      }
      // The cast lets bytes from 0x80 up, as in UTF-8 text, pass; as negative chars they would
      // count as below 0x20.
      if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') Fail("control character");
      out += c;
      ++p_;
    }
    return out;
  }

  // Expects the cursor on '<' and leaves it just past the element. Children are parsed by
  // recursion, so the call depth follows the nesting.
  std::unique_ptr<XmlElement> Element() {
    ++p_;  // '<'
    auto e = std::make_unique<XmlElement>();
    e->name = Name();
    for (;;) {
      const std::size_t before = p_;
      Space();
      if (p_ >= t_.size()) Fail("unterminated start tag <" + e->name);
      if (t_.compare(p_, 2, "/>") == 0) {
        p_ += 2;
        return e;
      }
      if (t_[p_] == '>') {
        ++p_;
        break;
      }
      // The end of the tag was tested above, so an attribute must follow, and an unmoved cursor
      // means no blank came before it: a="1"b="2" fails here.
      if (before == p_) Fail("blank expected before an attribute");
      const std::string key = Name();
      Space();
      if (p_ >= t_.size() || t_[p_] != '=') Fail("'=' expected after attribute " + key);
      ++p_;
      Space();
      if (p_ >= t_.size() || (t_[p_] != '"' && t_[p_] != '\'')) Fail("quoted value expected for " + key);
      const char q = t_[p_++];
      std::string value = Chars(q);
      if (p_ >= t_.size()) Fail("unterminated attribute value");
      ++p_;
      // emplace inserts nothing when the key is already present, and its false result exposes the
      // repeated attribute.
      if (!e->attributes.emplace(key, value).second) Fail("attribute " + key + " given twice");
    }
    for (;;) {
      // Text pieces around children and comments are joined: in <t>a<b/>c</t> the text of t is
      // "ac". Text inside a child stays with the child.
      e->text += Chars('<');
      if (p_ >= t_.size()) Fail("element <" + e->name + "> is not closed");
      // Comments must be tested before the "<!" case below, which would otherwise reject them
      // along with CDATA sections.
      if (t_.compare(p_, 4, "<!--") == 0) {
        Comment();
      } else if (t_.compare(p_, 2, "</") == 0) {
        p_ += 2;
        const std::string name = Name();
        if (name != e->name) Fail("</" + name + "> closes <" + e->name + ">");
        Space();
        if (p_ >= t_.size() || t_[p_] != '>') Fail("'>' expected");
        ++p_;
        return e;
      } else if (t_.compare(p_, 2, "<?") == 0 || t_.compare(p_, 2, "<!") == 0) {
        Fail("markup not expected in an SVG picture");
      } else {
        e->children.push_back(Element());
      }
    }
  }

  const std::string& t_;
  std::size_t p_ = 0;
};

}  // namespace

// Lists this element first, then its descendants in document order. The pointers refer into the
// tree and are valid only while it lives.
std::vector<const XmlElement*> XmlElement::All() const {
  std::vector<const XmlElement*> out;
  std::function<void(const XmlElement&)> walk = [&](const XmlElement& e) {
    out.push_back(&e);
    for (const auto& c : e.children) walk(*c);
  };
  walk(*this);
  return out;
}

// An empty cls accepts every element of that name. Otherwise the whole attribute must match:
// class="a b" is not found by "a".
std::vector<const XmlElement*> XmlElement::Find(const std::string& name, const std::string& cls) const {
  std::vector<const XmlElement*> out;
  for (const XmlElement* e : All())
    if (e->name == name && (cls.empty() || e->Attr("class") == cls)) out.push_back(e);
  return out;
}

// error must point to a string, since a failed parse writes through it unchecked.
std::unique_ptr<XmlElement> ParseXml(const std::string& text, std::string* error) {
  return Reader(text).Document(error);
}

}  // namespace bemhom::testing
