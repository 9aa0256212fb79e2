#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "host/capture/output_file.h"
#include "pc/port_bus.h"

// Writes every port write as a line: the port in hexadecimal, a space, the
// byte as two uppercase hexadecimal digits ("388 B0", "389 00").
// Flushed whenever the bus is. A failing write (a full disk) stops the log
// and is remembered for the report at the end; editing goes on. The file is
// taken over at the first port write (OutputFile).
class PortLog : public PortListener {
public:
    // Opens path for writing; Error() tells when that failed.
    explicit PortLog(const std::string& path);
    ~PortLog() override;
    PortLog(const PortLog&) = delete;
    PortLog& operator=(const PortLog&) = delete;

    void PortWritten(uint16_t port, uint8_t value) override;
    void Flush() override;
    // Empty while all is well; else what went wrong, for the user.
    const std::string& Error() const { return error_; }

private:
    void Fail(const char* what);

    OutputFile file_;
    bool stopped_ = false;
    std::string path_;
    std::string error_;
};
