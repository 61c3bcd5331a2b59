// Editing the host's page and script files: insertion after an anchor line
// and removal of marker-started blocks.
#pragma once

#include "module_state.hpp"

namespace installer {

// Where the inserted text goes relative to the anchor line.
enum class After { Line, TwoLines, ThreeLines };

// The installer's state: its namespace and the built-ins its execute step took.
struct State : frame::ModuleState {
    py::object open, enumerate;
};

State &state();

// The built-in `open(path, mode)`, as the module fetched it.
py::object open_file(py::handle path, const char *mode);

// Inserts `code_to_add` after the first line holding `target_line`; reports
// any failure on standard output and leaves the file as it was.
py::object add_code(After where, py::handle file_path, py::handle code_to_add, py::handle target_line);

// What counts as the opening and closing of a block.
struct Nesting {
    const char *opening;
    const char *closing;
};
inline constexpr Nesting kHtmlDivs{"<div", "</div>"};
inline constexpr Nesting kJsBraces{"{", "}"};

py::object delete_blocks(Nesting nesting, py::handle file_path, py::handle start_markers);

// True when some line of the file, stripped, is `line`; false also when the
// file cannot be read (the insertion then reports why).
bool holds_line(py::handle file_path, const char *line);

}  // namespace installer
