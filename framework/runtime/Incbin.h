#pragma once

#include <cstdint>
#include <string_view>

// The registry of data embedded in the program, by name. The data is not
// copied: it must stay where it is for the rest of the run (it is static data
// of the program).

// Registers `bytes` bytes at `data` under `name`; a later registration under
// the same name replaces the earlier one. 1 when registered; 0 for an empty
// name, a null `data` or a negative size.
int32_t AddIncbin(std::string_view name, const void* data, int32_t bytes);

// The data and size registered under `name`; nullptr and 0 for a name not
// registered.
const void* IncbinData(std::string_view name);
int32_t IncbinLen(std::string_view name);
