// Files that replace what a user had only when they are complete: written beside their target
// under a name of their own and renamed onto it at the end, so that a run that never starts, or a
// picture that cannot be drawn, leaves the earlier file as it was. A target that is no regular
// file (a device such as /dev/null, a FIFO, standard output as "-") is written straight to and
// never renamed over: the rename would put a regular file in the device's place for every program
// after us. And a folder of the program's own for the files a picture is drawn from, which the
// user never sees.
#pragma once

#include <fstream>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

namespace trelvo::sim {

// A CSV, a table or a picture that cannot be written.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How the command line asked for its outputs.
struct OutputOptions {
  // A read-only file is replaced (its mode kept) instead of refused.
  bool force = false;
  // What "-" (and /dev/stdout) writes to; null: the program's standard output.
  std::ostream* standardOutput = nullptr;
};

// "-" or /dev/stdout: the program's standard output rather than a file.
bool isStandardOutput(const std::string& path);

class PrivateFolder;

class ReplacingFile {
 public:
  // Opens nothing yet; the target is only named.
  explicit ReplacingFile(std::string target, OutputOptions options = {});
  ~ReplacingFile();  // removes the temporary file unless it was committed
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  const std::string& target() const { return target_; }
  // Written straight to (a device, a FIFO, standard output), not replaced.
  bool direct() const { return mode_ != Mode::Replace; }
  // The stream to write into: the temporary file beside the target, or the target itself.
  // Throws OutputError naming the target (Interrupted when a stop came while it waited for a
  // FIFO's reader).
  std::ostream& open();
  // For a program that writes the file itself (gnuplot): a path it writes to, made empty here,
  // which commit() puts in place. Throws OutputError.
  std::string openForProgram();
  bool isOpen() const { return open_; }
  // Closes what was written and puts it in the target's place (for a direct target: copies what
  // the program wrote into it). Throws OutputError.
  void commit();

 private:
  enum class Mode { Replace, Direct, Standard };
  void copyInto(std::ostream& out);

  std::string target_;
  OutputOptions options_;
  Mode mode_ = Mode::Replace;
  std::string real_;       // the file replaced: the target, or the file its symbolic link names
  std::string temporary_;  // beside real_, or in the program's own folder for a direct target
  std::unique_ptr<PrivateFolder> staging_;
  std::ofstream file_;
  std::ostream* stream_ = nullptr;
  bool open_ = false;
  bool forProgram_ = false;
  bool committed_ = false;
};

// "cannot write out/run.csv: the folder out does not exist", the reason as exact as it can be
// told.
std::string cannotWrite(const std::string& path);

// Throws OutputError when path cannot become a file (its folder is missing, or it is a folder),
// and when it is a read-only file unless options.force, so that a command finds out before it
// runs, without opening anything.
void requireWritablePlace(const std::string& path, const OutputOptions& options = {});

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
