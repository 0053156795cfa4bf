// A fingerprint of texts, for the instantiation tokens that tie an FMU's model description to
// what its resources hold: 64-bit FNV-1a over the texts, each closed by a zero byte.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace trelvo::sim {

class Fingerprint {
 public:
  Fingerprint& add(std::string_view text) {
    for (const char c : text) {
      hash_ ^= static_cast<unsigned char>(c);
      hash_ *= kPrime;
    }
    hash_ *= kPrime;  // the closing zero byte
    return *this;
  }
  uint64_t value() const { return hash_; }

 private:
  static constexpr uint64_t kPrime = 1099511628211ull;
  uint64_t hash_ = 14695981039346656037ull;
};

}  // namespace trelvo::sim
