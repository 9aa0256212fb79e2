#include "host/capture/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

OutputFile::~OutputFile() { Close(); }

bool OutputFile::Open(const std::string& path) {
    path_ = path;
    constexpr int Flags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
    int fd = open(path.c_str(), Flags | O_CREAT | O_EXCL, 0666);
    made_ = fd >= 0;
    if (fd < 0 && errno == EEXIST) fd = open(path.c_str(), Flags);
    if (fd < 0) return false;
    file_ = fdopen(fd, "wb");
    if (!file_) {
        const int saved = errno;
        close(fd);
        if (made_) unlink(path.c_str());
        errno = saved;
        return false;
    }
    return true;
}

std::FILE* OutputFile::Begin() {
    if (file_ && !begun_) {
        begun_ = true;
        // A device (/dev/null, a terminal) has nothing to cut.
        struct stat status {};
        if (fstat(fileno(file_), &status) == 0 && S_ISREG(status.st_mode)) {
            if (ftruncate(fileno(file_), 0) != 0) return file_;
        }
    }
    return file_;
}

bool OutputFile::Close() {
    if (!file_) return true;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!begun_ && made_) unlink(path_.c_str());
    return closed || !begun_;
}
