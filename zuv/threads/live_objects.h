// The extension-module objects that are alive (modules, trees, hashes, format contexts,
// transcoders). A step's end frees whatever the module did not release; objects may be made
// and released on any thread.
#pragma once

namespace zuv::threads {

using Deleter = void (*)(void *object);

void keep_alive(void *object, Deleter deleter);
// False when the object was not alive (released twice, or never ours).
bool forget_alive(void *object);
bool is_alive(const void *object);
void free_all_alive();

}  // namespace zuv::threads
