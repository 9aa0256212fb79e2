#include "pc/dos.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "pc/write_all.h"

DosError DosErrorFromErrno(int error) {
    switch (error) {
    case 0: return DosError::None;
    case ENOENT:
    case ENOTDIR: return DosError::FileNotFound;
    case EMFILE:
    case ENFILE: return DosError::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP: return DosError::AccessDenied;
    case EBADF: return DosError::InvalidHandle;
    case EROFS: return DosError::WriteProtected;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM: return DosError::DriveNotReady;
    case EMEDIUMTYPE: return DosError::UnknownMedia;
    case EWOULDBLOCK: return DosError::LockViolation;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return DosError::InsufficientSpace;
    default: return DosError::GeneralFailure;
    }
}

namespace {

constexpr int MaxSymlinkDepth = 40;

uint32_t Linear(DosServices::FarPointer p) { return uint32_t{p.segment} << 16 | p.offset; }

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

// The file a name finally stands for, through any symbolic links, so that
// replacing it keeps the links in place.
std::string FollowLinks(const std::string& name) {
    std::string path = name;
    for (int depth = 0; depth < MaxSymlinkDepth; ++depth) {
        char target[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        if (n < 0) return path;
        target[n] = '\0';
        path = target[0] == '/' ? std::string(target) : DirectoryOf(path) + "/" + target;
    }
    return path;
}

int Retry(ssize_t (*io)(int, void*, size_t), int fd, void* data, size_t n) {
    ssize_t r;
    do r = io(fd, data, n);
    while (r < 0 && errno == EINTR);
    return static_cast<int>(r);
}

} // namespace

struct DosServices::OpenFile {
    int fd = -1;
    // A file being created: its bytes go to tempPath, renamed over
    // targetPath on a complete close. lockFd holds the old file's lock.
    bool creating = false;
    bool failed = false;
    std::string tempPath;
    std::string targetPath;
    int lockFd = -1;

    ~OpenFile() {
        if (fd >= 0) close(fd);
        if (creating && !tempPath.empty()) unlink(tempPath.c_str());
        if (lockFd >= 0) close(lockFd);
    }
};

DosServices::DosServices()
    : standardOutput_([](std::string_view text) { WriteAll(STDOUT_FILENO, text.data(), text.size()); }) {}

DosServices::~DosServices() = default;

void DosServices::SetConsoleHandles(bool inputIsConsole, bool outputIsConsole) {
    inputIsConsole_ = inputIsConsole;
    outputIsConsole_ = outputIsConsole;
}

void DosServices::SetStandardOutput(std::function<void(std::string_view)> writer) {
    standardOutput_ = std::move(writer);
}

void DosServices::InstallHandler(uint8_t interrupt, FarPointer vector, uint8_t firstByte) {
    vectors_[interrupt] = vector;
    handlerBytes_[Linear(vector)] = firstByte;
}

DosServices::FarPointer DosServices::Function35GetVector(uint8_t interrupt) const {
    return vectors_[interrupt];
}

uint8_t DosServices::PeekByte(FarPointer address) const {
    const auto it = handlerBytes_.find(Linear(address));
    return it == handlerBytes_.end() ? 0 : it->second;
}

DosServices::Result<uint16_t> DosServices::Function3DOpenForReading(const std::string& name) {
    if (files_.size() >= MaxOpenFiles) return {0, DosError::TooManyOpenFiles};
    auto file = std::make_unique<OpenFile>();
    // Not blocking on the open: a FIFO with no writer then reads as empty
    // instead of hanging the program.
    file->fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file->fd < 0) return {0, DosErrorFromErrno(errno)};
    fcntl(file->fd, F_SETFL, fcntl(file->fd, F_GETFL) & ~O_NONBLOCK);
    struct stat st;
    if (fstat(file->fd, &st) != 0) return {0, DosErrorFromErrno(errno)};
    if (S_ISDIR(st.st_mode)) return {0, DosError::AccessDenied};
    // Another program writing the file holds its lock: DOS's sharing rules
    // refuse the open rather than read a half-written file.
    if (flock(file->fd, LOCK_SH | LOCK_NB) != 0) return {0, DosErrorFromErrno(errno)};
    const uint16_t handle = nextHandle_++;
    files_[handle] = std::move(file);
    return {handle, DosError::None};
}

DosServices::Result<uint16_t> DosServices::Function3CCreate(const std::string& name) {
    if (files_.size() >= MaxOpenFiles) return {0, DosError::TooManyOpenFiles};
    auto file = std::make_unique<OpenFile>();
    file->creating = true;
    file->targetPath = FollowLinks(name);

    mode_t mode = 0666;
    const mode_t mask = umask(0);
    umask(mask);
    mode &= ~mask;
    struct stat st;
    if (stat(file->targetPath.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return {0, DosError::AccessDenied};
        // No write bit at all is DOS's read-only attribute, for root too.
        if ((st.st_mode & 0222) == 0) return {0, DosError::AccessDenied};
        file->lockFd = open(file->targetPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (file->lockFd < 0) return {0, DosErrorFromErrno(errno)};
        if (access(file->targetPath.c_str(), W_OK) != 0) return {0, DosErrorFromErrno(errno)};
        if (flock(file->lockFd, LOCK_EX | LOCK_NB) != 0) return {0, DosErrorFromErrno(errno)};
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return {0, DosErrorFromErrno(errno)};
    }

    std::string temp = DirectoryOf(file->targetPath) + "/.reggrid-XXXXXX";
    file->fd = mkostemp(temp.data(), O_CLOEXEC);
    if (file->fd < 0) {
        // No room for one more directory entry.
        if (errno == ENOSPC || errno == EDQUOT) return {0, DosError::TooManyOpenFiles};
        return {0, DosErrorFromErrno(errno)};
    }
    file->tempPath = temp;
    if (fchmod(file->fd, mode) != 0) return {0, DosErrorFromErrno(errno)};
    const uint16_t handle = nextHandle_++;
    files_[handle] = std::move(file);
    return {handle, DosError::None};
}

DosServices::Result<uint16_t> DosServices::Function3FRead(uint16_t handle, uint8_t* buffer,
                                                          uint16_t count) {
    const auto it = files_.find(handle);
    if (it == files_.end() || it->second->creating) return {0, DosError::InvalidHandle};
    const int n = Retry(read, it->second->fd, buffer, count);
    if (n < 0) return {0, DosErrorFromErrno(errno)};
    return {static_cast<uint16_t>(n), DosError::None};
}

DosServices::Result<uint16_t> DosServices::Function40Write(uint16_t handle, const uint8_t* buffer,
                                                           uint16_t count) {
    if (handle == StandardOutput) {
        standardOutput_(std::string_view(reinterpret_cast<const char*>(buffer), count));
        return {count, DosError::None};
    }
    const auto it = files_.find(handle);
    if (it == files_.end() || !it->second->creating) return {0, DosError::InvalidHandle};
    OpenFile& file = *it->second;
    const auto written = static_cast<uint16_t>(WriteAll(file.fd, buffer, count));
    if (written < count) {
        file.failed = true;
        return {written, errno == 0 ? DosError::InsufficientSpace : DosErrorFromErrno(errno)};
    }
    return {written, DosError::None};
}

DosError DosServices::Function3EClose(uint16_t handle) {
    const auto it = files_.find(handle);
    if (it == files_.end()) return DosError::InvalidHandle;
    std::unique_ptr<OpenFile> file = std::move(it->second);
    files_.erase(it);
    if (!file->creating) return DosError::None;
    if (file->failed) return DosError::None;

    // The new content must be on the disk before it takes the old one's name.
    if (fsync(file->fd) != 0) return DosErrorFromErrno(errno);
    const int fd = file->fd;
    file->fd = -1;
    if (close(fd) != 0) return DosErrorFromErrno(errno);
    if (rename(file->tempPath.c_str(), file->targetPath.c_str()) != 0) {
        return DosErrorFromErrno(errno);
    }
    file->tempPath.clear();
    const int dir = open(DirectoryOf(file->targetPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return DosError::None;
}

DosServices::Result<uint16_t> DosServices::Function44DeviceInformation(uint16_t handle) const {
    if (handle == StandardInput) {
        return {inputIsConsole_ ? uint16_t{DeviceInfoIsDevice | DeviceInfoConsoleIn} : uint16_t{0},
                DosError::None};
    }
    if (handle == StandardOutput) {
        return {outputIsConsole_ ? uint16_t{DeviceInfoIsDevice | DeviceInfoConsoleOut} : uint16_t{0},
                DosError::None};
    }
    if (handle == StandardError) return {DeviceInfoIsDevice, DosError::None};
    if (files_.count(handle)) return {0, DosError::None};
    return {0, DosError::InvalidHandle};
}

void DosServices::Function4CTerminate(uint8_t status) { throw ProcessEnded{status}; }

// A file still being created when the process ends was never finished:
// dropping it keeps the old one.
void DosServices::CloseAllFiles() { files_.clear(); }
