#include "analysis_paths.hpp"

#include <string_view>

namespace velmora {
namespace {

// randint(0, 36) draws getrandbits(6) until the number is a pocket.
constexpr int kBitsPerDraw = 6;

// Borrowed, or null when the dict lacks the name; an error that the look-up
// raised (a key's own __eq__) is the caller's error.
PyObject *dict_item(PyObject *dict, py::handle name) {
    PyObject *value = PyDict_GetItemWithError(dict, name.ptr());
    if (value == nullptr && PyErr_Occurred()) throw py::error_already_set();
    return value;
}

PyObject *type_dict(py::handle type) { return reinterpret_cast<PyTypeObject *>(type.ptr())->tp_dict; }

// What the type's own dict holds under `name`; null when it holds nothing.
py::object type_attribute(py::handle type, py::handle name) {
    return py::reinterpret_borrow<py::object>(dict_item(type_dict(type), name));
}

// `object.name`, or null when it has no such attribute.
py::object attribute_if_any(py::handle object, py::handle name) {
    try {
        return object.attr(name);
    } catch (py::error_already_set &e) {
        if (!e.matches(PyExc_AttributeError)) throw;
        return {};
    }
}

// `generator.<name>` gives `method` bound to the generator: the instance's own
// dict lacks the name, and `method` comes first along the method resolution
// order. Reads dicts only, so no Python code of the class runs during the check.
bool binds(py::handle generator, py::handle instance_dict, py::handle name, const py::object &method) {
    if (dict_item(instance_dict.ptr(), name) != nullptr) return false;
    const auto mro = py::reinterpret_borrow<py::tuple>(Py_TYPE(generator.ptr())->tp_mro);
    for (py::handle type : mro)
        if (PyObject *found = dict_item(type_dict(type), name)) return found == method.ptr();
    return false;
}

bool is_builtin_named(py::handle function, std::string_view name) {
    if (!PyCFunction_Check(function.ptr())) return false;
    auto *c_function = reinterpret_cast<PyCFunctionObject *>(function.ptr());
    PyObject *owner = c_function->m_self;
    if (c_function->m_ml->ml_name != name || owner == nullptr || !PyModule_Check(owner)) return false;
    const char *owner_name = PyModule_GetName(owner);
    if (owner_name == nullptr) throw py::error_already_set();
    return std::string_view(owner_name) == "builtins";
}

}  // namespace

void remember_fast_path_baseline() {
    State &kept = state();
    FastPathBaseline fresh;
    fresh.round_is_builtin = is_builtin_named(kept.builtins.round, "round");
    fresh.own_simulator = kept.space.own_binding(key<"Velmora_Simulator">());
    const py::object module = kept.space.own_binding(key<"random">());
    const py::object type = module ? attribute_if_any(module, key<"Random">()) : py::object();
    // A stand-in `random` at import: always the generic path.
    if (!type || !PyType_Check(type.ptr()) || reinterpret_cast<PyTypeObject *>(type.ptr())->tp_base == nullptr) {
        kept.baseline = std::move(fresh);
        return;
    }
    const py::handle base = reinterpret_cast<PyObject *>(reinterpret_cast<PyTypeObject *>(type.ptr())->tp_base);
    fresh.random_module = module;
    fresh.random_type = type;
    fresh.randint = type_attribute(type, key<"randint">());
    fresh.randrange = type_attribute(type, key<"randrange">());
    fresh.randbelow = type_attribute(type, key<"_randbelow">());
    fresh.getrandbits = type_attribute(base, key<"getrandbits">());
    fresh.getstate = type_attribute(base, key<"getstate">());
    fresh.setstate = type_attribute(base, key<"setstate">());
    kept.baseline = std::move(fresh);
}

namespace {

// The generator randint is bound to, when it and everything randint reaches
// through it are standard; null otherwise. What the answer rests on goes to
// `basis`, which is left without a generator where nothing may be cached.
py::object checked_standard_generator(CheckedGenerator &basis) {
    const FastPathBaseline &known = state().baseline;
    frame::DictChanges &watched = state().watched;
    if (!known.random_module || !known.randint || !known.randrange || !known.randbelow || !known.getrandbits ||
        !known.getstate || !known.setstate)
        return {};
    PyObject *globals = state().space.globals(), *random_dict = PyModule_GetDict(known.random_module.ptr());
    bool cacheable = watched.watch(globals) && watched.watch(random_dict);
    basis.dict_changes = frame::DictChanges::count();
    if (dict_item(globals, key<"random">()) != known.random_module.ptr()) return {};
    const auto randint = py::reinterpret_borrow<py::object>(dict_item(random_dict, key<"randint">()));
    if (!randint || !PyMethod_Check(randint.ptr()) || PyMethod_GET_FUNCTION(randint.ptr()) != known.randint.ptr())
        return {};
    const auto generator = py::reinterpret_borrow<py::object>(PyMethod_GET_SELF(randint.ptr()));
    PyTypeObject *type = Py_TYPE(generator.ptr());
    if (reinterpret_cast<PyObject *>(type) != known.random_type.ptr()) return {};
    basis.type_version = frame::type_version(type);
    if (type->tp_getattro != PyObject_GenericGetAttr) return {};
    // The methods as randint reaches them through self: class or instance overrides show here.
    const py::object instance_dict = pyops::own(PyObject_GenericGetDict(generator.ptr(), nullptr));
    cacheable = watched.watch(instance_dict.ptr()) && cacheable;
    if (!binds(generator, instance_dict, key<"randrange">(), known.randrange) ||
        !binds(generator, instance_dict, key<"_randbelow">(), known.randbelow) ||
        !binds(generator, instance_dict, key<"getrandbits">(), known.getrandbits))
        return {};
    if (cacheable && basis.type_version != 0) {
        basis.generator = generator;
        basis.instance_dict = instance_dict;
        basis.type = type;
    }
    return generator;
}

}  // namespace

py::object standard_generator_checked_afresh() {
    CheckedGenerator &checked = state().checked;
    checked = CheckedGenerator{};
    CheckedGenerator basis;
    py::object generator = checked_standard_generator(basis);
    checked = std::move(basis);
    return generator;
}

bool estimate_runs_natively(py::handle simulator) {
    const FastPathBaseline &known = state().baseline;
    return simulator.ptr() == known.own_simulator.ptr() && range_is_builtin();
}

GetrandbitsDraws::GetrandbitsDraws(py::handle generator)
    : generator_(generator), getrandbits_(state().baseline.getrandbits), bits_per_draw_(pyops::int_(kBitsPerDraw)) {}

int GetrandbitsDraws::roulette_number() {
    for (;;) {
        const py::object bits = getrandbits_(generator_, bits_per_draw_);
        const long long value = PyLong_AsLongLong(bits.ptr());
        if (value == -1 && PyErr_Occurred()) throw py::error_already_set();
        if (value < group_rule::kPockets) return static_cast<int>(value);
    }
}

}  // namespace velmora
