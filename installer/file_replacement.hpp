// Rewriting a file whole by replacement: the new content goes to a temporary
// file beside it, reaches the disk, and is renamed over the file, so a crash,
// a full disk or a size limit leaves the old content whole.
#pragma once

#include "text_edits.hpp"

namespace installer {

// Writes `text` through open(..., "w") semantics (the locale's encoding, the
// platform's line ends) in place of the file at `path`. A file that cannot be
// opened for writing is refused, as a plain rewrite would refuse it, before
// anything is written; a symlink keeps its link and has its target replaced;
// the file keeps its permission bits. On any failure the file is as it was
// and the temporary file is gone.
inline void replace_content(py::handle path, py::handle text) {
    using pyops::key;
    const py::module_ os = py::module_::import("os");
    const py::object os_path = os.attr(key<"path">());
    pyops::with_block(open_file(path, "a"), [](py::handle) {});

    const py::object target = os_path.attr(key<"realpath">())(path);
    const py::object mode = os.attr(key<"stat">())(target).attr(key<"st_mode">());
    const py::object permissions = mode & py::int_(07777);
    const py::tuple made = py::module_::import("tempfile")
                                .attr(key<"mkstemp">())(py::arg("dir") = os_path.attr(key<"dirname">())(target),
                                                        py::arg("prefix") = py::str(".{}.").format(
                                                            os_path.attr(key<"basename">())(target)),
                                                        py::arg("suffix") = ".tmp");
    const py::object temporary = made[1];
    try {
        pyops::with_block(open_file(py::object(made[0]), "w"), [&](py::handle opened) {
            opened.attr(key<"write">())(text);
            opened.attr(key<"flush">())();
            os.attr(key<"fsync">())(opened.attr(key<"fileno">())());
        });
        os.attr(key<"chmod">())(temporary, permissions);
        os.attr(key<"replace">())(temporary, target);
    } catch (py::error_already_set &) {
        try {
            os.attr(key<"remove">())(temporary);
        } catch (py::error_already_set &removal) {
            if (!removal.matches(PyExc_Exception)) throw;  // reports what made the write fail, unless interrupted
        }
        throw;
    }
}

}  // namespace installer
