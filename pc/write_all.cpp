/*
 * Repeats write from where the last partial one stopped, until all bytes are out or a call fails.
 */
#include "pc/write_all.h"

#include <cerrno>
#include <unistd.h>

std::size_t WriteAll(int fd, const void* bytes, std::size_t count) {
    const char* next = static_cast<const char*>(bytes);
    std::size_t written = 0;
    while (written < count) {
        const ssize_t n = write(fd, next + written, count - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A return of 0 need not set errno, so an older value is cleared.
            if (n == 0) errno = 0;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    return written;
}
