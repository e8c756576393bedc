// launch_viewer: opens the layout viewer on a copy of a design and returns
// None when the window is closed. The window loop runs on the calling
// thread with the interpreter lock held; a window that cannot be created or
// run raises RuntimeError with the window shell's own text.
#include <string>
#include <utility>

#include "bind/bind.hpp"
#include "classes.hpp"
#include "design/design.hpp"
#include "util/interruption.hpp"
#include "viewer/shell/viewer_window.hpp"

namespace qel::python {

PyMethodDef launch_viewer_function() {
    return bind::function<[](const design::Design& design) {
        // The window loop runs DRC on the cells it shows; it is not written
        // to unwind from inside a frame, so those checks run to the end.
        const util::ScopedInterruptPoll uninterrupted(nullptr);
        auto shown = viewer::shell::launch_viewer(design);
        if (!shown) bind::raise(PyExc_RuntimeError, shown.error());
    }>("launch_viewer", "design");
}

}  // namespace qel::python
