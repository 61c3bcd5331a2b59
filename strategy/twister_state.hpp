// The generator's state as its getstate gives it, and back.
#pragma once

#include <pybind11/pybind11.h>

#include "mersenne.hpp"

namespace velmora {

namespace py = pybind11;

// The state as getstate gives it: 624 words, then the index.
MersenneTwister twister_from_words(py::handle words);
py::tuple words_of(const MersenneTwister &twister);

}  // namespace velmora
