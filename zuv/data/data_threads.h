// The threads the host reads and writes data sets with: the session's CPU count when it lets
// steps use threads, never more than the machine has, as more would only wait for each other.
#pragma once

namespace zuv {

int data_threads();

}  // namespace zuv
