// Replacing files by renaming, and the program's private folders.
#include "output/replacing_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <random>
#include <system_error>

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

}  // namespace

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

void requireWritablePlace(const std::string& path) {
  std::error_code ignored;
  const fs::path folder = fs::path(path).parent_path();
  if ((!folder.empty() && !fs::is_directory(folder, ignored)) || fs::is_directory(path, ignored)) {
    errno = 0;
    throw OutputError(cannotWrite(path));
  }
}

ReplacingFile::ReplacingFile(std::string target) : target_(std::move(target)) {
  const fs::path t(target_);
  temporary_ =
      (t.parent_path() / ("." + t.filename().string() + "." + uniqueToken() + ".part")).string();
}

ReplacingFile::~ReplacingFile() {
  if (committed_) return;
  if (stream_.is_open()) stream_.close();
  std::error_code ignored;
  fs::remove(temporary_, ignored);
}

std::ofstream& ReplacingFile::open() {
  std::error_code ignored;
  if (fs::is_directory(target_, ignored))
    throw OutputError("cannot write " + target_ + ": it is a folder");
  errno = 0;
  stream_.open(temporary_, std::ios::binary | std::ios::trunc);
  // The temporary file's own name would mean nothing to the user: the target is named.
  if (!stream_) throw OutputError(cannotWrite(target_));
  return stream_;
}

void ReplacingFile::commit() {
  if (stream_.is_open()) {
    stream_.flush();
    const bool written = static_cast<bool>(stream_);
    stream_.close();
    if (!written || !stream_) throw OutputError(cannotWrite(target_));
  }
  std::error_code error;
  fs::rename(temporary_, target_, error);
  if (error) {
    // A target that another program holds open on Windows: copy over it instead.
    std::error_code copied;
    fs::copy_file(temporary_, target_, fs::copy_options::overwrite_existing, copied);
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
