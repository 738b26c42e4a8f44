// Any WM_COPYDATA another process of the session may send the window while it gathers its
// files: refused, or a message that encodes back to the very bytes, whose names the receiver
// takes one for one or not at all.
#include "fuzz_support.h"
#include "logic/hand_off.h"

using namespace tempalor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::AsText(data, size);
  const auto hand_off = logic::DecodeHandOff(bytes);
  if (!hand_off) return 0;
  if (hand_off->entries.empty() || hand_off->folder.empty()) fuzz::Require("an empty part taken");
  if (logic::EncodeHandOff(*hand_off) != bytes)
    fuzz::Require("a message that does not encode back");
  for (const std::u16string_view folder :
       {std::u16string_view(u"C:\\Fotos"), std::u16string_view(hand_off->folder)}) {
    const auto taken = logic::EntriesForReceiver(*hand_off, folder);
    if (taken && taken->size() != hand_off->entries.size()) fuzz::Require("names lost or added");
  }
  return 0;
}
