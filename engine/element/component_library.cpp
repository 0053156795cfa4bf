// Loading the component with the platform's dynamic loader.
#include "element/component_library.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace trelvo::sim {

namespace {

#if defined(_WIN32)
// On failure the result is null and error holds the code from GetLastError as text; on success
// error is left untouched. The constructor relies on this pairing for its message.
void* openLibrary(const std::string& path, std::string& error) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr) error = "LoadLibrary failed with error " + std::to_string(GetLastError());
  return reinterpret_cast<void*>(module);
}
void* findSymbol(void* module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}
void closeLibrary(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }
#else
void* openLibrary(const std::string& path, std::string& error) {
  // RTLD_NOW binds every undefined symbol at load time, so a missing dependency fails here with a
  // message instead of in the middle of a later call. RTLD_LOCAL keeps the component's symbols
  // from satisfying those of libraries loaded afterwards.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    // dlerror may answer null, and a std::string must not be assigned from a null pointer, hence
    // the fallback text.
    const char* reason = dlerror();
    error = reason != nullptr ? reason : "dlopen failed";
  }
  return module;
}
void* findSymbol(void* module, const char* name) { return dlsym(module, name); }
void closeLibrary(void* module) { dlclose(module); }
#endif

// Fn is deduced from the member to be filled, so each entry point gets its own function type
// without a cast at the call. The target is assigned only after the symbol was found.
template <class Fn>
void resolve(void* module, const char* name, const std::string& path, Fn& target) {
  void* symbol = findSymbol(module, name);
  if (symbol == nullptr) throw ComponentError("component " + path + " does not export " + name);
  target = reinterpret_cast<Fn>(symbol);
}

}  // namespace

ComponentLibrary::ComponentLibrary(const std::string& path) : path_(path) {
  std::string error;
  module_ = openLibrary(path, error);
  if (module_ == nullptr) throw ComponentError("cannot load component " + path + ": " + error);
  // The destructor does not run for an object whose constructor throws, so a library that lacks an
  // entry point has to be closed here before the exception goes on.
  try {
    resolve(module_, "GetVersionNumber", path, getVersionNumber);
    resolve(module_, "UDCmodelOpt", path, modelOption);
    resolve(module_, "UDMInit", path, init);
    resolve(module_, "ListNodeInfo2", path, listNodeInfo);
    resolve(module_, "UDMMain64", path, main);
  } catch (...) {
    closeLibrary(module_);
    throw;
  }
}

// module_ keeps its null initializer here, which is how the destructor knows that there is nothing
// to unload.
ComponentLibrary::ComponentLibrary(const Linked& entries, std::string name)
    : getVersionNumber(entries.getVersionNumber),
      modelOption(entries.modelOption),
      init(entries.init),
      listNodeInfo(entries.listNodeInfo),
      main(entries.main),
      path_(std::move(name)) {}

ComponentLibrary::~ComponentLibrary() {
  if (module_ != nullptr) closeLibrary(module_);
}

std::string programDirectory() {
#if defined(_WIN32)
  std::vector<char> buffer(MAX_PATH);
  // A path that does not fit is cut and the call returns the full buffer size, so only a smaller
  // count proves the path complete. The buffer doubles until then: 260 characters, then 520, and
  // so on.
  for (;;) {
    DWORD n = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::string();
    if (n < buffer.size()) break;
    buffer.resize(buffer.size() * 2);
  }
  std::string path(buffer.data());
  const auto cut = path.find_last_of("\\/");
#else
  std::vector<char> buffer(4096);
  // readlink writes no terminating zero, so the string is built from the returned count.
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return std::string();
  std::string path(buffer.data(), static_cast<std::size_t>(n));
  const auto cut = path.find_last_of('/');
#endif
  // The cut keeps the separator: "/opt/t/bin/host" gives "/opt/t/bin/". An empty result makes the
  // names appended by the callers relative to the current directory.
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::mutex& componentStateMutex() {
  // A local static is constructed on the first call, and the language makes that safe even when
  // several threads arrive at once.
  static std::mutex mutex;
  return mutex;
}

std::string programFile(const std::string& besideProgram, const std::string& installed) {
  const std::string folder = programDirectory();
  std::error_code ignored;
  // With an error_code, a failing lookup counts as "does not exist" instead of throwing. The
  // installed path is normalized because it climbs out of the program's folder: "/opt/bin/" with
  // "../lib/a.so" becomes "/opt/lib/a.so".
  if (!std::filesystem::exists(folder + besideProgram, ignored) &&
      std::filesystem::exists(folder + installed, ignored))
    return std::filesystem::path(folder + installed).lexically_normal().string();
  return folder + besideProgram;
}

std::string defaultComponentPath() {
#if defined(_WIN32)
  // Windows finds a program's libraries beside it, installed or not.
  return programDirectory() + "trelvo1.dll";
#else
  return programFile("libtrelvo1.so", TRELVO_INSTALLED_LIBRARY_DIR "/libtrelvo1.so");
#endif
}

}  // namespace trelvo::sim
