/*
 * Fills the register model's global and voice cells with a fixed pattern computed from each row's
 * index.
 */
#include "tests/support/fixture_model.h"

void SetRowValue(Cell (&row)[BitCount + 1], int value) {
    // Index 0 stays untouched; 11 is 00001011, so cells 5, 7 and 8 become '1'.
    for (int b = 1; b <= BitCount; ++b) row[b] = Cell((value >> (8 - b)) & 1 ? '1' : '0');
}

int FixtureValue(int index) { return (97 * index + 11) % 256; }
int GlobalIndex(int r) { return r - 1; }
int VoiceIndex(int v, int g) { return 6 + (v - 1) * 8 + (g - 1); }

void LoadFixtureModel() {
    for (int r = 1; r <= GlobalRowCount; ++r) SetRowValue(GlobalCells[r], FixtureValue(GlobalIndex(r)));
    for (int v = 1; v <= VoiceCount; ++v) {
        for (int g = 1; g <= GroupCount; ++g) SetRowValue(VoiceCells[v][g], FixtureValue(VoiceIndex(v, g)));
    }
}
