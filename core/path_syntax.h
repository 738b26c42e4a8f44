// How the system the program runs on spells names, where the rules differ between systems.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tempalor {

enum class PathSyntax { Posix, Windows };

#ifdef _WIN32
inline constexpr PathSyntax kHostPathSyntax = PathSyntax::Windows;
#else
inline constexpr PathSyntax kHostPathSyntax = PathSyntax::Posix;
#endif

// By the text alone. Posix: two leading backslashes, the only form a share is named by there.
// Windows: two leading separators of either kind (\\server\share, //server/share), and the
// UNC forms of the device namespaces (\\?\UNC\server\share); other device paths (\\?\C:\...)
// are local.
bool IsNetworkPath(std::string_view entry, PathSyntax syntax = kHostPathSyntax);

// By the text alone: names that mean the same file from any folder. Posix: "/...". Windows: a
// drive and a separator (C:\x, C:/x), or two leading separators of either kind (\\server\share,
// \\?\...).
bool IsAbsoluteName(std::string_view name, PathSyntax syntax = kHostPathSyntax);
bool IsAbsoluteName(std::u16string_view name, PathSyntax syntax = kHostPathSyntax);

// A name as the standard library's file functions take it: the bytes as they are on POSIX,
// UTF-16 from WTF-8 on Windows, so that no code page stands between.
std::filesystem::path NativePath(const std::string& name);

}  // namespace tempalor
