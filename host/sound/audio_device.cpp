#include "host/sound/audio_device.h"

#include <SDL.h>
#include <alsa/asoundlib.h>

#include "host/chip/chip_core.h"
#include "host/sound/chip_stream.h"

namespace {

constexpr int OutputDevices = 0;  // SDL's iscapture

// ALSA prints its own complaints to standard error (no card, no PCM named
// "default"), which would scribble over the full-screen display. SDL's
// error string already says why a device failed, and the notes carry it.
void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

bool InitialiseAudio() {
    snd_lib_error_set_handler(&IgnoreAlsaMessage);
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

}  // namespace

bool AudioDevice::Open(const std::string& name, ChipStream& stream, std::string& error) {
    if (!InitialiseAudio()) {
        error = std::string("no audio: ") + SDL_GetError();
        return false;
    }
    subsystem_ = true;
    stream_ = &stream;
    SDL_AudioSpec wanted{};
    wanted.freq = ChipCore::SampleRateHz;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = PeriodFrames;
    wanted.callback = &Callback;
    wanted.userdata = this;
    SDL_AudioSpec granted{};
    // No changes allowed: SDL converts to whatever the device takes.
    device_ = SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), OutputDevices, &wanted, &granted, 0);
    if (device_ == 0) {
        error = (name.empty() ? std::string("the default audio device") : "audio device \"" + name + "\"") +
                " could not be opened: " + SDL_GetError();
        Close();
        return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void AudioDevice::Close() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    device_ = 0;
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
}

void AudioDevice::Callback(void* user, uint8_t* bytes, int length) {
    auto* device = static_cast<AudioDevice*>(user);
    device->stream_->Render(reinterpret_cast<int16_t*>(bytes), length / static_cast<int>(sizeof(int16_t)));
}

std::string AudioDeviceList() {
    if (!InitialiseAudio()) return std::string("no audio devices: ") + SDL_GetError() + "\n";
    std::string list;
    const int count = SDL_GetNumAudioDevices(OutputDevices);
    for (int i = 0; i < count; ++i) {
        if (const char* name = SDL_GetAudioDeviceName(i, OutputDevices)) list += std::string(name) + "\n";
    }
    if (count < 0) list = "the audio devices cannot be listed here; the default device may still work\n";
    else if (list.empty()) list = std::string("no audio devices (SDL's driver: ") + SDL_GetCurrentAudioDriver() + ")\n";
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return list;
}
