// Several starts of the window program within a short time end in one window: Explorer starts
// its verb once per selected file, so each start after the first hands its entries to the
// first. What travels between the two processes, and how the first takes the names in.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tempalor::logic {

struct HandOff {
  std::u16string folder;                // the sender's working folder
  std::vector<std::u16string> entries;  // its command-line entries, as its own rule made them
};

// Far above what one command line can hold (32,767 characters, plus a folder of as many).
inline constexpr std::size_t kMaxHandOffBytes = 256 * 1024;

// The bytes of a message: UTF-16LE, a tag, the folder and each entry, each ended by a NUL.
std::string EncodeHandOff(const HandOff& hand_off);
// Only a whole message of this form within kMaxHandOffBytes with at least one entry and a
// folder; anything else, from whichever process of the session sent it, is nullopt.
std::optional<HandOff> DecodeHandOff(std::string_view bytes);

// The entries as they name the sender's files from the receiver's folder: unchanged when both
// folders are the same or an entry is absolute, a relative one joined to the sender's folder.
// nullopt when an entry is relative to a drive or root the receiver cannot tell ("\x", "C:x"):
// then the sender opens a window of its own rather than risk naming another file.
std::optional<std::vector<std::u16string>> EntriesForReceiver(const HandOff& hand_off,
                                                              std::u16string_view folder);

}  // namespace tempalor::logic
