// Record positions as an order hands them out.
#pragma once

#include <cstdint>
#include <cstring>

namespace zuv {

// Record positions held as 4-byte values in bytes that may have held other objects before
// (they are read as bytes): place i takes the record at (*this)[i].
class RecordPositions {
 public:
  explicit RecordPositions(const uint8_t *bytes) : bytes_(bytes) {}
  uint32_t operator[](int64_t i) const {
    uint32_t p;
    std::memcpy(&p, bytes_ + 4 * i, sizeof p);
    return p;
  }

 private:
  const uint8_t *bytes_;
};

}  // namespace zuv
