// Loading an unpacked FMU the way an importer does.
#include "fmu_library.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

// The importer loads and unloads FMU binaries that keep thread-local state. At exit the leak check
// walks the dynamic TLS blocks it recorded from __tls_get_addr, and GCC 12's runtime reads a stale
// record there and dies with a segfault instead of reporting. Without the interception it scans
// the static TLS only, which can only add reports, never hide a leak.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRELVO1_TEST_ADDRESS_SANITIZER 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define TRELVO1_TEST_ADDRESS_SANITIZER 1
#endif
#if defined(TRELVO1_TEST_ADDRESS_SANITIZER)
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif

namespace fmutest {

FmuLibrary::FmuLibrary(const std::string& path) {
#if defined(_WIN32)
  handle_ = reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
  if (handle_ == nullptr) error_ = "LoadLibrary failed with " + std::to_string(GetLastError());
#else
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) error_ = dlerror();
#endif
}

FmuLibrary::~FmuLibrary() {
  if (handle_ == nullptr) return;
#if defined(_WIN32)
  FreeLibrary(reinterpret_cast<HMODULE>(handle_));
#else
  dlclose(handle_);
#endif
}

void* FmuLibrary::symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
#if defined(_WIN32)
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle_), name));
#else
  return dlsym(handle_, name);
#endif
}

uint32_t ModelDescription::operator[](const std::string& name) const {
  const auto it = references.find(name);
  if (it == references.end()) {
    ADD_FAILURE() << "the model description has no variable " << name;
    return 0xFFFFFFFFu;
  }
  return it->second;
}

ModelDescription readModelDescription(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string xml = text.str();
  ModelDescription description;
  // Our generator writes name before valueReference on every variable.
  const std::regex variable("name=\"([^\"]+)\" valueReference=\"([0-9]+)\"");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), variable);
       it != std::sregex_iterator(); ++it)
    description.references[(*it)[1]] = static_cast<uint32_t>(std::stoul((*it)[2]));
  // The start attribute: on the variable's element (FMI 3.0) or on its type element (FMI 2.0),
  // before the next variable's name.
  for (const auto& entry : description.references) {
    const std::size_t at = xml.find("name=\"" + entry.first + "\"");
    const std::size_t next = xml.find("name=\"", at + 1);
    const std::size_t attribute = xml.find("start=\"", at);
    if (attribute == std::string::npos || (next != std::string::npos && attribute > next)) continue;
    const std::size_t from = attribute + 7;
    description.starts[entry.first] = xml.substr(from, xml.find('"', from) - from);
  }
  std::smatch token;
  if (std::regex_search(xml, token, std::regex("(instantiationToken|guid)=\"([^\"]+)\"")))
    description.token = token[2];
  return description;
}

std::string unpackedFmu(const char* which) {
  return std::string(TRELVO1_FMU_UNPACKED_DIR) + "/" + which;
}

std::string binaryIn(const std::string& folder, bool fmi3, const std::string& identifier) {
#if defined(_WIN32)
  return folder + (fmi3 ? "/binaries/x86_64-windows/" : "/binaries/win64/") + identifier + ".dll";
#else
  return folder + (fmi3 ? "/binaries/x86_64-linux/" : "/binaries/linux64/") + identifier + ".so";
#endif
}

std::string binaryPath(const char* which) {
  return binaryIn(unpackedFmu(which), std::string(which) == "fmi3");
}

int ReferenceRun::column(const std::string& name) const {
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i] == name) return static_cast<int>(i);
  ADD_FAILURE() << "the reference has no column " << name;
  return 0;
}

ReferenceRun readReferenceCsv(const std::string& path) {
  ReferenceRun run;
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) {
    ADD_FAILURE() << "cannot read " << path;
    return run;
  }
  std::stringstream header(line);
  std::string cell;
  while (std::getline(header, cell, ',')) run.columns.push_back(cell);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<double> row;
    std::stringstream cells(line);
    while (std::getline(cells, cell, ','))
      row.push_back(cell.empty() ? std::numeric_limits<double>::quiet_NaN() : std::stod(cell));
    while (row.size() < run.columns.size()) row.push_back(std::numeric_limits<double>::quiet_NaN());
    run.rows.push_back(row);
  }
  return run;
}

}  // namespace fmutest
