// Windows names are UTF-16 that need not be valid: a lone surrogate is a legal name character.
// The core holds names as WTF-8, which is UTF-8 for every valid name and keeps a lone surrogate
// as its three-byte form, so that every name comes back exactly as it was read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tempalor {

// Every sequence of 16-bit units has one WTF-8 form.
std::string Utf16ToWtf8(std::u16string_view text);

// The inverse for WTF-8. Bytes that are not WTF-8 (a stray continuation byte, a cut sequence, an
// overlong form, a surrogate pair spelt as two three-byte forms) become U+FFFD each, so that no
// text can smuggle in a name other than the one shown.
std::u16string Wtf8ToUtf16(std::string_view text);

// The code point of the UTF-8 sequence at pos, surrogates included, and its length in bytes;
// 0 for a byte that begins no well-formed sequence (cut, overlong, beyond U+10FFFF).
std::size_t DecodeSequenceAt(std::string_view text, std::size_t pos, std::uint32_t& code);

}  // namespace tempalor
