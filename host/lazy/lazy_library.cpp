/*
 * Opens a shared library and looks up the requested names, publishing the addresses only when the
 * whole list was found.
 */
#include "host/lazy/lazy_library.h"

#include <dlfcn.h>

namespace {

std::string LastError(const std::string& otherwise) {
    const char* why = dlerror();
    return why ? why : otherwise;
}

} // namespace

LazyLibrary::LazyLibrary(const char* soname, std::initializer_list<const char*> names) {
    // Local: the program reaches it through these addresses alone.
    void* handle = dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        error_ = LastError(soname);
        return;
    }
    std::vector<void*> functions;
    for (const char* name : names) {
        // Clears any older message, so that LastError reports this lookup's.
        dlerror();
        void* function = dlsym(handle, name);
        if (!function) {
            // Read before dlclose, which can replace the dlerror text.
            error_ = LastError(std::string(soname) + " has no " + name);
            dlclose(handle);
            return;
        }
        functions.push_back(function);
    }
    functions_ = std::move(functions);
}
