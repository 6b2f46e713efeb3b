/*
 * Loads SDL's library at run time and hands out one shared table of its functions. Load() fills
 * the table under a lock and keeps the loader's message when that fails. Loaded() neither locks
 * nor checks, so before a successful Load() its function pointers are null.
 */
#include "SdlAudio.h"

#include <dlfcn.h>
#include <mutex>

namespace {

constexpr const char* kLibrary = "libSDL2-2.0.so.0";

std::mutex loading;
SdlAudio functions{};
bool loaded = false;
std::string lastError;

template <typename Function> bool resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

} // namespace

const SdlAudio* SdlAudio::Load(std::string* why) {
    const std::lock_guard lock(loading);
    if (!loaded) {
        // Never closed: SDL's threads and handlers live until the process ends.
        void* library = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
        // Filled apart from the shared table, which is thus set only when every symbol was found.
        SdlAudio found{};
        // The chain stops at the first failure, so dlerror() below tells of that one.
        loaded = library && resolve(library, "SDL_WasInit", found.WasInit) &&
                 resolve(library, "SDL_SetHint", found.SetHint) &&
                 resolve(library, "SDL_InitSubSystem", found.InitSubSystem) &&
                 resolve(library, "SDL_QuitSubSystem", found.QuitSubSystem) &&
                 resolve(library, "SDL_GetError", found.GetError) &&
                 resolve(library, "SDL_OpenAudioDevice", found.OpenAudioDevice) &&
                 resolve(library, "SDL_CloseAudioDevice", found.CloseAudioDevice) &&
                 resolve(library, "SDL_PauseAudioDevice", found.PauseAudioDevice) &&
                 resolve(library, "SDL_GetAudioDeviceStatus", found.GetAudioDeviceStatus);
        if (loaded) {
            functions = found;
        } else if (const char* error = ::dlerror()) {
            lastError = error;
        }
    }
    if (!loaded && why) {
        *why = lastError;
    }
    // The table is static and not written again once loaded, so the pointer stays good after the
    // lock is released.
    return loaded ? &functions : nullptr;
}

const SdlAudio& SdlAudio::Loaded() {
    return functions;
}
