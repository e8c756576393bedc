#pragma once
// The record types of the GDSII stream format, by number, with their names
// and the data type each one carries. Numbers past the last standard record
// are unknown to us and are skipped by the decoder.
#include <cstdint>
#include <string>
#include <string_view>

namespace qel::io::gds {

// The data-type byte of a record header.
enum class DataType : uint8_t {
    NoData = 0,
    BitArray = 1,
    Int16 = 2,
    Int32 = 3,
    Real4 = 4,
    Real8 = 5,
    Ascii = 6,
};

enum class RecordType : uint8_t {
    Header = 0x00,
    BgnLib = 0x01,
    LibName = 0x02,
    Units = 0x03,
    EndLib = 0x04,
    BgnStr = 0x05,
    StrName = 0x06,
    EndStr = 0x07,
    Boundary = 0x08,
    Path = 0x09,
    Sref = 0x0A,
    Aref = 0x0B,
    Text = 0x0C,
    Layer = 0x0D,
    Datatype = 0x0E,
    Width = 0x0F,
    Xy = 0x10,
    EndEl = 0x11,
    Sname = 0x12,
    ColRow = 0x13,
    TextNode = 0x14,
    Node = 0x15,
    TextType = 0x16,
    Presentation = 0x17,
    Spacing = 0x18,
    String = 0x19,
    Strans = 0x1A,
    Mag = 0x1B,
    Angle = 0x1C,
    Uinteger = 0x1D,
    Ustring = 0x1E,
    RefLibs = 0x1F,
    Fonts = 0x20,
    PathType = 0x21,
    Generations = 0x22,
    AttrTable = 0x23,
    StypTable = 0x24,
    StrType = 0x25,
    ElFlags = 0x26,
    ElKey = 0x27,
    LinkType = 0x28,
    LinkKeys = 0x29,
    NodeType = 0x2A,
    PropAttr = 0x2B,
    PropValue = 0x2C,
    Box = 0x2D,
    BoxType = 0x2E,
    Plex = 0x2F,
    BgnExtn = 0x30,
    EndExtn = 0x31,
    TapeNum = 0x32,
    TapeCode = 0x33,
    StrClass = 0x34,
    Reserved = 0x35,
    Format = 0x36,
    Mask = 0x37,
    EndMasks = 0x38,
    LibDirSize = 0x39,
    SrfName = 0x3A,
    LibSecur = 0x3B,
};

inline constexpr uint8_t kLastStandardRecord = 0x3B;

struct RecordInfo {
    std::string_view name;
    DataType data_type;
};

// The standard's name and data type of a record number; nullptr for a number
// the standard does not define.
const RecordInfo* record_info(uint8_t type);
// Whether record_info knows the type (inline: asked once per record).
inline constexpr bool is_known_record(uint8_t type) { return type <= kLastStandardRecord; }

// "XY", or "record 0x5C" for a number the standard does not define.
std::string record_name(uint8_t type);

}  // namespace qel::io::gds
