// Add_strategy_Velmora: importing it adds the Velmora strategy to the host's
// settings page (index.html) and script (scripts.js).
#include "text_edits.hpp"
#include "texts.hpp"

namespace installer {
namespace {

using pyops::key;

frame::Signature<3> after_line_signature{"add_code_after_line", {"file_path", "code_to_add", "target_line"}};
frame::Signature<3> after_two_lines_signature{"add_code_after_two_lines",
                                              {"file_path", "code_to_add", "target_line"}};
frame::Signature<3> after_three_lines_signature{"add_code_after_three_lines",
                                                {"file_path", "code_to_add", "target_line"}};
frame::Signature<2> html_blocks_signature{"delete_blocks_from_html_file", {"file_path", "start_markers"}};
frame::Signature<2> js_blocks_signature{"delete_blocks_from_js_file", {"file_path", "start_markers"}};

template <After where>
py::object insert_after(PyObject *, PyObject *const *argv) {
    return add_code(where, argv[0], argv[1], argv[2]);
}

template <const Nesting &nesting>
py::object remove_blocks(PyObject *, PyObject *const *argv) {
    return delete_blocks(nesting, argv[0], argv[1]);
}

constexpr const char *kHtmlBlocksDoc =
    "\n"
    "    Removes all blocks of code in an HTML file starting with any marker in start_markers\n"
    "    until the corresponding closing tag.\n"
    "    \n"
    "    :param file_path: Path to the HTML file.\n"
    "    :param start_markers: List of start markers that signify the beginning of a block to remove.\n"
    "    ";

constexpr const char *kJsBlocksDoc =
    "\n"
    "    Removes all blocks of code in a file starting with any marker in start_markers until the next "
    "closing brace.\n"
    "    \n"
    "    :param file_path: Path to the JavaScript file.\n"
    "    :param start_markers: List of start markers that signify the beginning of a block to remove.\n"
    "    ";

constexpr int kKeywords = METH_VARARGS | METH_KEYWORDS;

PyMethodDef functions[] = {
    {"add_code_after_line", frame::as_cfunction(frame::keyword_entry<after_line_signature, insert_after<After::Line>>),
     kKeywords, nullptr},
    {"add_code_after_two_lines",
     frame::as_cfunction(frame::keyword_entry<after_two_lines_signature, insert_after<After::TwoLines>>), kKeywords,
     nullptr},
    {"add_code_after_three_lines",
     frame::as_cfunction(frame::keyword_entry<after_three_lines_signature, insert_after<After::ThreeLines>>), kKeywords,
     nullptr},
    {"delete_blocks_from_html_file",
     frame::as_cfunction(frame::keyword_entry<html_blocks_signature, remove_blocks<kHtmlDivs>>), kKeywords, kHtmlBlocksDoc},
    {"delete_blocks_from_js_file", frame::as_cfunction(frame::keyword_entry<js_blocks_signature, remove_blocks<kJsBraces>>),
     kKeywords, kJsBlocksDoc},
    {nullptr, nullptr, 0, nullptr},
};

void bind(PyObject *dict, const char *name, py::handle value) {
    if (PyDict_SetItemString(dict, name, value.ptr()) < 0) throw py::error_already_set();
}

void import_module(PyObject *dict, py::handle name) {
    py::object module = pyops::own(PyImport_ImportModuleLevelObject(name.ptr(), dict, nullptr, nullptr, 0));
    bind(dict, PyUnicode_AsUTF8(name.ptr()), module);
}

// Each text goes in once: a page that already shows its identifying line is left alone.
void install(After where, py::handle file_path, const char *code, const char *anchor, const char *marker) {
    if (holds_line(file_path, marker)) return;
    add_code(where, file_path, py::str(code), py::str(anchor));
}

void run_body(PyObject *module) {
    PyObject *dict = PyModule_GetDict(module);
    space().bind(dict);
    Builtins fetched;
    fetched.open = space().fetch_builtin(key<"open">());
    fetched.enumerate = space().fetch_builtin(key<"enumerate">());
    builtins() = fetched;

    import_module(dict, key<"os">());
    import_module(dict, key<"sys">());
    if (PyModule_AddFunctions(module, functions) < 0) throw py::error_already_set();
    bind(dict, "code1", py::str(texts::kCode1));
    bind(dict, "code2", py::str(texts::kCode2));
    bind(dict, "code3", py::str(texts::kCode3));
    bind(dict, "code4", py::str(texts::kCode4));

    py::object os = space().lookup(key<"os">());
    py::object path = os.attr(key<"path">());
    py::object own_folder = path.attr(key<"dirname">())(path.attr(key<"abspath">())(space().lookup(key<"__file__">())));
    py::object base_path = space().lookup(key<"getattr">())(space().lookup(key<"sys">()), "_MEIPASS", own_folder);
    bind(dict, "base_path", base_path);
    py::object file_path_html = path.attr(key<"join">())(base_path, "index.html");
    bind(dict, "file_path_html", file_path_html);
    py::object file_path_js = path.attr(key<"join">())(base_path, "scripts.js");
    bind(dict, "file_path_js", file_path_js);

    install(After::Line, file_path_html, texts::kCode1, texts::kAnchor1, texts::kMarker1);
    install(After::TwoLines, file_path_html, texts::kCode2, texts::kAnchor2, texts::kMarker2);
    install(After::Line, file_path_js, texts::kCode3, texts::kAnchor3, texts::kMarker3);
    install(After::ThreeLines, file_path_js, texts::kCode4, texts::kAnchor4, texts::kMarker4);
}

}  // namespace

inline constexpr char kName[] = "Add_strategy_Velmora";

}  // namespace installer

PyMODINIT_FUNC PyInit_Add_strategy_Velmora(void) {
    return PyModuleDef_Init(frame::ModuleDefinition<installer::kName, installer::run_body>::get());
}
