#pragma once

#include <filesystem>
#include <string>

// A fresh, empty directory that is the process's current directory for as
// long as the object lives, as the editor finds savedata.dat there.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    void Write(const std::string& name, const std::string& bytes) const;
    // The file's bytes; empty when there is no such file.
    std::string Read(const std::string& name) const;

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};
