#include "tests/support/file_size_limit.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

std::optional<int> ExitStatusUnderFileSizeLimit(std::uint64_t maxBytes, const std::function<int()>& body) {
    const pid_t child = fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        // Past the limit a write would otherwise end the child with SIGXFSZ
        // instead of coming back short.
        signal(SIGXFSZ, SIG_IGN);
        const auto bytes = static_cast<rlim_t>(maxBytes);
        const rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(body());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return std::nullopt;
    return WEXITSTATUS(status);
}
