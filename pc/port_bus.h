#pragma once

#include <cstdint>
#include <vector>

// The I/O port bus as far as the FM chip reaches it.
//
//   388h  write: latches a register number (the chip's address register)
//   389h  write: data for the register last latched
//
// Ports are only written; a data write reaches the chip as one register
// write (latched number, value). Every port write is also shown to the
// listeners (a text log, a test recorder) before it is decoded.

// Where register writes go: an emulated core, a real card, the sound
// system that feeds both. The bus calls it on the program's thread.
class ChipSink {
public:
    virtual ~ChipSink() = default;
    // One register write, in program order. The sink owes a quick return:
    // the program's refresh makes 150 of them in a row.
    virtual void WriteRegister(uint8_t reg, uint8_t value) = 0;
    // The program is waiting for input: a good moment to push on what was
    // buffered, so that what the user hears and what is on disk is
    // complete up to the last write.
    virtual void Flush() {}
};

// Sees every port write before it is decoded: a text log, a test recorder.
// The bus calls it on the program's thread.
class PortListener {
public:
    virtual ~PortListener() = default;
    virtual void PortWritten(uint16_t port, uint8_t value) = 0;
    // As ChipSink::Flush.
    virtual void Flush() {}
};

class PortBus {
public:
    static constexpr uint16_t OplAddressPort = 0x388;
    static constexpr uint16_t OplDataPort = 0x389;

    void Out(uint16_t port, uint8_t value);
    void Attach(ChipSink& chip) { chips_.push_back(&chip); }
    void Attach(PortListener& listener) { listeners_.push_back(&listener); }
    void Flush();

private:
    uint8_t latched_ = 0;
    std::vector<ChipSink*> chips_;
    std::vector<PortListener*> listeners_;
};
