#pragma once
#include <SDL.h>
#include <string>

// The few SDL functions the sound output uses, from SDL's library loaded when sound is first
// wanted rather than when the program starts: SDL brings some thirty libraries of its own (the
// sound servers' clients and what they use), and loading them on the thread that prepares the
// sound lets the windows come up meanwhile.
//
// Threads: any. Loaded once; a library that cannot be loaded is tried again at the next call.
struct SdlAudio {
    decltype(&SDL_WasInit) WasInit;
    decltype(&SDL_SetHint) SetHint;
    decltype(&SDL_InitSubSystem) InitSubSystem;
    decltype(&SDL_QuitSubSystem) QuitSubSystem;
    decltype(&SDL_GetError) GetError;
    decltype(&SDL_OpenAudioDevice) OpenAudioDevice;
    decltype(&SDL_CloseAudioDevice) CloseAudioDevice;
    decltype(&SDL_PauseAudioDevice) PauseAudioDevice;
    decltype(&SDL_GetAudioDeviceStatus) GetAudioDeviceStatus;

    // Null when SDL cannot be loaded; then `why` (if given) says so in the loader's words.
    static const SdlAudio* Load(std::string* why = nullptr);
    // Once loaded; only for code that runs after a device was opened.
    static const SdlAudio& Loaded();
};
