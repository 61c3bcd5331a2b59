// Velmora: module frame, namespace set-up and the function table.
#include "analysis_paths.hpp"
#include "functions.hpp"

namespace velmora {
namespace {

frame::Signature<11> strategy_signature{
    "Velmora_Strategy",
    {"casino", "table", "currency", "base_unit", "initial_balance", "goal", "max_loss", "number",
     "to_addr", "version", "liveStats"}};
frame::Signature<4> simulator_signature{"Velmora_Simulator",
                                        {"base_unit", "initial_balance", "goal", "max_loss"}};
frame::Signature<6> percentage_signature{
    "Velmora_Percentage",
    {"base_unit", "initial_balance", "goal", "max_loss", "username", "already_checked"}};
frame::Signature<7> optimal_signature{
    "Velmora_Optimal_Base_Unit",
    {"casino", "table", "currency", "initial_balance", "goal", "max_loss", "username"}};

PyMethodDef functions[] = {
    {"read_data_from_file", frame::single_entry<read_data_from_file>, METH_O, nullptr},
    {"process_data", frame::single_entry<process_data>, METH_O, nullptr},
    {"fibo", frame::single_entry<fibo>, METH_O, nullptr},
    {"Velmora_Strategy", frame::as_cfunction(frame::keyword_entry<strategy_signature, strategy>),
     METH_VARARGS | METH_KEYWORDS, nullptr},
    {"Velmora_Simulator", frame::as_cfunction(frame::keyword_entry<simulator_signature, simulator>),
     METH_VARARGS | METH_KEYWORDS, nullptr},
    {"Velmora_Percentage", frame::as_cfunction(frame::keyword_entry<percentage_signature, percentage>),
     METH_VARARGS | METH_KEYWORDS, nullptr},
    {"Velmora_Optimal_Base_Unit", frame::as_cfunction(frame::keyword_entry<optimal_signature, optimal_base_unit>),
     METH_VARARGS | METH_KEYWORDS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

void import_module(PyObject *dict, py::handle name) {
    py::object module = pyops::own(PyImport_ImportModuleLevelObject(name.ptr(), dict, nullptr, nullptr, 0));
    if (PyDict_SetItem(dict, name.ptr(), module.ptr()) < 0) throw py::error_already_set();
}

// from <module> import <member>, bound under the member's name.
void import_member(PyObject *dict, py::handle module_name, py::handle member) {
    py::object fromlist = pyops::own(PyTuple_Pack(1, member.ptr()));
    py::object module =
        pyops::own(PyImport_ImportModuleLevelObject(module_name.ptr(), dict, nullptr, fromlist.ptr(), 0));
    PyObject *value = PyObject_GetAttr(module.ptr(), member.ptr());
    if (value == nullptr) {
        if (PyErr_ExceptionMatches(PyExc_AttributeError)) {
            PyErr_Clear();
            PyErr_Format(PyExc_ImportError, "cannot import name %S", member.ptr());
        }
        throw py::error_already_set();
    }
    py::object owned = py::reinterpret_steal<py::object>(value);
    if (PyDict_SetItem(dict, member.ptr(), owned.ptr()) < 0) throw py::error_already_set();
}

void run_body(PyObject *module) {
    PyObject *dict = PyModule_GetDict(module);
    fetch_builtins(dict);
    import_module(dict, key<"Rotavia">());
    import_module(dict, key<"time">());
    import_member(dict, key<"datetime">(), key<"datetime">());
    import_module(dict, key<"os">());
    import_module(dict, key<"json">());
    import_module(dict, key<"Trend_Plot">());
    import_module(dict, key<"random">());
    if (PyModule_AddFunctions(module, functions) < 0) throw py::error_already_set();
    remember_fast_path_baseline(dict);
}

}  // namespace

inline constexpr char kName[] = "Velmora";

}  // namespace velmora

PyMODINIT_FUNC PyInit_Velmora(void) {
    return PyModuleDef_Init(frame::ModuleDefinition<velmora::kName, velmora::run_body>::get());
}
