// XMP's times, from the packet's text: a small scan for the few properties wanted, written as
// attributes or as simple elements, under whatever prefixes the packet binds to their namespaces.
#include <string>
#include <vector>

#include "capture_findings.h"

namespace tempalor {
namespace {

struct Property {
  std::string_view space;
  std::string_view name;
  CaptureTag tag;
};

constexpr Property kProperties[] = {
    {"http://ns.adobe.com/photoshop/1.0/", "DateCreated", CaptureTag::XmpDateCreated},
    {"http://ns.adobe.com/xap/1.0/", "CreateDate", CaptureTag::XmpCreateDate},
    {"http://ns.adobe.com/exif/1.0/", "DateTimeOriginal", CaptureTag::XmpDateTimeOriginal},
};

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

struct Attribute {
  std::string_view name;
  std::string_view value;
};

// A start tag's name and attributes from the text after "<" up to its ">"; false when it is
// not well formed.
bool SplitTag(std::string_view tag, std::string_view& name, std::vector<Attribute>& attributes) {
  attributes.clear();
  std::size_t pos = 0;
  while (pos < tag.size() && !IsSpace(tag[pos]) && tag[pos] != '/') ++pos;
  name = tag.substr(0, pos);
  while (true) {
    while (pos < tag.size() && (IsSpace(tag[pos]) || tag[pos] == '/')) ++pos;
    if (pos == tag.size()) return !name.empty();
    const std::size_t eq = tag.find('=', pos);
    if (eq == std::string_view::npos) return false;
    const std::string_view attribute = Trim(tag.substr(pos, eq - pos));
    pos = eq + 1;
    while (pos < tag.size() && IsSpace(tag[pos])) ++pos;
    if (pos == tag.size() || (tag[pos] != '"' && tag[pos] != '\'')) return false;
    const std::size_t close = tag.find(tag[pos], pos + 1);
    if (close == std::string_view::npos) return false;
    attributes.push_back({attribute, tag.substr(pos + 1, close - pos - 1)});
    pos = close + 1;
  }
}

std::string_view LocalName(std::string_view qualified, std::string_view& prefix) {
  const std::size_t colon = qualified.find(':');
  prefix = colon == std::string_view::npos ? std::string_view() : qualified.substr(0, colon);
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

}  // namespace

// Calls visit(begin, end) for each start tag, from its "<" to its ">".
template <typename Visit>
void ForEachStartTag(std::string_view packet, Visit visit) {
  std::size_t pos = 0;
  while ((pos = packet.find('<', pos)) != std::string_view::npos) {
    const std::string_view rest = packet.substr(pos);
    std::string_view end_marker = ">";
    if (rest.starts_with("<!--")) {
      end_marker = "-->";
    } else if (rest.starts_with("<![CDATA[")) {
      end_marker = "]]>";
    } else if (rest.starts_with("<?")) {
      end_marker = "?>";
    }
    const std::size_t end = packet.find(end_marker, pos + 1);
    if (end == std::string_view::npos) return;
    if (end_marker == ">" && rest.size() > 1 && rest[1] != '/' && rest[1] != '!') visit(pos, end);
    pos = end + end_marker.size();
  }
}

void ReadXmpTimes(std::string_view packet, CaptureFindings& findings) {
  // Prefixes are bound anywhere in the packet; the scan takes every binding of a wanted
  // namespace as if it held throughout, which is how writers use them.
  struct Binding {
    std::string_view prefix;
    const Property* property;
  };
  constexpr std::size_t kMaxBindings = 16;
  std::vector<Binding> bindings;
  std::vector<Attribute> attributes;
  std::string_view name;
  ForEachStartTag(packet, [&](std::size_t begin, std::size_t end) {
    if (!SplitTag(packet.substr(begin + 1, end - begin - 1), name, attributes)) return;
    for (const Attribute& a : attributes) {
      if (!a.name.starts_with("xmlns:")) continue;
      for (const Property& p : kProperties) {
        if (p.space == a.value && bindings.size() < kMaxBindings) {
          bindings.push_back({a.name.substr(6), &p});
        }
      }
    }
  });
  if (bindings.empty()) return;
  auto property_of = [&](std::string_view qualified) -> const Property* {
    std::string_view prefix;
    const std::string_view local = LocalName(qualified, prefix);
    for (const Binding& b : bindings) {
      if (b.prefix == prefix && b.property->name == local) return b.property;
    }
    return nullptr;
  };
  ForEachStartTag(packet, [&](std::size_t begin, std::size_t end) {
    if (!SplitTag(packet.substr(begin + 1, end - begin - 1), name, attributes)) return;
    for (const Attribute& a : attributes) {
      if (const Property* p = property_of(a.name)) {
        findings.Offer(p->tag, ParseIsoReading(Trim(a.value), false));
      }
    }
    const Property* p = property_of(name);
    if (p == nullptr || packet[end - 1] == '/') return;
    // A simple element: its text up to the next tag.
    const std::size_t text_end = packet.find('<', end + 1);
    if (text_end == std::string_view::npos) return;
    findings.Offer(p->tag,
                   ParseIsoReading(Trim(packet.substr(end + 1, text_end - end - 1)), false));
  });
}

}  // namespace tempalor
