#pragma once

#include <cstdint>

// Shows one voice and the global registers, and writes all 150 registers.
void RefreshAll(const int16_t& voice);
// Register number to port 388h, then the value to port 389h.
void WriteChipRegister(int16_t number, int16_t value);
