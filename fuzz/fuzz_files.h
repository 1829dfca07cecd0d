// A private scratch folder for one fuzzing process, in memory where the machine has /dev/shm.
#pragma once

#include <string>
#include <string_view>

namespace zuv::fuzz {

const std::string &scratch_folder();
void write_file(const std::string &path, std::string_view bytes);

}  // namespace zuv::fuzz
