// The shared generator's Mersenne Twister, played on where it is kept: in the
// generator object itself where a round trip at first use showed its layout
// to be the interpreter's, else on a copy taken through the base type's own
// getstate and handed back through setstate. The caller has checked that the
// generator is the standard one (no override is consulted).
#pragma once

#include <cstdint>

#include "mersenne.hpp"
#include "namespace.hpp"

namespace velmora {

// The object of CPython 3.12's `_random.Random`: the words and the index of
// the next one. Trusted only after the round trip at the first call.
struct GeneratorLayout {
    PyObject_HEAD
    int index;
    std::uint32_t state[MersenneTwister::kWords];
};

// The generator's type is sized as that object, with no items.
inline bool sized_as_layout(py::handle generator) noexcept {
    const PyTypeObject *type = Py_TYPE(generator.ptr());
    return type->tp_basicsize == static_cast<Py_ssize_t>(sizeof(GeneratorLayout)) && type->tp_itemsize == 0;
}

// The first answer below, from a round trip through getstate and setstate.
bool state_in_object_checked_first(py::handle generator);

// The state is read and written in the object (checked at the first call).
inline bool state_in_object(py::handle generator) {
    const DirectState verdict = state().direct_state;
    if (verdict == DirectState::unchecked) return state_in_object_checked_first(generator);
    return verdict == DirectState::usable && sized_as_layout(generator);
}

// The words and index in the object itself, where state_in_object holds.
inline TwisterView twister_in_object(py::handle generator) noexcept {
    auto &object = *reinterpret_cast<GeneratorLayout *>(generator.ptr());
    return {object.state, object.index};
}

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
