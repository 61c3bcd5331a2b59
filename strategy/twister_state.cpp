#include "twister_state.hpp"

namespace velmora {

MersenneTwister twister_from_words(py::handle words) {
    if (!PyTuple_Check(words.ptr()) || PyTuple_GET_SIZE(words.ptr()) != MersenneTwister::kWords + 1)
        throw py::value_error("unexpected generator state");
    MersenneTwister twister;
    for (int k = 0; k < MersenneTwister::kWords; ++k) {
        const unsigned long long word = PyLong_AsUnsignedLongLong(PyTuple_GET_ITEM(words.ptr(), k));
        if (word == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw py::error_already_set();
        if (word > 0xffffffffULL) throw py::value_error("unexpected generator state");
        twister.state[static_cast<std::size_t>(k)] = static_cast<std::uint32_t>(word);
    }
    const long index = PyLong_AsLong(PyTuple_GET_ITEM(words.ptr(), MersenneTwister::kWords));
    if (index == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (index < 0 || index > MersenneTwister::kWords) throw py::value_error("unexpected generator state");
    twister.index = static_cast<int>(index);
    return twister;
}

py::tuple words_of(const MersenneTwister &twister) {
    py::tuple words(MersenneTwister::kWords + 1);
    for (int k = 0; k < MersenneTwister::kWords; ++k)
        words[static_cast<std::size_t>(k)] = py::int_(twister.state[static_cast<std::size_t>(k)]);
    words[MersenneTwister::kWords] = py::int_(twister.index);
    return words;
}

}  // namespace velmora
