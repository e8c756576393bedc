/*
 * Maps a GDSII record number to its standard name and data type through a constant table indexed
 * by that number. It also builds a printable name for messages, which falls back to the hex number
 * for types past the table.
 */
#include "io/gds/record_type.hpp"

#include <array>

#include <fmt/format.h>

namespace qel::io::gds {

namespace {

using enum DataType;

// Entry i describes record number i, so the order must follow RecordType exactly: 60 entries, from
// 0x00 HEADER through 0x3B LIBSECUR. An entry moved by one place would give every later record the
// wrong name and data type.
constexpr std::array<RecordInfo, kLastStandardRecord + 1> kRecords = {{
    {"HEADER", Int16},       {"BGNLIB", Int16},      {"LIBNAME", Ascii},     {"UNITS", Real8},
    {"ENDLIB", NoData},      {"BGNSTR", Int16},      {"STRNAME", Ascii},     {"ENDSTR", NoData},
    {"BOUNDARY", NoData},    {"PATH", NoData},       {"SREF", NoData},       {"AREF", NoData},
    {"TEXT", NoData},        {"LAYER", Int16},       {"DATATYPE", Int16},    {"WIDTH", Int32},
    {"XY", Int32},           {"ENDEL", NoData},      {"SNAME", Ascii},       {"COLROW", Int16},
    {"TEXTNODE", NoData},    {"NODE", NoData},       {"TEXTTYPE", Int16},    {"PRESENTATION", BitArray},
    {"SPACING", Int16},      {"STRING", Ascii},      {"STRANS", BitArray},   {"MAG", Real8},
    {"ANGLE", Real8},        {"UINTEGER", Int32},    {"USTRING", Ascii},     {"REFLIBS", Ascii},
    {"FONTS", Ascii},        {"PATHTYPE", Int16},    {"GENERATIONS", Int16}, {"ATTRTABLE", Ascii},
    {"STYPTABLE", Ascii},    {"STRTYPE", Int16},     {"ELFLAGS", BitArray},  {"ELKEY", Int32},
    {"LINKTYPE", Int16},     {"LINKKEYS", Int32},    {"NODETYPE", Int16},    {"PROPATTR", Int16},
    {"PROPVALUE", Ascii},    {"BOX", NoData},        {"BOXTYPE", Int16},     {"PLEX", Int32},
    {"BGNEXTN", Int32},      {"ENDEXTN", Int32},     {"TAPENUM", Int16},     {"TAPECODE", Int16},
    {"STRCLASS", BitArray},  {"RESERVED", Int32},    {"FORMAT", Int16},      {"MASK", Ascii},
    {"ENDMASKS", NoData},    {"LIBDIRSIZE", Int16},  {"SRFNAME", Ascii},     {"LIBSECUR", Int16},
}};

}  // namespace

const RecordInfo* record_info(uint8_t type) {
    // This is the only bound check. The returned pointer points into the static table and stays
    // valid for the whole program.
    if (type > kLastStandardRecord) return nullptr;
    return &kRecords[type];
}

std::string record_name(uint8_t type) {
    if (const RecordInfo* info = record_info(type)) return std::string(info->name);
    return fmt::format("record 0x{:02X}", type);
}

}  // namespace qel::io::gds
