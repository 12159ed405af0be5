/*
 * A compile-time table that turns the index of a country flag into a display name. Position
 * carries the meaning, so inserting an entry shifts the names after it against the flags.
 */
#pragma once
// The countries a build can be allowed for, indexed like the trailer's country flags.
#include <array>
#include <string_view>

#include "state/payload_trailer.h"

// More than CountryCount names fail to compile; fewer would leave empty names at the end.
inline constexpr std::array<std::string_view, CountryCount> CountryNames = {
    /*  0 */ "US/Canada", "Japan", "Finland", "Sweden", "U.K.", "Norway",
    /*  6 */ "Switzerland", "Netherlands", "South Africa", "Italy", "New Zealand", "Czechoslovakia",
    /* 12 */ "Belgium", "Denmark", "Australia", "France", "Germany", "International",
    /* 18 */ "Austria", "Ireland", "Spain", "Portugal", "Asean", "Korea",
    // 24 to 49: not assigned.
    /* 24 */ "Undefined", "Undefined", "Undefined", "Undefined", "Undefined", "Undefined", "Undefined",
    /* 31 */ "Undefined", "Undefined", "Undefined", "Undefined", "Undefined", "Undefined", "Undefined",
    /* 38 */ "Undefined", "Undefined", "Undefined", "Undefined", "Undefined", "Undefined", "Undefined",
    /* 45 */ "Undefined", "Undefined", "Undefined", "Undefined", "Undefined",
};
