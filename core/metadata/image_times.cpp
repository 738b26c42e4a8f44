// Where JPEG, PNG and WebP keep their EXIF and XMP blocks.
#include <cstring>
#include <string_view>
#include <vector>

#include "capture_findings.h"

namespace tempalor {
namespace {

// The lengths are given because both texts hold a NUL, at which a string_view built from the bare
// literal would stop; the NUL is part of what must match.
constexpr std::string_view kXmpSignature("http://ns.adobe.com/xap/1.0/\0", 29);
constexpr std::string_view kPngXmpKeyword("XML:com.adobe.xmp\0", 18);

std::string_view AsText(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool StartsWith(const std::uint8_t* bytes, std::size_t size, std::string_view prefix) {
  return size >= prefix.size() && std::memcmp(bytes, prefix.data(), prefix.size()) == 0;
}

// An EXIF block that may start with "Exif\0\0", as PNG and WebP writers do either way.
void ReadExifBlock(BoundedReader& reader, std::uint64_t offset, std::uint64_t length,
                   CaptureFindings& findings) {
  std::uint8_t start[6];
  // TIFF offsets count from the start of the TIFF header, so the six bytes must leave both offset
  // and length. A short block or a failed read leaves them alone, and ReadTiffTimes judges the
  // block as it stands.
  if (length >= 6 && reader.Read(offset, start) && StartsWith(start, 6, {"Exif\0\0", 6})) {
    offset += 6;
    length -= 6;
  }
  ReadTiffTimes(reader, offset, length, findings);
}

void ReadXmpBlock(BoundedReader& reader, std::uint64_t offset, std::uint64_t length,
                  CaptureFindings& findings) {
  std::vector<std::uint8_t> packet;
  if (reader.ReadBlock(offset, length, packet)) ReadXmpTimes(AsText(packet), findings);
}

}  // namespace

void ReadJpegTimes(BoundedReader& reader, CaptureFindings& findings) {
  std::uint64_t pos = 2;  // past SOI
  bool exif_seen = false;
  // Fill bytes and markers without a length use up passes too, so a long run of either still ends.
  for (int i = 0; i < kMaxSegments && !findings.Settled(); ++i) {
    std::uint8_t marker[4];
    if (!reader.Read(pos, marker) || marker[0] != 0xFF) return;
    const std::uint8_t kind = marker[1];
    if (kind == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    if (kind == 0x01 || kind == 0xD8 || (kind >= 0xD0 && kind <= 0xD7)) {  // no length
      pos += 2;
      continue;
    }
    if (kind == 0xDA || kind == 0xD9) return;  // the image data, or its end
    const std::uint16_t length = Get16(marker + 2, true);
    // The length counts its own two bytes; a smaller value would wrap the subtraction below.
    if (length < 2) return;
    if (kind == 0xE1) {
      const std::uint64_t payload = pos + 4;
      const std::uint64_t size = length - 2u;
      std::uint8_t head[29];
      // Read gives all or nothing, so a short segment is asked for no more than it has. With
      // length 10, size and n are 8: the 29-byte signature cannot match, and so size -
      // kXmpSignature.size() cannot wrap.
      const std::size_t n = std::min<std::size_t>(size, sizeof head);
      if (reader.Read(payload, std::span(head, n))) {
        // Only the first EXIF block counts, as with other readers; "Exif\0" then any byte.
        if (!exif_seen && StartsWith(head, n, {"Exif\0", 5}) && n >= 6) {
          // Set before parsing, so a first block that yields no time still keeps later ones out.
          exif_seen = true;
          ReadTiffTimes(reader, payload + 6, size - 6, findings);
        } else if (StartsWith(head, n, kXmpSignature)) {
          ReadXmpBlock(reader, payload + kXmpSignature.size(), size - kXmpSignature.size(),
                       findings);
        }
      }
    }
    // Two marker bytes, then length, which includes its own field: from pos 2 with length 16 the
    // next marker is at 20.
    pos += 2u + length;
  }
}

void ReadPngTimes(BoundedReader& reader, CaptureFindings& findings) {
  std::uint64_t pos = 8;  // past the signature
  for (int i = 0; i < kMaxChunks && !findings.Settled(); ++i) {
    std::uint8_t header[8];
    if (!reader.Read(pos, header)) return;
    const std::uint32_t length = Get32(header, true);
    if (length > 0x7FFFFFFFu) return;
    const std::string_view type(reinterpret_cast<const char*>(header + 4), 4);
    const std::uint64_t data = pos + 8;
    if (type == "IEND") return;
    if (type == "eXIf") {
      ReadExifBlock(reader, data, length, findings);
    } else if (type == "iTXt" && length > kPngXmpKeyword.size() + 2) {
      // The 18-byte keyword, the compression flag at 18 and the method at 19. The length test
      // above leaves at least one byte for the block read next.
      std::uint8_t start[20];
      if (reader.Read(data, start) && StartsWith(start, 20, kPngXmpKeyword) && start[18] == 0) {
        // Uncompressed text: past the language tag and the translated keyword, each ending in
        // a NUL. Compressed XMP is not read.
        std::vector<std::uint8_t> text;
        if (reader.ReadBlock(data + 20, length - 20, text)) {
          std::string_view rest = AsText(text);
          // From "en\0\0<x" the first pass leaves "\0<x" and the second "<x". Where a NUL is
          // missing, rest becomes empty and no time is found.
          for (int skip = 0; skip < 2; ++skip) {
            const std::size_t nul = rest.find('\0');
            rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
          }
          ReadXmpTimes(rest, findings);
        }
      }
    }
    // The step uses the header's length alone, so a block that could not be read does not stop the
    // walk. A 13-byte chunk at 8 leads to 16 + 13 + 4 = 33.
    pos = data + length + 4;  // and the CRC
  }
}

void ReadWebpTimes(BoundedReader& reader, CaptureFindings& findings) {
  std::uint8_t header[12];
  if (!reader.Read(0, header) || !StartsWith(header, 12, "RIFF") ||
      std::memcmp(header + 8, "WEBP", 4) != 0) {
    return;
  }
  // The RIFF size leaves out the first 8 bytes; the smaller bound holds when it claims more than
  // the file has.
  const std::uint64_t end =
      std::min<std::uint64_t>(8 + std::uint64_t{Get32(header + 4, false)}, reader.Size());
  std::uint64_t pos = 12;
  for (int i = 0; i < kMaxChunks && pos + 8 <= end && !findings.Settled(); ++i) {
    std::uint8_t chunk[8];
    if (!reader.Read(pos, chunk)) return;
    const std::string_view type(reinterpret_cast<const char*>(chunk), 4);
    const std::uint64_t length = Get32(chunk + 4, false);
    const std::uint64_t data = pos + 8;
    // The loop condition keeps data at or below end, so this subtraction cannot wrap.
    if (length > end - data) return;
    if (type == "EXIF") {
      ReadExifBlock(reader, data, length, findings);
    } else if (type == "XMP ") {
      ReadXmpBlock(reader, data, length, findings);
    }
    // Chunks start at even offsets, and the pad byte is not in length: 5 bytes at 20 lead to 26.
    pos = data + length + (length & 1);
  }
}

}  // namespace tempalor
