// The kitty key decoder over arbitrary sequences after CSI: it must neither
// crash nor read past its input, and a key it decodes must come back the
// same from its own plain form, "CSI code ; modifiers : event u".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/audition/play_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string sequence = "\x1b[" + std::string(reinterpret_cast<const char*>(data), size);
    KittyKey key;
    if (!DecodeKittyKey(sequence, key)) return 0;
    if (key.kind == KittyKey::Kind::FlagsReply || key.final != 'u') return 0;
    const int event = key.kind == KittyKey::Kind::Release ? 3 : key.kind == KittyKey::Kind::Repeat ? 2 : 1;
    const std::string plain = "\x1b[" + std::to_string(key.code) + ";" + std::to_string(key.modifiers + 1) + ":" +
                              std::to_string(event) + "u";
    KittyKey again;
    if (!DecodeKittyKey(plain, again) || again.code != key.code || again.modifiers != key.modifiers ||
        again.kind != key.kind) {
        std::abort();
    }
    const int note = PlayKeyNote(key.code, key.modifiers % 21 - 10);
    if (note < -1 || note > 127) std::abort();
    return 0;
}
