// The shared generator's Mersenne Twister, played on where it is kept: in the
// generator object itself where a round trip at first use showed its layout
// to be the interpreter's, else on a copy taken through the base type's own
// getstate and handed back through setstate. The caller has checked that the
// generator is the standard one (no override is consulted).
#pragma once

#include "mersenne.hpp"
#include "namespace.hpp"

namespace velmora {

// The state is read and written in the object (checked at the first call).
bool state_in_object(py::handle generator);

// The words and index in the object itself, where state_in_object holds.
TwisterView twister_in_object(py::handle generator);

MersenneTwister state_by_getstate(py::handle generator);
void set_by_setstate(py::handle generator, const MersenneTwister &twister);

// play(twister) on the generator's state, which is left where play left it.
template <class Play>
auto playing_on_state(py::handle generator, Play &&play) {
    if (state_in_object(generator)) return play(twister_in_object(generator));
    MersenneTwister twister = state_by_getstate(generator);
    auto result = play(twister.view());
    set_by_setstate(generator, twister);
    return result;
}

}  // namespace velmora
