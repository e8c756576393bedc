// read_gds_file and write_gds_file: GDSII input and output for scripts.
// Every failure of the reader or writer is an OSError carrying the error's
// whole text; a conversion failure is detected before any file is created.
// Paths are encoded as Python encodes file names; Ctrl-C stops a long read
// or write within a fraction of a second (KeyboardInterrupt, no file harmed).
#include <string>
#include <utility>

#include "bind/bind.hpp"
#include "classes.hpp"
#include "gds_io.hpp"
#include "design/design.hpp"
#include "io/gds/gds_reader.hpp"
#include "io/gds/gds_writer.hpp"
#include "library/library.hpp"
#include "signals.hpp"

namespace qel::python {

// The whole text, even past a NUL byte (a message may quote such a path).
void raise_gds_os_error(const std::string& text) {
    bind::Ref message =
        bind::Ref::checked(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
    PyErr_SetObject(PyExc_OSError, message.get());
    throw bind::PythonError{};
}

bind::Ref gds_read_result(io::gds::GdsReadResult&& read) {
    bind::Ref lib = bind::to_python(std::move(read.library));
    bind::Ref scale = bind::to_python(read.scale);
    return bind::Ref::checked(PyTuple_Pack(2, lib.get(), scale.get()));
}

PyMethodDef read_gds_file_function() {
    return bind::function<[](bind::FsPath path) {
        auto read = io::gds::GdsReader::read_file(path.bytes, python_signals());
        if (!read) {
            raise_if_signalled();
            raise_gds_os_error(read.error().message());
        }
        return gds_read_result(std::move(*read));
    }>("read_gds_file", "path");
}

PyMethodDef write_gds_file_function() {
    return bind::function<[](const design::Design& design, bind::FsPath path) {
        auto written = io::gds::GdsWriter::write_file(design, path.bytes, python_signals());
        if (!written) {
            raise_if_signalled();
            raise_gds_os_error(written.error().message());
        }
    }>("write_gds_file", "design, path");
}

}  // namespace qel::python
