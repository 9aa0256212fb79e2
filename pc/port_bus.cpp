/*
 * Shows each port write to the listeners, then decodes address and data writes into register
 * writes for the chips.
 */
#include "pc/port_bus.h"

void PortBus::Out(uint16_t port, uint8_t value) {
    for (PortListener* listener : listeners_) listener->PortWritten(port, value);
    if (port == OplAddressPort) {
        latched_ = value;
    } else if (port == OplDataPort) {
        // The latch stays, so further data writes reach the same register.
        for (ChipSink* chip : chips_) chip->WriteRegister(latched_, value);
    }
}

void PortBus::Flush() {
    for (PortListener* listener : listeners_) listener->Flush();
    for (ChipSink* chip : chips_) chip->Flush();
}
