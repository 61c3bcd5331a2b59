#include "namespace.hpp"

namespace velmora {

Namespace &ns() {
    static Namespace instance;
    return instance;
}

void fetch_builtins(PyObject *module_dict) {
    Namespace &space = ns();
    space.space.bind(module_dict);
    Builtins fetched;
    fetched.open = space.space.fetch_builtin(key<"open">());
    fetched.range = space.space.fetch_builtin(key<"range">());
    fetched.round = space.space.fetch_builtin(key<"round">());
    fetched.enumerate = space.space.fetch_builtin(key<"enumerate">());
    fetched.max = space.space.fetch_builtin(key<"max">());
    space.fetched = fetched;
}

void print_line(py::handle text) {
    Builtins &fetched = ns().fetched;
    if (fetched.print == nullptr) fetched.print = ns().space.fetch_builtin(key<"print">());
    pyops::own(PyObject_CallOneArg(fetched.print, text.ptr()));
}

}  // namespace velmora
