// The temporary files and folders of the run that are not yet in place or removed. Each is
// made, renamed into place and removed under one lock, so that a signal that ends the run at
// once removes every one of them, and none is made after it.
#pragma once

#include <string>

namespace zuv::temporary_files {

// mkostemp on the pattern (its last six characters XXXXXX), the file listed; -1 with errno.
int make(std::string &pattern, int flags);
// Renames a listed file into place and forgets it; false with errno.
bool put_in_place(const std::string &temp, const std::string &path);
// Removes a listed file and forgets it.
void remove(const std::string &temp);

// mkdtemp on the pattern: a folder made for the run (the WORK folder under TMPDIR), listed;
// false with errno. It is removed with everything in it.
bool make_folder(std::string &pattern);
void remove_folder(const std::string &folder);

// Removes every listed file and folder, and holds the lock for good: for the end of the run
// that cannot wait.
void remove_all_and_hold();

}  // namespace zuv::temporary_files
