/*
 * Sounds one note on top of the editor's register writes, with audio output set to none and a
 * capture file switched on, then compares two records of that session. The bus feeds the port log
 * and the audition alike, so both see the same editor writes. The audition passes on to the chip
 * what it chooses, and the capture holds that result. Finish comes before the capture is read
 * back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/audition/audition.h"
#include "host/capture/capture_reader.h"
#include "host/capture/port_log.h"
#include "host/sound/sound.h"
#include "pc/port_bus.h"
#include "tests/support/temporary_directory.h"

namespace {

struct Write {
    uint8_t reg;
    uint8_t value;
    bool operator==(const Write&) const = default;
};

// What was heard is what the capture holds, the note included; the port
// log keeps the editor's writes, the one held back from the chip too.
TEST(AuditionInTheSound, TheCaptureHoldsTheNoteAndThePortLogTheEditorsWritesAlone) {
    TemporaryDirectory directory;
    HostOptions options;
    options.audio = "none";
    options.capture = (directory.Path() / "heard.dro").string();
    std::string error;
    std::unique_ptr<Sound> sound = Sound::Start(options, error);
    ASSERT_TRUE(sound) << error;
    {
        PortLog log((directory.Path() / "ports.log").string());
        PortBus bus;
        bus.Attach(log);
        Audition audition(sound->Chip(), Audition::DefaultGateMs);
        bus.Attach(audition);
        const auto editorWrites = [&bus](uint8_t reg, uint8_t value) {
            bus.Out(PortBus::OplAddressPort, reg);
            bus.Out(PortBus::OplDataPort, value);
        };
        // The editor's pair must reach the chip before the note does; the capture's order depends
        // on it.
        editorWrites(0xA0, 0x10);
        editorWrites(0xB0, 0x05);
        audition.NoteOn(69);
        editorWrites(0xB0, 0x06);
        bus.Flush();
        sound->Finish();
    }

    std::vector<Write> captured;
    CaptureSummary summary;
    ASSERT_TRUE(ReadCapture(
        options.capture, 0,
        [&](const CaptureWrite& w) {
            captured.push_back({w.reg, w.value});
        },
        summary, error))
        << error;
    // In the last pair 0x32 is key-on 0x20, block 4 (0x10) and F-number high bits 2, giving
    // F-number 0x244 = 580, about 440 Hz. The later 0x06 is absent because the note still holds
    // the channel.
    const std::vector<Write> heard = {{0xA0, 0x10}, {0xB0, 0x05}, {0xA0, 0x44}, {0xB0, 0x32}};
    EXPECT_EQ(captured, heard);
    EXPECT_EQ(directory.Read("ports.log"), "388 A0\n389 10\n388 B0\n389 05\n388 B0\n389 06\n");
}

} // namespace
