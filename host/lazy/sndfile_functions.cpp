// The libsndfile functions the program calls, defined here as its header
// declares them, each calling the library's own, which is loaded on the
// first call. libsndfile is not linked: a call to a function missing here
// fails to link, and belongs in the list and below.
#include "host/lazy/sndfile_functions.h"

#include <sndfile.h>

#include "host/lazy/lazy_library.h"

namespace {

#define REGGRID_SNDFILE_FUNCTIONS(X)                                                                                   \
    X(sf_close)                                                                                                        \
    X(sf_command)                                                                                                      \
    X(sf_open_fd)                                                                                                      \
    X(sf_strerror)                                                                                                     \
    X(sf_write_short)

REGGRID_LAZY_LIBRARY("libsndfile.so.1", REGGRID_SNDFILE_FUNCTIONS)

} // namespace

const std::string& SndfileLoadError() { return Library().Error(); }

extern "C" {

int sf_close(SNDFILE* sndfile) { return REGGRID_LAZY_CALL(sf_close, sndfile); }
int sf_command(SNDFILE* sndfile, int command, void* data, int datasize) {
    return REGGRID_LAZY_CALL(sf_command, sndfile, command, data, datasize);
}
SNDFILE* sf_open_fd(int fd, int mode, SF_INFO* sfinfo, int close_desc) {
    return REGGRID_LAZY_CALL(sf_open_fd, fd, mode, sfinfo, close_desc);
}
const char* sf_strerror(SNDFILE* sndfile) {
    return Library().Loaded() ? REGGRID_LAZY_CALL(sf_strerror, sndfile) : Library().Error().c_str();
}
sf_count_t sf_write_short(SNDFILE* sndfile, const short* ptr, sf_count_t items) {
    return REGGRID_LAZY_CALL(sf_write_short, sndfile, ptr, items);
}

} // extern "C"
