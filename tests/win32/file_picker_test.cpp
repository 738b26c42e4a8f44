// What the picker's answer becomes: full names, with the folder once before several.
#include "win32/file_picker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tempalor::win32 {
namespace {

TEST(PathsFromPickerBufferTest, OneNameOrAFolderAndTheNamesInIt) {
  using namespace std::string_literals;
  const struct {
    std::wstring buffer;
    std::vector<std::string> paths;
  } cases[] = {
      {L"C:\\Fotos\\a.jpg\0\0"s, {"C:\\Fotos\\a.jpg"}},
      {L"C:\\Fotos\0b.jpg\0a.jpg\0\0"s, {"C:\\Fotos\\b.jpg", "C:\\Fotos\\a.jpg"}},
      // A drive's root already ends in its separator.
      {L"C:\\\0a.jpg\0b.jpg\0\0"s, {"C:\\a.jpg", "C:\\b.jpg"}},
      {L"\\\\server\\share/\0x\0y\0\0"s, {"\\\\server\\share/x", "\\\\server\\share/y"}},
      // What follows the closing NUL is the rest of the buffer, not a name.
      {L"C:\\Fotos\0a.jpg\0\0stale\0"s, {"C:\\Fotos\\a.jpg"}},
      {L"C:\\Grüße\0日本.txt\0\0"s, {"C:\\Grüße\\日本.txt"}},
      {L"\0\0"s, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PathsFromPickerBuffer(c.buffer), c.paths);
  }
}

}  // namespace
}  // namespace tempalor::win32
