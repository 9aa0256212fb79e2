#include "host/capture/port_log.h"

#include <cerrno>
#include <cstring>

PortLog::PortLog(const std::string& path) : path_(path) {
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) Fail("cannot be created");
}

PortLog::~PortLog() {
    if (!file_) return;
    Flush();
    if (file_ && std::fclose(file_) != 0 && error_.empty()) error_ = "port log " + path_ + ": " + std::strerror(errno);
}

void PortLog::Fail(const char* what) {
    if (error_.empty()) error_ = "port log " + path_ + " " + what + ": " + std::strerror(errno);
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

void PortLog::PortWritten(uint16_t port, uint8_t value) {
    if (file_ && std::fprintf(file_, "%X %02X\n", port, value) < 0) Fail("stopped");
}

void PortLog::Flush() {
    if (file_ && std::fflush(file_) != 0) Fail("stopped");
}
