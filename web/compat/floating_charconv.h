// Emscripten's C++ library (libc++ 13) has std::to_chars and std::from_chars for integers only,
// and the reference host's rooms that the explorer's module links write and read doubles with
// them. The web build puts this header in front of each of their sources: it supplies the
// floating-point forms, with the texts that GCC's library gives natively (the shortest digits that
// read back the same, in the shorter of the fixed and the scientific form, the fixed one on a
// tie), on the C library's correctly rounded printf and strtod. The functions of the namespace
// below are the work; a native test holds them to GCC's to_chars.
#pragma once

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace trelvo::web_compat {

// The shortest decimal digits that read back as a finite, positive value: value = d.ddd *
// 10^exponent.
struct Digits {
  std::string digits;  // no trailing zeros
  int exponent = 0;
};

inline bool readsBack(const std::string& text, double value) {
  return std::strtod(text.c_str(), nullptr) == value;
}

// Digits and exponent of "d.ddde+X" as printf writes them, trailing zeros dropped.
inline Digits digitsOf(const char* scientific) {
  Digits d;
  const char* e = std::strchr(scientific, 'e');
  for (const char* c = scientific; c < e; ++c)
    if (*c != '.') d.digits += *c;
  d.exponent = std::atoi(e + 1);
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

inline Digits shortestDigits(double value) {
  char text[64];
  for (int precision = 0; precision <= 16; ++precision) {
    std::snprintf(text, sizeof text, "%.*e", precision, value);
    if (readsBack(text, value)) return digitsOf(text);
    // Beside a power of two the values that read back reach further on one side, so the next
    // number of as many digits may read back where the nearest one does not.
    const Digits nearest = digitsOf(text);
    std::string mantissa(text, std::strchr(text, 'e'));
    mantissa.erase(std::remove(mantissa.begin(), mantissa.end(), '.'), mantissa.end());
    const long long m = std::atoll(mantissa.c_str());
    const int scale = nearest.exponent - precision;
    for (long long neighbour : {m - 1, m + 1}) {
      if (neighbour <= 0) continue;
      const std::string digits = std::to_string(neighbour);
      if (digits.size() != mantissa.size()) continue;  // a carry: fewer digits were tried before
      if (!readsBack(digits + "e" + std::to_string(scale), value)) continue;
      Digits d{digits, scale + static_cast<int>(digits.size()) - 1};
      while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
      return d;
    }
  }
  std::snprintf(text, sizeof text, "%.16e", value);
  return digitsOf(text);
}

inline std::string scientificText(const Digits& d) {
  std::string s = d.digits.substr(0, 1);
  if (d.digits.size() > 1) s += "." + d.digits.substr(1);
  char exponent[16];
  std::snprintf(exponent, sizeof exponent, "e%c%02d", d.exponent < 0 ? '-' : '+',
                d.exponent < 0 ? -d.exponent : d.exponent);
  return s + exponent;
}

// The fixed form; an integer beyond the shortest digits is written out exactly, as GCC's does.
inline std::string fixedText(const Digits& d, double value) {
  const int n = static_cast<int>(d.digits.size());
  if (d.exponent < 0)
    return "0." + std::string(static_cast<std::size_t>(-d.exponent - 1), '0') + d.digits;
  if (n <= d.exponent + 1) {
    char text[400];
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
  }
  return d.digits.substr(0, static_cast<std::size_t>(d.exponent + 1)) + "." +
         d.digits.substr(static_cast<std::size_t>(d.exponent + 1));
}

// The text of to_chars(first, last, value), or with chars_format::scientific.
inline std::string shortestText(double value, bool scientific) {
  std::string sign = std::signbit(value) ? "-" : "";
  if (std::isnan(value)) return sign + "nan";
  if (std::isinf(value)) return sign + "inf";
  if (value == 0.0) return sign + (scientific ? "0e+00" : "0");
  const Digits d = shortestDigits(std::fabs(value));
  const std::string s = scientificText(d);
  if (scientific) return sign + s;
  const std::string f = fixedText(d, std::fabs(value));
  return sign + (f.size() <= s.size() ? f : s);
}

inline std::to_chars_result copyOut(const std::string& text, char* first, char* last) {
  if (static_cast<std::size_t>(last - first) < text.size())
    return {last, std::errc::value_too_large};
  std::memcpy(first, text.data(), text.size());
  return {first + text.size(), std::errc()};
}

// The longest prefix of [first, last) that from_chars reads in the general format: an optional
// minus, then digits with an optional point (at least one digit) and an optional exponent, or
// inf, infinity or nan (any case). Its length, 0 when there is none.
inline std::size_t numberLength(const char* first, const char* last) {
  const char* p = first;
  if (p < last && *p == '-') ++p;
  auto word = [&](const char* w) {
    const std::size_t n = std::strlen(w);
    if (static_cast<std::size_t>(last - p) < n) return false;
    for (std::size_t i = 0; i < n; ++i)
      if (std::tolower(static_cast<unsigned char>(p[i])) != w[i]) return false;
    p += n;
    return true;
  };
  if (word("infinity") || word("inf") || word("nan")) return static_cast<std::size_t>(p - first);
  bool anyDigit = false;
  while (p < last && std::isdigit(static_cast<unsigned char>(*p))) ++p, anyDigit = true;
  if (p < last && *p == '.') {
    ++p;
    while (p < last && std::isdigit(static_cast<unsigned char>(*p))) ++p, anyDigit = true;
  }
  if (!anyDigit) return 0;
  if (p < last && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    if (q < last && (*q == '+' || *q == '-')) ++q;
    if (q < last && std::isdigit(static_cast<unsigned char>(*q))) {
      while (q < last && std::isdigit(static_cast<unsigned char>(*q))) ++q;
      p = q;
    }
  }
  return static_cast<std::size_t>(p - first);
}

inline std::from_chars_result readDouble(const char* first, const char* last, double& value) {
  const std::size_t n = numberLength(first, last);
  if (n == 0) return {first, std::errc::invalid_argument};
  const std::string text(first, n);
  errno = 0;
  const double read = std::strtod(text.c_str(), nullptr);
  if (errno == ERANGE) return {first + n, std::errc::result_out_of_range};
  value = read;
  return {first + n, std::errc()};
}

}  // namespace trelvo::web_compat

#if defined(__EMSCRIPTEN__) && defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
namespace std {
inline to_chars_result to_chars(char* first, char* last, double value) {
  return trelvo::web_compat::copyOut(trelvo::web_compat::shortestText(value, false), first, last);
}
// The scientific form only: the rooms write no other.
inline to_chars_result to_chars(char* first, char* last, double value, chars_format format) {
  if (format != chars_format::scientific) return {first, errc::not_supported};
  return trelvo::web_compat::copyOut(trelvo::web_compat::shortestText(value, true), first, last);
}
inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format = chars_format::general) {
  return trelvo::web_compat::readDouble(first, last, value);
}
}  // namespace std
#endif
