#pragma once

#include <cstdint>

void DrawGlobalPanel();
void DrawVoicePanel(const int16_t& voice);
// The voice title line in its three pieces, from the cursor, with a line end
// after the last; DrawVoicePanel and the refresh both print it at row 23.
void PrintVoiceTitle(const int16_t& voice);

// Screen geometry of the fields other procedures print into or map clicks from.
inline constexpr int16_t VoiceTitleRow = 23;
inline constexpr int16_t DecimalColumn = 38;
inline constexpr int16_t HexColumn = 46;
inline constexpr int16_t RegisterNumberColumn = 3;
inline constexpr int16_t StatusColumn = 60;
constexpr int16_t GlobalCellRow(int r) { return static_cast<int16_t>(3 * r + 3); }
constexpr int16_t VoiceCellRow(int g) { return static_cast<int16_t>(3 * g + 23); }
constexpr int16_t VoiceLabelRow(int g) { return static_cast<int16_t>(3 * g + 22); }
constexpr int16_t CellColumn(int b) { return static_cast<int16_t>(4 * b + 3); }
