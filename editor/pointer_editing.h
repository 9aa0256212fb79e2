#pragma once

#include <cstdint>

void SetUpMouse();
// Handles exactly one press: toggles a cell, advances voice, or sets it to −1.
void WaitForClick(int16_t& voice);
