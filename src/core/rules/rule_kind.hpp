#pragma once
// What a design rule measures, with its threshold. Every threshold is
// unsigned: lengths in DBU (u32), the angle multiple in degrees (u32) and the
// area in DBU² (u64).
#include <cstdint>
#include <string>
#include <string_view>

namespace qel::rules {

class RuleKind {
public:
    // The tag order is the order in which kinds are listed everywhere.
    enum class Tag : uint8_t {
        MinWidth = 0,
        MinSpacing = 1,
        MinEnclosure = 2,
        GridAlignment = 3,
        Angle = 4,
        MinNotch = 5,
        MinArea = 6,
    };

    static constexpr RuleKind min_width(uint32_t width) { return {Tag::MinWidth, width}; }
    static constexpr RuleKind min_spacing(uint32_t distance) { return {Tag::MinSpacing, distance}; }
    static constexpr RuleKind min_enclosure(uint32_t margin) { return {Tag::MinEnclosure, margin}; }
    static constexpr RuleKind grid_alignment(uint32_t grid_dbu) { return {Tag::GridAlignment, grid_dbu}; }
    static constexpr RuleKind angle(uint32_t multiple) { return {Tag::Angle, multiple}; }
    static constexpr RuleKind min_notch(uint32_t notch) { return {Tag::MinNotch, notch}; }
    static constexpr RuleKind min_area(uint64_t area) { return {Tag::MinArea, area}; }

    constexpr Tag tag() const { return tag_; }
    constexpr bool is_area() const { return tag_ == Tag::MinArea; }

    // The u32 payload of every kind but MinArea (width, distance, margin,
    // grid, angle multiple, notch); 0 for MinArea.
    constexpr uint32_t threshold() const { return is_area() ? 0 : static_cast<uint32_t>(value_); }
    // The area threshold of MinArea; 0 for every other kind.
    constexpr uint64_t area_threshold() const { return is_area() ? value_ : 0; }
    // The payload whatever the kind, widened (for printing).
    constexpr uint64_t payload() const { return value_; }

    // The variant's name: "MinWidth", ..., "Angle", "MinNotch", "MinArea".
    std::string_view name() const;
    // Display, e.g. "minimum width (100 DBU)", "angle (45° multiples)".
    std::string display_string() const;
    // Debug, e.g. "MinWidth(100)", "GridAlignment { grid_dbu: 5 }".
    std::string debug_string() const;

    friend constexpr bool operator==(const RuleKind&, const RuleKind&) = default;

private:
    constexpr RuleKind(Tag tag, uint64_t value) : tag_(tag), value_(value) {}
    Tag tag_;
    uint64_t value_;
};

}  // namespace qel::rules
