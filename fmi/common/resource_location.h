// The folder an FMI 2.0 resource location names: a file URI (file:///C:/models/M/resources,
// file:/home/m/resources) with its percent escapes decoded.
#pragma once

#include <charconv>
#include <string>

namespace trelvo1::fmu {

inline std::string resourceFolder(const char* uri) {
  std::string path = uri;
  if (path.rfind("file://", 0) == 0)
    path.erase(0, 7);
  else if (path.rfind("file:", 0) == 0)
    path.erase(0, 5);
#if defined(_WIN32)
  if (path.size() > 2 && path[0] == '/' && path[2] == ':') path.erase(0, 1);
#endif
  std::string decoded;
  for (std::size_t i = 0; i < path.size(); ++i) {
    int code = 0;
    if (path[i] == '%' && i + 2 < path.size() &&
        std::from_chars(path.data() + i + 1, path.data() + i + 3, code, 16).ptr ==
            path.data() + i + 3) {
      decoded += static_cast<char>(code);
      i += 2;
    } else {
      decoded += path[i];
    }
  }
  return decoded;
}

}  // namespace trelvo1::fmu
