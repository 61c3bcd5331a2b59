#include "namespace.hpp"

namespace velmora {

void fetch_builtins(PyObject *module_dict) {
    State &kept = state();
    kept.space.bind(module_dict);
    Builtins fetched;
    fetched.open = kept.space.builtin(key<"open">());
    fetched.range = kept.space.builtin(key<"range">());
    fetched.round = kept.space.builtin(key<"round">());
    fetched.enumerate = kept.space.builtin(key<"enumerate">());
    fetched.max = kept.space.builtin(key<"max">());
    kept.builtins = std::move(fetched);
}

void print_line(py::handle text) {
    py::object &print = state().builtins.print;
    if (!print) print = state().space.builtin(key<"print">());
    pyops::print_line(print, text);
}

}  // namespace velmora

frame::InternedNames &frame::interned_names() { return velmora::state().names; }
