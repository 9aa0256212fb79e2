#include "pc/port_bus.h"

#include <cerrno>
#include <cstring>

void PortBus::Out(uint16_t port, uint8_t value) {
    for (PortListener* listener : listeners_) listener->PortWritten(port, value);
    if (port == OplAddressPort) {
        latched_ = value;
    } else if (port == OplDataPort) {
        for (ChipSink* chip : chips_) chip->WriteRegister(latched_, value);
    }
}

void PortBus::Flush() {
    for (PortListener* listener : listeners_) listener->Flush();
    for (ChipSink* chip : chips_) chip->Flush();
}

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
