#include "analysis_paths.hpp"
#include "python_amount.hpp"

#include <cstring>

namespace velmora {
namespace {

struct Baseline {
    PyObject *random_module = nullptr;
    PyObject *random_type = nullptr;      // random.Random
    PyObject *randint = nullptr;          // the functions of random.Random
    PyObject *randrange = nullptr;
    PyObject *randbelow = nullptr;
    PyObject *getrandbits = nullptr;      // the C methods of its base class
    PyObject *getstate = nullptr;
    PyObject *setstate = nullptr;
    PyObject *own_simulator = nullptr;
    bool round_is_builtin = false;
    bool range_is_builtin = false;
};

Baseline &baseline() {
    static Baseline instance;
    return instance;
}

// Borrowed; null when the type's own dict lacks the name.
PyObject *type_attribute(PyObject *type, const char *name) {
    return PyDict_GetItemString(reinterpret_cast<PyTypeObject *>(type)->tp_dict, name);
}

// Borrowed, or null when the dict lacks the name; an error that the look-up
// raised (a key's own __eq__) is the caller's error.
PyObject *dict_item(PyObject *dict, py::handle name) {
    PyObject *value = PyDict_GetItemWithError(dict, name.ptr());
    if (value == nullptr && PyErr_Occurred()) throw py::error_already_set();
    return value;
}

// `generator.<name>` gives `method` bound to the generator: the instance's own
// dict lacks the name, and `method` comes first along the method resolution
// order. Reads dicts only, so no Python code of the class runs during the check.
bool binds(py::handle generator, py::handle instance_dict, py::handle name, PyObject *method) {
    if (dict_item(instance_dict.ptr(), name) != nullptr) return false;
    const auto mro = py::reinterpret_borrow<py::tuple>(Py_TYPE(generator.ptr())->tp_mro);
    for (py::handle type : mro)
        if (PyObject *found = dict_item(reinterpret_cast<PyTypeObject *>(type.ptr())->tp_dict, name))
            return found == method;
    return false;
}

bool is_builtin_named(PyObject *function, const char *name) {
    if (!PyCFunction_Check(function)) return false;
    auto *c_function = reinterpret_cast<PyCFunctionObject *>(function);
    PyObject *owner = c_function->m_self;
    return std::strcmp(c_function->m_ml->ml_name, name) == 0 && owner != nullptr && PyModule_Check(owner) &&
           std::strcmp(PyModule_GetName(owner), "builtins") == 0;
}

}  // namespace

void remember_fast_path_baseline(PyObject *module_dict) {
    Baseline fresh;
    fresh.round_is_builtin = is_builtin_named(ns().fetched.round, "round");
    fresh.range_is_builtin = ns().fetched.range == reinterpret_cast<PyObject *>(&PyRange_Type);
    fresh.own_simulator = Py_XNewRef(PyDict_GetItemString(module_dict, "Velmora_Simulator"));
    PyObject *module = PyDict_GetItemString(module_dict, "random");
    PyObject *type = module ? PyObject_GetAttrString(module, "Random") : nullptr;
    if (type == nullptr && PyErr_Occurred()) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw py::error_already_set();
        PyErr_Clear();
    }
    if (type == nullptr || !PyType_Check(type) || reinterpret_cast<PyTypeObject *>(type)->tp_base == nullptr) {
        Py_XDECREF(type);
        baseline() = fresh;  // a stand-in `random` at import: always the generic path
        return;
    }
    PyObject *base = reinterpret_cast<PyObject *>(reinterpret_cast<PyTypeObject *>(type)->tp_base);
    fresh.random_module = Py_NewRef(module);
    fresh.random_type = type;
    fresh.randint = Py_XNewRef(type_attribute(type, "randint"));
    fresh.randrange = Py_XNewRef(type_attribute(type, "randrange"));
    fresh.randbelow = Py_XNewRef(type_attribute(type, "_randbelow"));
    fresh.getrandbits = Py_XNewRef(type_attribute(base, "getrandbits"));
    fresh.getstate = Py_XNewRef(type_attribute(base, "getstate"));
    fresh.setstate = Py_XNewRef(type_attribute(base, "setstate"));
    baseline() = fresh;
}

std::optional<SessionAmounts> native_amounts(PyObject *const *argv) {
    const Baseline &known = baseline();
    if (!known.round_is_builtin) return std::nullopt;
    auto base_unit = native_amount(argv[0]), initial = native_amount(argv[1]), goal = native_amount(argv[2]),
         max_loss = native_amount(argv[3]);
    if (!base_unit || !initial || !goal || !max_loss) return std::nullopt;
    return SessionAmounts{*base_unit, *initial, *goal, *max_loss};
}

py::object standard_generator() {
    const Baseline &known = baseline();
    if (known.random_module == nullptr || known.randint == nullptr || known.randrange == nullptr ||
        known.randbelow == nullptr || known.getrandbits == nullptr || known.getstate == nullptr ||
        known.setstate == nullptr)
        return {};
    PyObject *module = dict_item(ns().globals(), key<"random">());
    if (module != known.random_module) return {};
    const auto randint = py::reinterpret_borrow<py::object>(dict_item(PyModule_GetDict(module), key<"randint">()));
    if (!randint || !PyMethod_Check(randint.ptr()) || PyMethod_GET_FUNCTION(randint.ptr()) != known.randint) return {};
    const auto generator = py::reinterpret_borrow<py::object>(PyMethod_GET_SELF(randint.ptr()));
    PyTypeObject *type = Py_TYPE(generator.ptr());
    if (reinterpret_cast<PyObject *>(type) != known.random_type || type->tp_getattro != PyObject_GenericGetAttr)
        return {};
    // The methods as randint reaches them through self: class or instance overrides show here.
    const py::object instance_dict = pyops::own(PyObject_GenericGetDict(generator.ptr(), nullptr));
    if (!binds(generator, instance_dict, key<"randrange">(), known.randrange) ||
        !binds(generator, instance_dict, key<"_randbelow">(), known.randbelow) ||
        !binds(generator, instance_dict, key<"getrandbits">(), known.getrandbits))
        return {};
    return generator;
}

bool estimate_runs_natively(py::handle simulator) {
    return simulator.ptr() == baseline().own_simulator && baseline().range_is_builtin;
}

int GetrandbitsDraws::roulette_number() {
    static PyObject *six = PyLong_FromLong(6);
    PyObject *getrandbits = baseline().getrandbits;
    for (;;) {
        PyObject *arguments[] = {generator_, six};
        py::object bits = pyops::own(PyObject_Vectorcall(getrandbits, arguments, 2, nullptr));
        const long value = PyLong_AsLong(bits.ptr());
        if (value < 37) return static_cast<int>(value);
    }
}

}  // namespace velmora
