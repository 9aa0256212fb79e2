// The one libasound function the program calls, defined here as ALSA's
// header declares it, calling the library's own, which is loaded on the
// first call. libasound is not linked: a call to a function missing here
// fails to link, and belongs in the list and below.
#include <alsa/asoundlib.h>

#include "host/lazy/lazy_library.h"

namespace {

#define REGGRID_ALSA_FUNCTIONS(X) X(snd_lib_error_set_handler)

REGGRID_LAZY_LIBRARY("libasound.so.2", REGGRID_ALSA_FUNCTIONS)

} // namespace

extern "C" {

// Without the library there is no ALSA to complain, nor a handler to set.
int snd_lib_error_set_handler(snd_lib_error_handler_t handler) {
    return REGGRID_LAZY_CALL(snd_lib_error_set_handler, handler);
}

} // extern "C"
