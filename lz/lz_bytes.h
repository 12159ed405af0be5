#pragma once
// Archives and streams in memory, for the payload packer, the tools and tests.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Expands an LZSS stream (no header) through the same engine that expands archive files. The ring
// starts zeroed, or with initialRing, which must then hold a whole ring (4096 bytes; ERangeError
// otherwise).
std::vector<std::uint8_t> LZDecodeBytes(std::span<const std::uint8_t> stream,
                                        std::span<const std::uint8_t> initialRing = {});

// A complete archive of data: header (stored name of 1 to 12 characters, both sizes, the date,
// version "0", signature) and stream. ETawnyLZCompress when the name or the size cannot be stored.
std::vector<std::uint8_t> MakeLZArchive(std::span<const std::uint8_t> data, const std::string& storedName,
                                        std::uint32_t dosDate);
