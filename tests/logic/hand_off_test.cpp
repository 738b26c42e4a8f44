// What one start of the window program hands to the first: the message both ways, and how the
// receiver takes names given in another folder.
#include "logic/hand_off.h"

#include <gtest/gtest.h>

namespace tempalor::logic {
namespace {

std::string Bytes(std::u16string_view text) {
  std::string bytes;
  for (const char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

TEST(HandOffTest, AMessageReadsBackAsItWasSent) {
  // Names beyond the BMP and lone surrogates (Windows names need not be valid UTF-16) travel
  // unchanged.
  const HandOff sent{u"C:\\Fotos", {u"a.jpg", u"C:\\x y\\\xD83D\xDE00.txt", u"\xD800lone", u" "}};
  const auto read = DecodeHandOff(EncodeHandOff(sent));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->folder, sent.folder);
  EXPECT_EQ(read->entries, sent.entries);
}

TEST(HandOffTest, AnythingButAWholeMessageIsRefused) {
  const std::string whole = EncodeHandOff({u"C:\\d", {u"a", u"b"}});
  const std::string tag = Bytes(std::u16string(u"tempalor-hand-off-1") + u'\0');
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"nothing", ""},
      {"an odd byte count", whole + "x"},
      {"cut inside a character", whole.substr(0, whole.size() - 1)},
      {"the last part without its NUL", whole.substr(0, whole.size() - 2)},
      {"another tag", Bytes(std::u16string(u"tempalor-hand-off-2\0C:\\d\0a\0", 28))},
      {"the tag alone", tag},
      {"no entry", tag + Bytes(std::u16string(u"C:\\d\0", 5))},
      {"an empty folder", tag + Bytes(std::u16string(u"\0a\0", 3))},
      {"over the bound", tag + Bytes(std::u16string(u"C:\\d\0", 5)) +
                             Bytes(std::u16string(kMaxHandOffBytes / 2, u'x')) +
                             std::string(2, '\0')},
  };
  for (const auto& c : cases) EXPECT_FALSE(DecodeHandOff(c.bytes).has_value()) << c.what;

  // Right at the bound is a message.
  std::string at_bound = tag + Bytes(std::u16string(u"C:\\d\0", 5));
  at_bound += Bytes(std::u16string((kMaxHandOffBytes - at_bound.size() - 2) / 2, u'x'));
  at_bound += std::string(2, '\0');
  ASSERT_EQ(at_bound.size(), kMaxHandOffBytes);
  EXPECT_TRUE(DecodeHandOff(at_bound).has_value());
}

TEST(HandOffTest, TheReceiverNamesTheSendersFiles) {
  const struct {
    std::u16string sender_folder;
    std::u16string entry;
    std::u16string receiver_folder;
    std::optional<std::u16string> taken;
  } cases[] = {
      // The same folder, however spelt, leaves every name as it is.
      {u"C:\\Fotos", u"a.jpg", u"C:\\Fotos", u"a.jpg"},
      {u"C:\\Fotos\\", u"..\\a.jpg", u"c:/fotos", u"..\\a.jpg"},
      {u"C:\\Fotos", u"\\a.jpg", u"C:\\FOTOS\\", u"\\a.jpg"},
      // Absolute names name the same file from anywhere.
      {u"C:\\Fotos", u"D:\\b.jpg", u"E:\\", u"D:\\b.jpg"},
      {u"C:\\Fotos", u"d:/b.jpg", u"E:\\", u"d:/b.jpg"},
      {u"C:\\Fotos", u"\\\\server\\share\\c", u"E:\\", u"\\\\server\\share\\c"},
      {u"C:\\Fotos", u"\\\\?\\C:\\lang\\d", u"E:\\", u"\\\\?\\C:\\lang\\d"},
      // Relative ones are joined to the sender's folder.
      {u"C:\\Fotos", u"a.jpg", u"E:\\", u"C:\\Fotos\\a.jpg"},
      {u"C:\\", u"a.jpg", u"E:\\", u"C:\\a.jpg"},
      {u"C:\\Fotos\\", u"sub\\a.jpg", u"E:\\", u"C:\\Fotos\\sub\\a.jpg"},
      {u"\\\\server\\share", u"a.jpg", u"E:\\", u"\\\\server\\share\\a.jpg"},
      // Relative to a root or a drive's own folder: the receiver cannot tell which file.
      {u"C:\\Fotos", u"\\a.jpg", u"E:\\", std::nullopt},
      {u"C:\\Fotos", u"/a.jpg", u"E:\\", std::nullopt},
      {u"C:\\Fotos", u"D:a.jpg", u"E:\\", std::nullopt},
      // A folder that is no absolute name joins nothing.
      {u"Fotos", u"a.jpg", u"E:\\", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto taken = EntriesForReceiver({c.sender_folder, {c.entry}}, c.receiver_folder);
    if (!c.taken) {
      EXPECT_FALSE(taken.has_value()) << std::string(c.entry.begin(), c.entry.end());
      continue;
    }
    ASSERT_TRUE(taken.has_value()) << std::string(c.entry.begin(), c.entry.end());
    EXPECT_EQ(*taken, std::vector<std::u16string>{*c.taken})
        << std::string(c.entry.begin(), c.entry.end());
  }
  // One name it cannot take refuses the whole hand-off, so no file is left out silently.
  EXPECT_FALSE(EntriesForReceiver({u"C:\\F", {u"a", u"\\b"}}, u"E:\\").has_value());
}

}  // namespace
}  // namespace tempalor::logic
