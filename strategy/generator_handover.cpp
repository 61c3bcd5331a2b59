#include "generator_handover.hpp"
#include "twister_state.hpp"

#include <algorithm>
#include <cstdint>

namespace velmora {
namespace {

GeneratorLayout &layout_of(py::handle generator) { return *reinterpret_cast<GeneratorLayout *>(generator.ptr()); }

MersenneTwister read_object(py::handle generator) {
    const GeneratorLayout &object = layout_of(generator);
    MersenneTwister twister;
    std::copy(std::begin(object.state), std::end(object.state), twister.state.begin());
    twister.index = object.index;
    return twister;
}

void write_object(py::handle generator, const MersenneTwister &twister) {
    GeneratorLayout &object = layout_of(generator);
    std::copy(twister.state.begin(), twister.state.end(), std::begin(object.state));
    object.index = twister.index;
}

bool same(const MersenneTwister &a, const MersenneTwister &b) { return a.index == b.index && a.state == b.state; }

// Reads the object and compares with getstate; only when they agree word for
// word, writes a different state into the object and compares with getstate
// again, then gives the original back through setstate and compares once more.
bool round_trip_agrees(py::handle generator) {
    if (!sized_as_layout(generator)) return false;
    const MersenneTwister original = state_by_getstate(generator);
    if (!same(read_object(generator), original)) return false;
    MersenneTwister probe = original;
    for (std::uint32_t &word : probe.state) word = ~word;
    probe.index = original.index == 0 ? MersenneTwister::kWords : 0;
    write_object(generator, probe);
    bool agrees = false;
    try {
        agrees = same(state_by_getstate(generator), probe);
        set_by_setstate(generator, original);
    } catch (...) {
        write_object(generator, original);
        throw;
    }
    return agrees && same(read_object(generator), original);
}

}  // namespace

bool state_in_object_checked_first(py::handle generator) {
    DirectState &verdict = state().direct_state;
    verdict = round_trip_agrees(generator) ? DirectState::usable : DirectState::refused;
    return verdict == DirectState::usable && sized_as_layout(generator);
}

MersenneTwister state_by_getstate(py::handle generator) {
    return twister_from_words(state().baseline.getstate(generator));
}

void set_by_setstate(py::handle generator, const MersenneTwister &twister) {
    state().baseline.setstate(generator, words_of(twister));
}

}  // namespace velmora
