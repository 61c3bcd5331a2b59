// The shared generator's Mersenne Twister, taken out and handed back through
// the base type's own getstate and setstate (overrides in subclasses are not
// consulted: the caller has checked that the generator is the standard one).
#pragma once

#include <pybind11/pybind11.h>

#include "mersenne.hpp"

namespace velmora {

namespace py = pybind11;

MersenneTwister take_twister(py::handle generator);
void hand_back_twister(py::handle generator, const MersenneTwister &twister);

// The state as getstate gives it: 624 words, then the index.
MersenneTwister twister_from_words(py::handle words);
py::tuple words_of(const MersenneTwister &twister);

}  // namespace velmora
