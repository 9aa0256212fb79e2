#pragma once

#include "editor/register_model.h"

// A row's eight cells set to a value, D7 first.
void SetRowValue(Cell (&row)[BitCount + 1], int value);

// The fixture model of the golden logs: row i, counted 0..5 for the global
// rows and on through voices 1..18 and their groups, holds (97 i + 11) mod
// 256, so that every row has its own value and a doubled register shows
// which row the chip keeps.
int FixtureValue(int index);
int GlobalIndex(int r);
int VoiceIndex(int v, int g);
void LoadFixtureModel();
