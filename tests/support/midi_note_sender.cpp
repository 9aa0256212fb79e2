// Plays one note into a JACK MIDI input port: connects to the first port
// whose name holds PORT, sends note on, waits HOLD_MS, sends note off.
//   midi_note_sender PORT NOTE HOLD_MS
// Exit status 1 when no such port is there.

#include <RtMidi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: midi_note_sender PORT NOTE HOLD_MS\n");
        return 2;
    }
    const std::string wanted = argv[1];
    const auto note = static_cast<unsigned char>(std::atoi(argv[2]));
    const auto hold = std::chrono::milliseconds(std::atoi(argv[3]));
    try {
        RtMidiOut out(RtMidi::UNIX_JACK, "reggrid-test-sender");
        unsigned port = out.getPortCount();
        for (unsigned n = 0; n < out.getPortCount(); ++n) {
            if (out.getPortName(n).find(wanted) != std::string::npos) port = n;
        }
        if (port == out.getPortCount()) {
            std::fprintf(stderr, "midi_note_sender: no port named %s\n", wanted.c_str());
            return 1;
        }
        out.openPort(port);
        // JACK sends in its next process cycles; give it some.
        const auto cycles = std::chrono::milliseconds(100);
        std::this_thread::sleep_for(cycles);
        std::vector<unsigned char> message = {0x90, note, 100};
        out.sendMessage(&message);
        std::this_thread::sleep_for(hold);
        message = {0x80, note, 64};
        out.sendMessage(&message);
        std::this_thread::sleep_for(cycles);
    } catch (const RtMidiError& error) {
        std::fprintf(stderr, "midi_note_sender: %s\n", error.getMessage().c_str());
        return 1;
    }
    return 0;
}
