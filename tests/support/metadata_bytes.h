// Metadata structures built byte by byte: TIFF with its IFDs, ISO-BMFF boxes, JPEG segments,
// PNG and RIFF chunks, so that tests can make files no tool here writes, and broken ones.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tempalor::testing {

using Bytes = std::string;

inline void PutNumber(Bytes& out, std::uint64_t v, int width, bool big) {
  for (int i = 0; i < width; ++i) {
    const int shift = big ? (width - 1 - i) * 8 : i * 8;
    out.push_back(static_cast<char>((v >> shift) & 0xFF));
  }
}
inline Bytes Be(std::uint64_t v, int width) {
  Bytes b;
  PutNumber(b, v, width, true);
  return b;
}
inline Bytes Le(std::uint64_t v, int width) {
  Bytes b;
  PutNumber(b, v, width, false);
  return b;
}

struct IfdEntry {
  std::uint16_t tag;
  std::uint16_t type;
  std::uint32_t count;
  Bytes value;  // the value's bytes in the file's byte order; placed inline when 4 or fewer
};

inline IfdEntry Ascii(std::uint16_t tag, std::string_view text) {
  return {tag, 2, static_cast<std::uint32_t>(text.size() + 1), Bytes(text) + '\0'};
}

struct TiffLayout {
  bool big = false;
  std::uint16_t magic = 42;  // the two bytes after the byte order, as a number
  Bytes after_header;        // bytes between the 8-byte header and IFD0 (CR2's, RW2's)
  std::vector<IfdEntry> ifd0;
  std::vector<IfdEntry> exif;  // an Exif IFD, pointed to from IFD0, when not empty
};

namespace detail {
// An IFD at `at` (the offset it will have), its out-of-line values after it.
inline Bytes Ifd(std::vector<IfdEntry> entries, std::uint32_t at, bool big) {
  std::sort(entries.begin(), entries.end(),
            [](const IfdEntry& a, const IfdEntry& b) { return a.tag < b.tag; });
  Bytes table, data;
  PutNumber(table, entries.size(), 2, big);
  const std::uint32_t data_at = at + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
  for (const IfdEntry& e : entries) {
    PutNumber(table, e.tag, 2, big);
    PutNumber(table, e.type, 2, big);
    PutNumber(table, e.count, 4, big);
    if (e.value.size() <= 4) {
      table += e.value + Bytes(4 - e.value.size(), '\0');
    } else {
      PutNumber(table, data_at + data.size(), 4, big);
      data += e.value;
      if (data.size() % 2 != 0) data.push_back('\0');
    }
  }
  PutNumber(table, 0, 4, big);  // no next IFD
  return table + data;
}
}  // namespace detail

inline Bytes BuildTiff(const TiffLayout& layout) {
  const bool big = layout.big;
  Bytes out = big ? "MM" : "II";
  PutNumber(out, layout.magic, 2, big);
  const std::uint32_t ifd0_at = 8 + static_cast<std::uint32_t>(layout.after_header.size());
  PutNumber(out, ifd0_at, 4, big);
  out += layout.after_header;
  std::vector<IfdEntry> ifd0 = layout.ifd0;
  if (layout.exif.empty()) return out + detail::Ifd(ifd0, ifd0_at, big);
  ifd0.push_back({0x8769, 4, 1, Bytes(4, '\0')});
  Bytes first = detail::Ifd(ifd0, ifd0_at, big);
  const std::uint32_t exif_at = ifd0_at + static_cast<std::uint32_t>(first.size());
  // Put the Exif IFD's offset into its entry, now that it is known.
  const Bytes pointer = big ? Be(exif_at, 4) : Le(exif_at, 4);
  for (std::size_t i = 0; i < ifd0.size(); ++i) {
    const std::size_t e = 2 + i * 12;
    const std::uint16_t tag =
        big ? static_cast<std::uint16_t>(std::uint8_t(first[e]) << 8 | std::uint8_t(first[e + 1]))
            : static_cast<std::uint16_t>(std::uint8_t(first[e + 1]) << 8 | std::uint8_t(first[e]));
    if (tag == 0x8769) first.replace(e + 8, 4, pointer);
  }
  return out + first + detail::Ifd(layout.exif, exif_at, big);
}

// An ISO-BMFF box; a full box has its version and flags at the start of `payload`.
inline Bytes Box(std::string_view type, const Bytes& payload) {
  return Be(8 + payload.size(), 4) + Bytes(type) + payload;
}
inline Bytes FullBox(std::string_view type, int version, const Bytes& payload) {
  return Box(type, Be(version, 1) + Be(0, 3) + payload);
}

inline Bytes JpegSegment(std::uint8_t marker, const Bytes& payload) {
  return Bytes{'\xFF', static_cast<char>(marker)} + Be(payload.size() + 2, 2) + payload;
}
inline Bytes Jpeg(const Bytes& segments) {
  return Bytes("\xFF\xD8") + segments + Bytes("\xFF\xDA") + Be(8, 2) + Bytes(6, '\0') +
         Bytes("\xFF\xD9");
}

inline Bytes PngChunk(std::string_view type, const Bytes& data) {
  return Be(data.size(), 4) + Bytes(type) + data + Be(0, 4);  // the CRC is not checked here
}
inline const Bytes kPngSignature("\x89PNG\r\n\x1A\n", 8);

inline Bytes RiffChunk(std::string_view type, const Bytes& data) {
  return Bytes(type) + Le(data.size(), 4) + data + (data.size() % 2 ? Bytes(1, '\0') : Bytes());
}
inline Bytes Webp(const Bytes& chunks) {
  return "RIFF" + Le(4 + chunks.size(), 4) + "WEBP" + chunks;
}

inline Bytes XmpPacket(std::string_view properties) {
  return "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
         "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
         "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n" +
         Bytes(properties) + "\n</rdf:RDF></x:xmpmeta>\n<?xpacket end='w'?>";
}

}  // namespace tempalor::testing
