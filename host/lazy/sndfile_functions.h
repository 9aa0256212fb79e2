#pragma once

#include <string>

// Loads libsndfile if it is not yet: why it cannot be loaded, or empty.
const std::string& SndfileLoadError();
