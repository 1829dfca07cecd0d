// Host status words of the utility-file, data-set and sort services, and their meanings for
// the host's messages. A status word is negative; its facility is the host module that made it.
#pragma once

#include <cstdint>

#include "host/objects.h"

namespace zuv {

inline constexpr uint32_t kFileFacility = 48;
inline constexpr uint32_t kDataFacility = 212;
inline constexpr uint32_t kSortFacility = 481;

namespace status {
// Utility files.
inline constexpr int32_t file_descriptor = static_cast<int32_t>(qvst_make(kFileFacility, 1));
inline constexpr int32_t file_end = static_cast<int32_t>(qvst_make(kFileFacility, 2));
inline constexpr int32_t file_position = static_cast<int32_t>(qvst_make(kFileFacility, 3));
inline constexpr int32_t file_memory = static_cast<int32_t>(qvst_make(kFileFacility, 4));
// Data sets.
inline constexpr int32_t data_in_order = 1;  // the status word of a data set in order
inline constexpr int32_t data_request = static_cast<int32_t>(qvst_make(kDataFacility, 1));
inline constexpr int32_t data_group_end = static_cast<int32_t>(qvst_make(kDataFacility, 2));
inline constexpr int32_t data_mapping = static_cast<int32_t>(qvst_make(kDataFacility, 3));
inline constexpr int32_t data_item = static_cast<int32_t>(qvst_make(kDataFacility, 4));
inline constexpr int32_t data_variable = static_cast<int32_t>(qvst_make(kDataFacility, 5));
inline constexpr int32_t data_clash = static_cast<int32_t>(qvst_make(kDataFacility, 6));
inline constexpr int32_t data_write = static_cast<int32_t>(qvst_make(kDataFacility, 7));
inline constexpr int32_t data_definition = static_cast<int32_t>(qvst_make(kDataFacility, 8));
// The sort service.
inline constexpr int32_t sort_request = static_cast<int32_t>(qvst_make(kSortFacility, 1));
inline constexpr int32_t sort_keys = static_cast<int32_t>(qvst_make(kSortFacility, 2));
inline constexpr int32_t sort_input = static_cast<int32_t>(qvst_make(kSortFacility, 3));
inline constexpr int32_t sort_unprepared = static_cast<int32_t>(qvst_make(kSortFacility, 4));
inline constexpr int32_t sort_memory = static_cast<int32_t>(qvst_make(kSortFacility, 5));
}  // namespace status

// What a status word of these services means; null for any other word.
const char *data_status_meaning(uint32_t status);

}  // namespace zuv
