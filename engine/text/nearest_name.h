// The valid name nearest to a mistyped one, for messages that say what was probably meant
// ("unknown key 'mas' ... (did you mean 'mass'?)").
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace trelvo::sim {

// Edits between two names, a swap of neighbours counting as one (CPRG -> CPGR) and case
// ignored; a typed name is rarely more than a keystroke or two from the one meant.
inline std::size_t nameDistance(std::string_view a, std::string_view b) {
  auto same = [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  };
  const std::size_t n = a.size(), m = b.size();
  std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1, 0));
  for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= n; ++i)
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t cost = same(a[i - 1], b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[n][m];
}

// The candidate nearest to `typed`, or "" when none is near enough to have been meant: at most
// two edits, and fewer than the typed name has letters.
inline std::string nearestName(std::string_view typed, const std::vector<std::string>& candidates) {
  std::string best;
  std::size_t bestDistance = 0;
  for (const std::string& candidate : candidates) {
    // Names that differ in length by more than two are more than two edits apart.
    if (typed.size() > candidate.size() + 2 || candidate.size() > typed.size() + 2) continue;
    const std::size_t distance = nameDistance(typed, candidate);
    if (distance > 2 || distance >= typed.size() || distance >= candidate.size()) continue;
    if (best.empty() || distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  }
  return best;
}

// " (did you mean 'mass'?)", or "" when no candidate is near.
inline std::string didYouMean(std::string_view typed, const std::vector<std::string>& candidates) {
  const std::string nearest = nearestName(typed, candidates);
  return nearest.empty() ? std::string() : " (did you mean '" + nearest + "'?)";
}

}  // namespace trelvo::sim
