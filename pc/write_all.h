#pragma once

#include <cstddef>

// write(2) until every byte is out, again whenever a signal interrupts it.
// Returns how many bytes went out. Fewer than count means the last write
// failed, with errno saying why, or took nothing, with errno 0 (a full
// disk). Calls nothing but write, so a signal handler may use it.
std::size_t WriteAll(int fd, const void* bytes, std::size_t count);
