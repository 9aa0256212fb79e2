#pragma once

#include <cstdint>

// Sees every block of samples the chip renders, on the playing thread (the
// audio callback). The implementer owes what that thread owes: no lock, no
// allocation, no I/O, nothing that waits.
class SampleObserver {
public:
    virtual ~SampleObserver() = default;
    virtual void SamplesRendered(const int16_t* samples, int frames) = 0;
};
