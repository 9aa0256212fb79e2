#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

// A shared library that the program does not link but opens the first time
// one of its functions is called. SDL2 and libsndfile bring some forty
// libraries with them (X11, Wayland, PulseAudio, the codecs); linked, they
// would all be loaded and relocated before main at every start, about ten
// milliseconds, a terminal session that uses none of them included.
//
// Every function the program takes from the library is looked up when it
// loads: one that lacks any of them (an older version) is refused as a
// whole, on the path that first needs it, rather than failing halfway
// along. Once loaded it stays to the end, since its threads may outlive any
// caller.
class LazyLibrary {
public:
    // Loads soname and looks up names at once (dlopen's own search).
    LazyLibrary(const char* soname, std::initializer_list<const char*> names);
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    bool Loaded() const { return !functions_.empty(); }
    // The address of the function names[index]; null when the library could
    // not be loaded.
    void* Function(std::size_t index) const { return Loaded() ? functions_[index] : nullptr; }
    // Why it could not be loaded ("libSDL2-2.0.so.0: cannot open shared
    // object file: No such file or directory"); empty when it is loaded.
    const std::string& Error() const { return error_; }

private:
    std::vector<void*> functions_;
    std::string error_;
};

// The library's own function that the program's definition Own stands for,
// called at address real. With no library it returns a value-initialised
// result (null, 0, nothing): the program calls most functions only once an
// earlier one, which says why it failed, has succeeded.
template <auto Own, typename... Args>
auto CallLazily(void* real, Args... args) {
    using Result = decltype(Own(args...));
    if (!real) return Result();
    return reinterpret_cast<decltype(Own)>(real)(args...);
}

// In the file that defines one library's functions, inside an unnamed
// namespace: Library(), loaded on its first call, and the indices of its
// functions. FUNCTIONS(X) lists them, X(name) for each.
#define REGGRID_LAZY_LIBRARY(soname, FUNCTIONS)                                                                        \
    enum class LazyFunction : std::size_t { FUNCTIONS(REGGRID_LAZY_INDEX) };                                           \
    const LazyLibrary& Library() {                                                                                     \
        static const LazyLibrary library(soname, {FUNCTIONS(REGGRID_LAZY_NAME)});                                      \
        return library;                                                                                                \
    }
#define REGGRID_LAZY_INDEX(name) name,
#define REGGRID_LAZY_NAME(name) #name,

// In the program's definition of name: the call of the library's own.
#define REGGRID_LAZY_CALL(name, ...)                                                                                   \
    CallLazily<&name>(Library().Function(static_cast<std::size_t>(LazyFunction::name)) __VA_OPT__(, ) __VA_ARGS__)
