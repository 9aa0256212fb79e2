#include "host/capture/capture_source.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

bool CaptureSource::Read(void* to, std::size_t count) {
    if (count > Remaining()) return false;
    auto* out = static_cast<uint8_t*>(to);
    if (bytes_) {
        std::memcpy(out, bytes_ + position_, count);
        position_ += count;
        return true;
    }
    uint64_t at = position_;
    while (count > 0) {
        if (at < windowStart_ || at >= windowStart_ + window_.size()) {
            window_.resize(static_cast<std::size_t>(std::min<uint64_t>(WindowBytes, size_ - at)));
            std::size_t filled = 0;
            while (filled < window_.size()) {
                const ssize_t n =
                    pread(fd_, window_.data() + filled, window_.size() - filled, static_cast<off_t>(at + filled));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    ioError_ = n < 0 ? std::strerror(errno) : "the file became shorter while it was read";
                    window_.clear();
                    return false;
                }
                filled += static_cast<std::size_t>(n);
            }
            windowStart_ = at;
        }
        const std::size_t offset = static_cast<std::size_t>(at - windowStart_);
        const std::size_t n = std::min(count, window_.size() - offset);
        std::memcpy(out, window_.data() + offset, n);
        out += n;
        at += n;
        count -= n;
    }
    position_ = at;
    return true;
}

bool CaptureSource::Le16(uint16_t& value) {
    uint8_t b[2];
    if (!Read(b, sizeof b)) return false;
    value = static_cast<uint16_t>(b[0] | b[1] << 8);
    return true;
}

bool CaptureSource::Le32(uint32_t& value) {
    uint8_t b[4];
    if (!Read(b, sizeof b)) return false;
    value = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
            static_cast<uint32_t>(b[3]) << 24;
    return true;
}

bool CaptureSource::Seek(uint64_t offset) {
    if (offset > size_) return false;
    position_ = offset;
    return true;
}
