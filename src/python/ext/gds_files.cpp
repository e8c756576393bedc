// GDS reads and writes that show progress: read_gds_file and write_gds_file
// of _core, run with the interpreter lock released (ext/released_run.hpp)
// while the calling thread reports the bytes done. Ctrl-C stops the
// engine at its next look (every few thousand records or 16 MB of file),
// raising KeyboardInterrupt; no file is harmed.
#include <atomic>
#include <cstddef>
#include <string>
#include <utility>

#include "bind/bind.hpp"
#include "design/design.hpp"
#include "ext/functions.hpp"
#include "ext/released_run.hpp"
#include "gds_io.hpp"
#include "io/gds/gds_reader.hpp"
#include "io/gds/gds_writer.hpp"
#include "io/interrupt.hpp"

namespace qel::python::ext {

namespace {

// The counters one read or write shares with the waiting thread.
struct FileRun {
    io::ByteProgress bytes;
    std::atomic<bool> stop{false};

    io::Interrupt interrupt() {
        return io::Interrupt([](void* flag) { return static_cast<std::atomic<bool>*>(flag)->load(); }, &stop,
                             &bytes);
    }
    RunCounters counters() { return {&bytes.done, &bytes.total, &stop}; }
};

}  // namespace

PyMethodDef read_gds_file_progress_function() {
    return bind::function<[](bind::FsPath path, PyObject* progress) {
        FileRun run;
        auto read = run_released(run.counters(), progress,
                                 [&] { return io::gds::GdsReader::read_file(path.bytes, run.interrupt()); });
        if (!read) raise_gds_os_error(read.error().message());
        return gds_read_result(std::move(*read));
    }>("_read_gds_file", "path, progress",
       "read_gds_file with the lock released; `progress` None or a callable(bytes_done, file_size).");
}

PyMethodDef write_gds_file_progress_function() {
    return bind::function<[](const design::Design& design, bind::FsPath path, PyObject* progress) {
        FileRun run;
        auto written = run_released(run.counters(), progress, [&] {
            return io::gds::GdsWriter::write_file(design, path.bytes, run.interrupt());
        });
        if (!written) raise_gds_os_error(written.error().message());
    }>("_write_gds_file", "design, path, progress",
       "write_gds_file with the lock released; `progress` None or a callable(bytes_done, file_size), "
       "file_size 0 until the stream is encoded.");
}

}  // namespace qel::python::ext
