#pragma once

#include <cstdint>
#include <memory>
#include <string>

// A capture of the register writes the chip receives, with their timing,
// in a format that players of OPL music read:
//
//   .dro  DOSBox Raw OPL 2.0: "DBRAWOPL", version 2.0, OPL2, a codemap of
//         the OPL2's 123 registers, delays in milliseconds
//   .vgm  VGM 1.51: YM3812 at 3,579,545 Hz, command 5Ah per write, waits in
//         samples at 44.1 kHz, none shorter than 40 (players skip those)
//
// Times are nanoseconds since the capture began, never decreasing. The
// file is complete after every Commit; a failing write stops the capture
// and Error() says so.
//
// The sound system calls every method, on the program's thread.
class CaptureWriter {
public:
    virtual ~CaptureWriter() = default;
    // Called for every register write; the writer owes a quick return, so
    // it buffers.
    virtual void Write(int64_t atNs, uint8_t reg, uint8_t value) = 0;
    // Called whenever the program waits for input. Makes the file on disk
    // playable as far as it goes.
    virtual void Commit() = 0;
    // Called once, at the end. Ends the capture at endNs (its length) and
    // closes the file.
    virtual void Finish(int64_t endNs) = 0;
    // For the notes at the end; empty while all is well.
    virtual std::string Error() const = 0;
};

// A capture in the format that path's extension names (.dro or .vgm). Null
// with a message for any other extension or a file that cannot be created.
std::unique_ptr<CaptureWriter> CreateCapture(const std::string& path, std::string& error);
// The message for a path whose extension names no format, case ignored;
// empty for one that does. The option parser asks first, so that a wrong
// name is a usage error.
std::string CaptureNameError(const std::string& path);

std::unique_ptr<CaptureWriter> CreateDroCapture(const std::string& path, std::string& error);
std::unique_ptr<CaptureWriter> CreateVgmCapture(const std::string& path, std::string& error);
