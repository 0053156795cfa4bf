// What an importer needs of an unpacked FMU: its binary loaded by path with the functions looked up
// by name, and the value references of its model description by variable name.
#ifndef TRELVO1_TEST_FMU_LIBRARY_H
#define TRELVO1_TEST_FMU_LIBRARY_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fmutest {

class FmuLibrary {
 public:
  explicit FmuLibrary(const std::string& path);
  ~FmuLibrary();
  FmuLibrary(const FmuLibrary&) = delete;
  FmuLibrary& operator=(const FmuLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }
  void* symbol(const char* name) const;
  template <typename F>
  F function(const char* name) const {
    return reinterpret_cast<F>(symbol(name));
  }

 private:
  void* handle_ = nullptr;
  std::string error_;
};

// Name -> value reference of every variable of a model description (FMI 3.0 elements or FMI 2.0
// ScalarVariables), and the attributes of the root element.
struct ModelDescription {
  std::map<std::string, uint32_t> references;
  std::map<std::string, std::string> starts;  // the start attribute of each variable that has one
  std::string token;                          // instantiationToken or guid
  uint32_t operator[](const std::string& name) const;
};
ModelDescription readModelDescription(const std::string& path);

// The directory an archive was unpacked into by the test fixture, from the build.
std::string unpackedFmu(const char* which);  // "fmi3" or "fmi2"
std::string binaryPath(const char* which);
// The binary of an FMU unpacked in `folder`, FMI 3.0 or 2.0 folder names, by model identifier.
std::string binaryIn(const std::string& folder, bool fmi3,
                     const std::string& identifier = "trelvo1");

// One row per output time of a trelvo-sim CSV: the time and the named columns.
struct ReferenceRun {
  std::vector<std::string> columns;
  std::vector<std::vector<double>> rows;  // empty cells are NaN
  int column(const std::string& name) const;
};
ReferenceRun readReferenceCsv(const std::string& path);

}  // namespace fmutest

#endif
