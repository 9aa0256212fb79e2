#include "host/capture/capture_writer.h"

#include <algorithm>
#include <cctype>

namespace {

bool EndsWith(const std::string& path, const std::string& extension) {
    if (path.size() < extension.size()) return false;
    return std::equal(extension.rbegin(), extension.rend(), path.rbegin(),
                      [](char e, char p) { return e == std::tolower(static_cast<unsigned char>(p)); });
}

}  // namespace

std::unique_ptr<CaptureWriter> CreateCapture(const std::string& path, std::string& error) {
    if (EndsWith(path, ".dro")) return CreateDroCapture(path, error);
    if (EndsWith(path, ".vgm")) return CreateVgmCapture(path, error);
    error = "--capture " + path + ": the name must end in .dro or .vgm";
    return nullptr;
}
