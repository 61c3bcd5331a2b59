// The shared generator's Mersenne Twister, taken out and handed back: read
// and written in the generator object itself where a round trip at first use
// showed its layout to be the interpreter's, through the base type's own
// getstate and setstate otherwise. The caller has checked that the generator
// is the standard one (no override is consulted).
#pragma once

#include "mersenne.hpp"
#include "namespace.hpp"

namespace velmora {

// The state is read and written in the object (checked at the first call).
bool state_in_object(py::handle generator);

MersenneTwister take_twister(py::handle generator);
void hand_back_twister(py::handle generator, const MersenneTwister &twister);

// play(twister) on the generator's state, which is then handed back as it left it.
template <class Play>
auto playing_on_state(py::handle generator, Play &&play) {
    MersenneTwister twister = take_twister(generator);
    auto result = play(twister);
    hand_back_twister(generator, twister);
    return result;
}

}  // namespace velmora
