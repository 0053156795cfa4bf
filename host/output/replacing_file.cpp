// Replacing files by renaming, targets written straight to, and the program's private folders.
#include "output/replacing_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <random>
#include <system_error>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "output/interruption.h"

namespace trelvo::sim {

namespace {

namespace fs = std::filesystem;

// A name no other run on this machine picks at the same time.
std::string uniqueToken() {
  static std::atomic<unsigned> counter{0};
  static const unsigned seed = std::random_device{}();
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return std::to_string(seed) + "-" + std::to_string(static_cast<unsigned long long>(now)) + "-" +
         std::to_string(counter++);
}

// The system's folders of devices and processes: whatever a path there names (/dev/stderr is a
// link to the terminal or to the file the shell redirected to), it is never renamed over.
bool inSystemFolder(const std::string& path) {
#if defined(_WIN32)
  (void)path;
  return false;
#else
  std::error_code error;
  const std::string absolute = fs::absolute(path, error).lexically_normal().string();
  return absolute.rfind("/dev/", 0) == 0 || absolute.rfind("/proc/", 0) == 0;
#endif
}

// Written straight to: what exists and is not a regular file or a folder (a device, a FIFO, a
// socket), and what lies in the system's folders.
bool writtenStraightTo(const std::string& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (fs::is_directory(status)) return false;
  if (fs::exists(status) && !fs::is_regular_file(status)) return true;
  return inSystemFolder(path);
}

std::string modeText(fs::perms perms) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(perms) & 07777u);
  return text;
}

// Why an existing regular file is not to be replaced, or "" when it may be.
std::string readOnlyReason(const std::string& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (!fs::is_regular_file(status)) return "";
  const fs::perms perms = status.permissions();
  constexpr fs::perms writable =
      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  if ((perms & writable) == fs::perms::none)
    return "it is read-only (mode " + modeText(perms) + ")";
#if !defined(_WIN32)
  if (access(path.c_str(), W_OK) != 0)
    return "it is not writable for this user (mode " + modeText(perms) + ")";
#endif
  return "";
}

void refuseReadOnly(const std::string& path, const OutputOptions& options) {
  if (options.force) return;
  const std::string reason = readOnlyReason(path);
  if (!reason.empty())
    throw OutputError("cannot write " + path + ": " + reason +
                      "; --force replaces it and keeps its mode");
}

// The replacement takes the mode of the file it replaces (and its owner, where that may be
// given), so that a file kept private stays private and a read-only one read-only.
void keepModeOf(const std::string& replaced, const std::string& replacement) {
  std::error_code error;
  const fs::file_status status = fs::status(replaced, error);
  if (error || !fs::is_regular_file(status)) return;
  fs::permissions(replacement, status.permissions(), fs::perm_options::replace, error);
#if !defined(_WIN32)
  struct stat owner {};
  if (stat(replaced.c_str(), &owner) == 0 && chown(replacement.c_str(), owner.st_uid, owner.st_gid))
    errno = 0;  // not ours to give: the replacement stays the user's own
#endif
}

}  // namespace

bool isStandardOutput(const std::string& path) {
  return path == "-" || path == "/dev/stdout" || path == "/dev/fd/1" || path == "/proc/self/fd/1";
}

std::string cannotWrite(const std::string& path) {
  const int cause = errno;
  std::error_code ignored;
  const fs::path folder = fs::path(path).parent_path();
  if (!folder.empty() && !fs::exists(folder, ignored))
    return "cannot write " + path + ": the folder " + folder.string() + " does not exist";
  if (fs::is_directory(path, ignored)) return "cannot write " + path + ": it is a folder";
  if (cause != 0) return "cannot write " + path + ": " + std::generic_category().message(cause);
  return "cannot write " + path;
}

void requireWritablePlace(const std::string& path, const OutputOptions& options) {
  if (isStandardOutput(path)) return;
  std::error_code ignored;
  const fs::path folder = fs::path(path).parent_path();
  if ((!folder.empty() && !fs::is_directory(folder, ignored)) || fs::is_directory(path, ignored)) {
    errno = 0;
    throw OutputError(cannotWrite(path));
  }
  if (!writtenStraightTo(path)) refuseReadOnly(path, options);
}

ReplacingFile::ReplacingFile(std::string target, OutputOptions options)
    : target_(std::move(target)), options_(options) {
  if (isStandardOutput(target_)) {
    mode_ = Mode::Standard;
    return;
  }
  if (writtenStraightTo(target_)) {
    mode_ = Mode::Direct;
    return;
  }
  // A symbolic link stays a link: the file it names is the one replaced.
  std::error_code error;
  real_ = target_;
  if (fs::is_symlink(target_, error) && fs::exists(target_, error)) {
    const fs::path named = fs::canonical(target_, error);
    if (!error) real_ = named.string();
  }
  const fs::path t(real_);
  temporary_ =
      (t.parent_path() / ("." + t.filename().string() + "." + uniqueToken() + ".part")).string();
}

ReplacingFile::~ReplacingFile() {
  if (file_.is_open()) file_.close();
  if (committed_ || mode_ != Mode::Replace || temporary_.empty()) return;
  std::error_code ignored;
  fs::remove(temporary_, ignored);
}

std::ostream& ReplacingFile::open() {
  std::error_code ignored;
  if (fs::is_directory(target_, ignored))
    throw OutputError("cannot write " + target_ + ": it is a folder");
  switch (mode_) {
    case Mode::Standard:
      stream_ = options_.standardOutput != nullptr ? options_.standardOutput : &std::cout;
      break;
    case Mode::Direct:
      errno = 0;
      // Appended to, never truncated: /dev/stderr may be the file a shell redirected into.
      file_.open(target_, std::ios::binary | std::ios::app);
      if (!file_) {
        if (interruptRequested())
          throw Interrupted("interrupted while waiting to write " + target_);
        throw OutputError(cannotWrite(target_));
      }
      stream_ = &file_;
      break;
    case Mode::Replace:
      refuseReadOnly(real_, options_);
      errno = 0;
      file_.open(temporary_, std::ios::binary | std::ios::trunc);
      // The temporary file's own name would mean nothing to the user: the target is named.
      if (!file_) throw OutputError(cannotWrite(target_));
      stream_ = &file_;
      break;
  }
  open_ = true;
  return *stream_;
}

std::string ReplacingFile::openForProgram() {
  forProgram_ = true;
  if (mode_ == Mode::Replace) {
    open();
    file_.close();
    return temporary_;
  }
#if !defined(_WIN32)
  if (mode_ == Mode::Direct && access(target_.c_str(), W_OK) != 0)
    throw OutputError(cannotWrite(target_));
#endif
  staging_ = std::make_unique<PrivateFolder>();
  temporary_ = staging_->file("staged");
  std::ofstream(temporary_, std::ios::binary);
  open_ = true;
  return temporary_;
}

void ReplacingFile::copyInto(std::ostream& out) {
  std::ifstream in(temporary_, std::ios::binary);
  if (in.peek() != std::ifstream::traits_type::eof()) out << in.rdbuf();
  out.flush();
  if (!in || !out) throw OutputError(cannotWrite(target_));
}

void ReplacingFile::commit() {
  errno = 0;
  if (mode_ == Mode::Standard) {
    std::ostream& out = options_.standardOutput != nullptr ? *options_.standardOutput : std::cout;
    if (forProgram_) copyInto(out);
    out.flush();
    if (!out) throw OutputError(cannotWrite("standard output"));
    committed_ = true;
    return;
  }
  if (mode_ == Mode::Direct) {
    if (forProgram_) {
      file_.open(target_, std::ios::binary | std::ios::app);
      if (!file_) throw OutputError(cannotWrite(target_));
      copyInto(file_);
    }
    file_.flush();
    const bool written = static_cast<bool>(file_);
    file_.close();
    if (!written || !file_) throw OutputError(cannotWrite(target_));
    committed_ = true;
    return;
  }
  if (file_.is_open()) {
    file_.flush();
    const bool written = static_cast<bool>(file_);
    file_.close();
    if (!written || !file_) throw OutputError(cannotWrite(target_));
  }
  keepModeOf(real_, temporary_);
  std::error_code error;
  fs::rename(temporary_, real_, error);
  if (error) {
    // A target that another program holds open on Windows: copy over it instead.
    std::error_code copied;
    fs::copy_file(temporary_, real_, fs::copy_options::overwrite_existing, copied);
    if (copied) throw OutputError("cannot write " + target_ + ": " + error.message());
    fs::remove(temporary_, copied);
  }
  committed_ = true;
}

PrivateFolder::PrivateFolder() {
  std::error_code error;
  fs::path base = fs::temp_directory_path(error);
  if (error) base = ".";
  // A folder of our own, made afresh: one that is there already may be another user's in a shared
  // temporary folder, and what we write into it would be theirs to read or redirect.
  for (int attempt = 0;; ++attempt) {
    const fs::path folder = base / ("trelvo-sim-" + uniqueToken());
    if (fs::create_directory(folder, error)) {
      fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
      path_ = folder.string();
      return;
    }
    if (error || attempt == 100)
      throw OutputError("cannot make a temporary folder in " + base.string() + ": " +
                        (error ? error.message() : "every name tried was taken"));
  }
}

PrivateFolder::~PrivateFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string PrivateFolder::file(const std::string& name) const {
  return (fs::path(path_) / name).string();
}

}  // namespace trelvo::sim
