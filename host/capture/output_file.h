#pragma once

#include <cstdio>
#include <string>

// A file that an output (the port log, a capture) writes, taken over only
// once there is something to write in it. A run that ends before that — a
// start refused for another option, no terminal to run on — leaves a file
// of that name as it was, and removes the one it made for nothing.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens path for writing, making it when it is missing, without cutting
    // what it holds. False with errno set when it cannot be opened.
    bool Open(const std::string& path);
    // The stream to write, the file emptied on the first call.
    std::FILE* Begin();
    // Ends the file: one that was never begun is left as it was found.
    // False with errno set when the last writes could not be flushed.
    bool Close();
    bool IsOpen() const { return file_ != nullptr; }
    // The stream once begun; null before.
    std::FILE* Stream() const { return begun_ ? file_ : nullptr; }

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    bool made_ = false;
    bool begun_ = false;
};
