// Files the host writes for the user: each is made new under a temporary name beside its
// place (never opening what is already there, so a symbolic link planted under that name is
// not followed), gets the mode the umask gives, and is renamed into place.
#pragma once

#include <string>
#include <string_view>

namespace zuv {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // removes the temporary file when it was not put in place
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;

  // Makes the temporary file for `path`; false with the reason in why().
  bool create(const std::string &path);
  bool write(std::string_view bytes);  // false with the reason once a write fails
  // Flushes and renames the file into place; it stays open for further writes.
  bool put_in_place();
  // Flushes and closes; false when the data did not all reach the file.
  bool close();
  void discard();  // closes and removes the temporary file

  const std::string &path() const { return path_; }
  const std::string &temp_path() const { return temp_; }
  const std::string &why() const { return why_; }
  bool failed() const { return !why_.empty(); }

 private:
  bool fail(const std::string &reason);
  int fd_ = -1;
  std::string path_, temp_, why_;
  bool placed_ = false;
};

// Writes a whole file that way; false with the reason in *why.
bool write_file_atomically(const std::string &path, std::string_view text, std::string *why = nullptr);

// The mode a new file gets under the process's umask.
unsigned new_file_mode();

}  // namespace zuv
