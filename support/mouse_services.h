#pragma once

#include <cstdint>
#include <string>

// Mouse services over the mouse driver (int 33h), in text positions: rows
// and columns from 1. Every argument is passed by reference; results come
// back through arguments.

// Left, middle, right: x and y of each button's last press as the most recent
// press-count query for that button reported it.
extern int16_t LastPressPositions[6];

void MouseReset(int16_t& buttons);
void MouseLightPen(const int16_t& flag);
void MouseSetPosition(const int16_t& row, const int16_t& column);
void ShowPointer();
void HidePointer();
void MouseSetRange(const int16_t& top, const int16_t& left, const int16_t& bottom, const int16_t& right);
void MouseGetPosition(int16_t& row, int16_t& column);
void MouseGetPresses(int16_t& left, int16_t& right);
void MouseLastLeftPress(int16_t& row, int16_t& column);
void MouseGetThreePresses(int16_t& left, int16_t& middle, int16_t& right);
void MouseLastMiddlePress(int16_t& row, int16_t& column);
void MouseLastRightPress(int16_t& row, int16_t& column);
void MouseStateSize(int16_t& size);
void MouseSaveState(std::string& buffer);
void MouseRestoreState(const std::string& buffer);

// Program-start state of the library.
void ResetMouseServices();
