#include "host/audition/midi_input.h"

#include <RtMidi.h>
#include <jack/jack.h>

#include <atomic>
#include <cstdlib>
#include <unistd.h>
#include <vector>

#include "host/audition/audition.h"

namespace {

constexpr uint8_t StatusKindBits = 0xF0;
constexpr uint8_t StatusNoteOff = 0x80;
constexpr uint8_t StatusNoteOn = 0x90;
constexpr uint8_t DataBits = 0x7F;
constexpr std::size_t NoteMessageBytes = 3;

class RtMidiInput final : public MidiInput {
public:
    explicit RtMidiInput(Audition& audition) : notes_(audition) {}
    ~RtMidiInput() override;

    bool Open(RtMidi::Api api, std::string& why);

private:
    static void Received(double, std::vector<unsigned char>* message, void* self);
    static void Failed(RtMidiError::Type type, const std::string& text, void* self);

    MidiNoteHandOff notes_;
    std::unique_ptr<RtMidiIn> port_;
    std::string error_;
};

// RtMidi's errors reach this callback instead of being thrown or printed
// over the screen.
void RtMidiInput::Failed(RtMidiError::Type type, const std::string& text, void* self) {
    if (type != RtMidiError::WARNING && type != RtMidiError::DEBUG_WARNING) {
        static_cast<RtMidiInput*>(self)->error_ = text;
    }
}

bool RtMidiInput::Open(RtMidi::Api api, std::string& why) {
    try {
        port_ = std::make_unique<RtMidiIn>(api, PortName, MidiNoteHandOff::QueueCapacity);
        port_->setErrorCallback(Failed, this);
        port_->setCallback(Received, this);
        port_->openVirtualPort(PortName);
    } catch (const RtMidiError& error) {
        error_ = error.getMessage();
    }
    if (!error_.empty()) {
        why = error_;
        port_.reset();
        return false;
    }
    return true;
}

RtMidiInput::~RtMidiInput() {
    if (port_) port_->closePort();
}

void RtMidiInput::Received(double, std::vector<unsigned char>* message, void* self) {
    MidiNote note;
    if (DecodeMidiNote(message->data(), message->size(), note)) static_cast<RtMidiInput*>(self)->notes_.Push(note);
}

// libjack reports to standard error, which is under the screen: what it has
// to say reaches the user as the reason the port did not open.
void Unheard(const char*) {}

bool JackServerRuns() {
    jack_set_error_function(Unheard);
    jack_set_info_function(Unheard);
    jack_status_t status{};
    jack_client_t* probe = jack_client_open(MidiInput::PortName, JackNoStartServer, &status);
    if (!probe) return false;
    jack_client_close(probe);
    return true;
}

// Marks a note on in MidiNoteHandOff's latest note, beside the note number.
constexpr uint32_t LatestOn = 0x100;

} // namespace

MidiNoteHandOff::MidiNoteHandOff(Audition& audition) : audition_(audition), player_([this] { PlayNotes(); }) {}

MidiNoteHandOff::~MidiNoteHandOff() {
    stop_.store(true, std::memory_order_release);
    arrivals_.fetch_add(1, std::memory_order_release);
    arrivals_.notify_one();
    player_.join();
}

void MidiNoteHandOff::Push(const MidiNote& note) {
    latest_.store(static_cast<uint32_t>(note.note) | (note.on ? LatestOn : 0), std::memory_order_release);
    if (!notes_.TryPush(note)) overflowed_.store(true, std::memory_order_release);
    arrivals_.fetch_add(1, std::memory_order_release);
    arrivals_.notify_one();
}

void MidiNoteHandOff::PlayNotes() {
    uint32_t seen = 0;
    while (!stop_.load(std::memory_order_acquire)) {
        arrivals_.wait(seen, std::memory_order_acquire);
        seen = arrivals_.load(std::memory_order_acquire);
        for (MidiNote note; notes_.TryPop(note);) {
            if (note.on) {
                audition_.NoteOn(note.note);
            } else {
                audition_.NoteOff(note.note);
            }
        }
        if (overflowed_.exchange(false, std::memory_order_acq_rel)) {
            const uint32_t latest = latest_.load(std::memory_order_acquire);
            audition_.EndNotes();
            if (latest & LatestOn) audition_.NoteOn(static_cast<int>(latest & ~LatestOn));
        }
    }
}

bool DecodeMidiNote(const uint8_t* bytes, std::size_t count, MidiNote& note) {
    if (count != NoteMessageBytes || (bytes[1] | bytes[2]) & ~DataBits) return false;
    const uint8_t kind = bytes[0] & StatusKindBits;
    if (kind != StatusNoteOn && kind != StatusNoteOff) return false;
    note = {kind == StatusNoteOn && bytes[2] != 0, bytes[1]};
    return true;
}

std::unique_ptr<MidiInput> MidiInput::Open(const std::string& system, Audition& audition, std::string& why) {
    if (system == "alsa" && access(AlsaSequencerDevice, F_OK) != 0) {
        why = std::string("no ALSA sequencer (") + AlsaSequencerDevice + " is missing)";
        return nullptr;
    }
    if (system == "jack" && !JackServerRuns()) {
        why = "no JACK server is running";
        const char* server = std::getenv("JACK_DEFAULT_SERVER");
        if (server) why += std::string(" (JACK_DEFAULT_SERVER=") + server + ")";
        return nullptr;
    }
    auto input = std::make_unique<RtMidiInput>(audition);
    if (!input->Open(system == "jack" ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA, why)) return nullptr;
    return input;
}

std::unique_ptr<MidiInput> StartMidiInput(const std::string& option, Audition& audition, std::string& note) {
    if (option == "none") return nullptr;
    const std::string system = option.empty() ? "alsa" : option;
    std::string why;
    std::unique_ptr<MidiInput> input = MidiInput::Open(system, audition, why);
    if (!input) {
        note = "midi: " + why + "; there was no MIDI input" +
               (option.empty() ? " ('--midi jack' takes it from a JACK server)" : "") + "\n";
    }
    return input;
}
