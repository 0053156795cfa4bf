// Files that replace what a user had only when they are complete: written beside their target
// under a name of their own and renamed onto it at the end, so that a run that never starts, or a
// picture that cannot be drawn, leaves the earlier file as it was. And a folder of the program's
// own for the files a picture is drawn from, which the user never sees.
#pragma once

#include <fstream>
#include <stdexcept>
#include <string>

namespace trelvo::sim {

// A CSV, a table or a picture that cannot be written.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ReplacingFile {
 public:
  // Opens nothing yet; the target is only named.
  explicit ReplacingFile(std::string target);
  ~ReplacingFile();  // removes the temporary file unless it was committed
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  const std::string& target() const { return target_; }
  // The file beside the target that is written instead of it.
  const std::string& temporary() const { return temporary_; }
  // The temporary file, created for writing (binary). Throws OutputError naming the target.
  std::ofstream& open();
  bool isOpen() const { return stream_.is_open(); }
  // Closes what was written (or takes a temporary file that another program wrote) and puts it
  // in the target's place. Throws OutputError.
  void commit();

 private:
  std::string target_;
  std::string temporary_;
  std::ofstream stream_;
  bool committed_ = false;
};

// "cannot write out/run.csv: the folder out does not exist", the reason as exact as it can be
// told.
std::string cannotWrite(const std::string& path);

// Throws OutputError when path cannot become a file (its folder is missing, or it is a folder),
// so that a command finds out before it runs, without opening anything.
void requireWritablePlace(const std::string& path);

// A fresh folder under the system's temporary folder, removed with everything in it.
class PrivateFolder {
 public:
  PrivateFolder();
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  // A path in the folder.
  std::string file(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace trelvo::sim
