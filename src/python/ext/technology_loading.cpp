// Real process data: load_technology (through the package's keyword-only
// wrapper, python/qel_zun/technology_loading.py) and the summary of what a
// load read and skipped.
#include <filesystem>
#include <optional>
#include <string>

#include "bind/bind.hpp"
#include "ext/functions.hpp"
#include "io/techfile/technology_loader.hpp"
#include "signals.hpp"
#include "tech/technology.hpp"

namespace qel::python::ext {
namespace {

// The whole text, undecodable path bytes replaced, as OSError's message.
[[noreturn]] void raise_os_error(const std::string& text) {
    // Decoding with "replace" turns path bytes that are not UTF-8 into replacement characters, so
    // building the message itself cannot fail.
    bind::Ref message =
        bind::Ref::checked(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
    PyErr_SetObject(PyExc_OSError, message.get());
    throw bind::PythonError{};
}

// {kind: count, ...} in the order the load counted them.
bind::Ref counts_dict(const tech::KindCounts& counts) {
    // Python dicts keep insertion order, so the kinds appear in the order counts.entries() yields
    // them.
    bind::Ref dict = bind::Ref::checked(PyDict_New());
    for (const auto& [kind, count] : counts.entries()) {
        bind::Ref n = bind::to_python(count);
        // On failure the Python error is already set; raise_current carries it out, and the partly
        // filled dict is released with its Ref.
        if (PyDict_SetItemString(dict.get(), kind.c_str(), n.get()) < 0) bind::raise_current();
    }
    return dict;
}

}  // namespace

PyMethodDef load_technology_function() {
    return bind::function<[](bind::FsPath path, std::optional<bind::FsPath> layer_map, double user_unit_um,
                             std::optional<std::uint32_t> dbu_per_um) {
        // Both unit options are validated before any file is opened; check_options yields a
        // problem text, or nothing when the options are acceptable.
        const io::techfile::LoadOptions options{user_unit_um, dbu_per_um};
        if (auto problem = io::techfile::check_options(options)) bind::raise(PyExc_ValueError, *problem);
        std::optional<std::filesystem::path> map_path;
        // The raw path bytes are moved into std::filesystem::path, so file names that are not
        // valid text reach the loader as given.
        if (layer_map) map_path.emplace(std::move(layer_map->bytes));
        const std::filesystem::path tech_path(std::move(path.bytes));
        auto tech = io::techfile::load_technology(tech_path, map_path, options, python_signals());
        if (!tech) {
            // An interrupt raised during the load takes precedence over the loader's error text.
            raise_if_signalled();
            raise_os_error(tech.error().message());
        }
        std::string warning;
        // Only a technology with a load summary produces a warning, and the warning names just the
        // file's base name, not the whole path.
        if (const tech::LoadSummary* summary = tech->load_summary())
            warning = summary->warning_text(tech_path.filename().string());
        bind::Ref tech_object = bind::to_python(std::move(*tech));
        // An empty warning text means nothing was skipped, and it becomes None as the docstring
        // promises.
        bind::Ref warning_object = warning.empty() ? bind::Ref::borrow(Py_None) : bind::to_python(warning);
        // PyTuple_Pack takes its own references, so the two Refs can release theirs when they go
        // out of scope.
        return bind::Ref::checked(PyTuple_Pack(2, tech_object.get(), warning_object.get()));
    }>("_load_technology", "path, layer_map, user_unit_um, dbu_per_um",
       "Load a technology file the way production tools read it; returns the technology and the text of the "
       "warning its load raises (None when nothing was skipped). Scripts call qel_zun.load_technology.");
}

PyMethodDef technology_load_summary_function() {
    return bind::function<[](const tech::Technology& tech) -> bind::Ref {
        const tech::LoadSummary* summary = tech.load_summary();
        // A technology that load_technology did not produce carries no summary and yields None.
        if (summary == nullptr) return bind::Ref::borrow(Py_None);
        bind::Ref dict = bind::Ref::checked(PyDict_New());
        // All three values are built before any is inserted; if one fails, its Ref and the new
        // dict are released and the error propagates.
        bind::Ref read = counts_dict(summary->read);
        bind::Ref skipped = counts_dict(summary->skipped);
        bind::Ref notes = bind::to_python(summary->notes);
        // The || chain stops at the first failed insertion and raises the error it set.
        if (PyDict_SetItemString(dict.get(), "read", read.get()) < 0 ||
            PyDict_SetItemString(dict.get(), "skipped", skipped.get()) < 0 ||
            PyDict_SetItemString(dict.get(), "notes", notes.get()) < 0)
            bind::raise_current();
        return dict;
    }>("technology_load_summary", "tech",
       "What the load_technology call that made `tech` read and skipped: {'read': {kind: count}, 'skipped': "
       "{kind: count}, 'notes': [text]}; None for a technology that load_technology did not make.");
}

}  // namespace qel::python::ext
