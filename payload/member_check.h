#pragma once
// The whole check of one firmware member where it lies in the program file, before anything is
// flashed: placement, archive header, expanded size and Intel HEX. The expansion streams through
// the LZ engine's blocks; nothing of the firmware is kept and no file is written.
#include <cstdint>
#include <optional>
#include <string>

#include "payload/integrity_check.h"

class File;

// Placement and header only: the member's first bytes, as many as a header needs.
std::optional<IntegrityFailure> CheckMemberInFile(File& program, std::int64_t distance, std::int32_t length);

// Placement, header, then one expansion of the member's stream: the bytes it yields must be as
// many as the header says and form well-formed Intel HEX. Errors reading the file pass on. When
// the member passes and digest is given, it gets the SHA-256 of the member's bytes as read.
std::optional<IntegrityFailure> CheckWholeMember(File& program, std::int64_t distance, std::int32_t length,
                                                 std::string* digest = nullptr);

// The SHA-256 of the member's bytes (it must lie inside the file), read without expanding them.
std::string MemberDigest(File& program, std::int64_t distance, std::int32_t length);
