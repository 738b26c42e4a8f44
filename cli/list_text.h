// A list of names as Windows programs write it: with CRLF line ends, and as UTF-16 with a
// byte-order mark where a shell's redirection wrote it. Read through this, such a list gives
// the same names, one per line and in WTF-8, as a plain UTF-8 list.
#pragma once

#include <streambuf>
#include <string>

namespace tempalor {

class ListTextBuffer final : public std::streambuf {
 public:
  // Reads from source, which must outlive this.
  explicit ListTextBuffer(std::streambuf& source);

 protected:
  int_type underflow() override;

 private:
  enum class Encoding { Unknown, Utf8, Utf16LE };

  std::size_t Fill(std::string& raw);
  void Decode(std::string& raw, bool at_end);

  std::streambuf& source_;
  Encoding encoding_ = Encoding::Unknown;
  std::string pending_;  // bytes held back until the next chunk shows what they belong to
  std::string decoded_;
  bool ended_ = false;
};

}  // namespace tempalor
