#pragma once

#include <cstdint>
#include <string>

// Digits in base 2..35, optionally led by "-", to a 16-bit pattern. status
// is 0 on success and −1 on failure; value is written on success only.
void ParseInBase(const std::string& text, const int16_t& base, int16_t& value, int16_t& status);
