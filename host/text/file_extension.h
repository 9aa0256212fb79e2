#pragma once

#include <cctype>
#include <string>
#include <string_view>

// The extension of a path's last component, from its last dot, in lower
// case (".dro" for "Song.DRO"); empty when the name has none. File types
// are told by name the same way everywhere: case does not matter.
inline std::string FileExtension(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos) return {};
    std::string extension(name.substr(dot));
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}
