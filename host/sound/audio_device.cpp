#include "host/sound/audio_device.h"

#include <SDL.h>
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstdio>

#include "host/chip/chip_core.h"
#include "host/sound/chip_stream.h"

namespace {

constexpr int OutputDevices = 0; // SDL's iscapture

// ALSA prints its own complaints to standard error (no card, no PCM named
// "default"), which would scribble over the full-screen display. SDL's
// error string already says why a device failed, and the notes carry it.
void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

bool InitialiseAudio() {
    snd_lib_error_set_handler(&IgnoreAlsaMessage);
    // The front ends take the signals that end the process. SDL's audio
    // starts its events too, whose handlers would make SIGINT and SIGTERM a
    // quit event that nothing reads before the front end takes them over.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

constexpr int64_t SettleNs = 2'000'000'000;

int64_t PeriodNs(int frames) { return int64_t{frames} * 1'000'000'000 / ChipCore::SampleRateHz; }

// "512 frames (10.3 ms)".
std::string PeriodText(int frames) {
    char ms[16];
    std::snprintf(ms, sizeof ms, "%.1f", static_cast<double>(PeriodNs(frames)) / 1e6);
    return std::to_string(frames) + " frames (" + ms + " ms)";
}

std::string Times(uint64_t count) {
    return count == 1 ? "once" : count == 2 ? "twice" : std::to_string(count) + " times";
}

} // namespace

bool CallbackClock::Late(int64_t nowNs) {
    if (!started_) {
        started_ = true;
        firstNs_ = dueNs_ = nowNs;
    }
    const bool late = nowNs - firstNs_ >= settleNs_ && nowNs > dueNs_ + periodNs_;
    dueNs_ = std::min(std::max(dueNs_, nowNs) + periodNs_, nowNs + 2 * periodNs_);
    return late;
}

bool AudioDevice::Open(const std::string& name, ChipStream& stream, int periodFrames, std::string& error) {
    if (!InitialiseAudio()) {
        error = std::string("no audio: ") + SDL_GetError();
        return false;
    }
    subsystem_ = true;
    name_ = name;
    stream_ = &stream;
    periodFrames_ = firstPeriodFrames_ = periodFrames;
    if (!OpenDevice(error)) {
        Close();
        return false;
    }
    return true;
}

bool AudioDevice::OpenDevice(std::string& error) {
    clock_ = CallbackClock(PeriodNs(periodFrames_), SettleNs);
    SDL_AudioSpec wanted{};
    wanted.freq = ChipCore::SampleRateHz;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = static_cast<uint16_t>(periodFrames_);
    wanted.callback = &Callback;
    wanted.userdata = this;
    SDL_AudioSpec granted{};
    // No changes allowed: SDL converts to whatever the device takes.
    device_ = SDL_OpenAudioDevice(name_.empty() ? nullptr : name_.c_str(), OutputDevices, &wanted, &granted, 0);
    if (device_ == 0) {
        error = (name_.empty() ? std::string("the default audio device") : "audio device \"" + name_ + "\"") +
                " could not be opened: " + SDL_GetError();
        return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void AudioDevice::KeepUp() {
    if (doubled_ || device_ == 0 || lateCallbacks_.load(std::memory_order_relaxed) == 0) return;
    doubled_ = true;
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    lateBeforeDoubling_ = lateCallbacks_.load(std::memory_order_relaxed);
    periodFrames_ *= 2;
    if (!OpenDevice(reopenError_)) Close();
}

std::string AudioDevice::Notes() const {
    const uint64_t late = lateCallbacks_.load(std::memory_order_relaxed);
    if (late == 0) return {};
    const std::string fellBehind = "sound: the audio device fell behind at a period of ";
    if (!doubled_) return fellBehind + PeriodText(firstPeriodFrames_) + ", " + Times(late) + "\n";
    std::string note =
        fellBehind + PeriodText(firstPeriodFrames_) + "; the period was doubled to " + PeriodText(periodFrames_);
    if (!reopenError_.empty()) {
        note += ", but then " + reopenError_ + "; the rest of the run was silent";
    } else if (late > lateBeforeDoubling_) {
        note += ", and it still fell behind " + Times(late - lateBeforeDoubling_);
    }
    return note + "\n";
}

void AudioDevice::Close() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    device_ = 0;
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
}

void AudioDevice::Callback(void* user, uint8_t* bytes, int length) {
    auto* device = static_cast<AudioDevice*>(user);
    if (device->clock_.Late(SteadyNowNs())) device->lateCallbacks_.fetch_add(1, std::memory_order_relaxed);
    device->stream_->Render(reinterpret_cast<int16_t*>(bytes), length / static_cast<int>(sizeof(int16_t)));
}

void ForgetAudioThread() { SDL_TLSCleanup(); }

std::string AudioDeviceList() {
    if (!InitialiseAudio()) return std::string("no audio devices: ") + SDL_GetError() + "\n";
    std::string list;
    const int count = SDL_GetNumAudioDevices(OutputDevices);
    for (int i = 0; i < count; ++i) {
        if (const char* name = SDL_GetAudioDeviceName(i, OutputDevices)) list += std::string(name) + "\n";
    }
    if (count < 0)
        list = "the audio devices cannot be listed here; the default device may still work\n";
    else if (list.empty())
        list = std::string("no audio devices (SDL's driver: ") + SDL_GetCurrentAudioDriver() + ")\n";
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return list;
}
