// Holds builds of the element to their numbers, through the random host:
//   compare A B   two builds driven alike must agree bit for bit, sequence by sequence;
//   record L FILE the digests of a build's sequences, kept as golden traces;
//   verify L FILE a build must reproduce every kept digest;
//   show L        one sequence's trace, for reading a difference;
//   observables L FILE, then tally FILE FILE: in which observables two builds (on two platforms,
//                 say) disagree, and in what share of the sequences.
// A build is a library path, or "linked" for the copy linked into this program (the static
// library that our tools use). --x87 sets the x87 precision and --flush-to-zero MXCSR's flush bits
// of the thread the builds run on, as a host may. Exit status 0 when everything agrees, 1 on a
// difference, 2 when a build cannot be loaded or a file read.
#include <CLI/CLI.hpp>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <utility>

#include "random_host.h"

namespace {

// A failed load shows as a null main pointer, because loadComponent resets the whole component
// once it has set an error. Testing this one pointer therefore covers a missing library as well as
// a missing entry point. The commands turn false into exit status 2.
bool load(const std::string& path, numbers::Component& component) {
  std::string error;
  component = numbers::loadComponent(path, error);
  if (component.main == nullptr) {
    std::cerr << "cannot load " << path << ": " << error << "\n";
    return false;
  }
  return true;
}

// The index comes from firstDifference and must not be negative. It may equal the length of the
// shorter trace: side then reports that this trace ends, while the other build's line still shows
// its extra item.
void printDifference(const numbers::Trace& a, const numbers::Trace& b, long at,
                     const std::string& nameA, const std::string& nameB) {
  std::cout << "  parameter text \"" << a.text << "\"\n";
  std::cout << "  first difference at " << numbers::describe(a, static_cast<size_t>(at)) << "\n";
  const auto side = [&](const numbers::Trace& t, const std::string& name) {
    std::cout << "    " << name << ": ";
    if (static_cast<size_t>(at) < t.items.size()) {
      std::cout << numbers::describe(t, static_cast<size_t>(at)) << " = "
                << numbers::valueOf(t.items[static_cast<size_t>(at)]) << "\n";
    } else {
      std::cout << "the trace ends\n";
    }
  };
  side(a, nameA);
  side(b, nameB);
}

// Both builds run in this process, one after the other for each k. Since runSequence seeds itself
// from seed and k alone, a difference found at k = 731 can be repeated with --first 731 --count 1,
// without the sequences before it.
int compare(const std::string& pathA, const std::string& pathB, uint64_t seed, uint64_t first,
            uint64_t count, bool all) {
  numbers::Component a, b;
  if (!load(pathA, a) || !load(pathB, b)) return 2;
  uint64_t differing = 0;
  for (uint64_t k = first; k < first + count; ++k) {
    const numbers::Trace ta = numbers::runSequence(a, seed, k);
    const numbers::Trace tb = numbers::runSequence(b, seed, k);
    const long at = numbers::firstDifference(ta, tb);
    if (at < 0) continue;
    // The count goes up before the test of all, so each differing sequence that is reached is
    // counted. The first one is printed in either mode.
    if (differing++ == 0 || all) {
      std::cout << "seed " << seed << " sequence " << k << " differs\n";
      printDifference(ta, tb, at, pathA, pathB);
    }
    // Agreeing sequences have already moved on through the continue above, so this ends the loop
    // at the first difference. Without all, differing is thus 0 or 1.
    if (!all) break;
  }
  std::cout << (differing == 0 ? "agree" : "DIFFER") << ": " << pathA << " and " << pathB
            << ", seed " << seed << ", sequences " << first << " to " << first + count - 1;
  if (all) std::cout << ", " << differing << " differing";
  std::cout << "\n";
  return differing == 0 ? 0 : 1;
}

// The golden file: a header line "seed S sequences N", then "K DIGEST" per sequence.
int record(const std::string& path, const std::string& file, uint64_t seed, uint64_t count) {
  numbers::Component c;
  if (!load(path, c)) return 2;
  // Binary mode keeps Windows from writing CRLF, so a golden file has the same bytes whichever
  // platform records it.
  std::ofstream out(file, std::ios::binary);
  out << "seed " << seed << " sequences " << count << "\n";
  for (uint64_t k = 0; k < count; ++k) {
    // The longest line takes 20 digits, a space, 16 hex digits, the newline and the terminating
    // null: 39 characters.
    char line[48];
    std::snprintf(line, sizeof line, "%" PRIu64 " %016" PRIx64 "\n", k,
                  numbers::digest(numbers::runSequence(c, seed, k)));
    out << line;
  }
  // Buffered output may reach the disk only on closing, so the stream is tested after close. That
  // one test also catches a file that could not be opened, because a failed stream stays failed.
  out.close();
  if (!out) {
    std::cerr << "cannot write " << file << "\n";
    return 2;
  }
  std::cout << "recorded " << count << " sequences of seed " << seed << " in " << file << "\n";
  return 0;
}

// The seed is taken from the file's header, not from the command line, so the digests are checked
// against the same sequences they were recorded from.
int verify(const std::string& path, const std::string& file) {
  numbers::Component c;
  if (!load(path, c)) return 2;
  std::ifstream in(file, std::ios::binary);
  std::string word1, word2;
  uint64_t seed = 0, count = 0;
  if (!(in >> word1 >> seed >> word2 >> count) || word1 != "seed" || word2 != "sequences") {
    std::cerr << "cannot read the golden traces in " << file << "\n";
    return 2;
  }
  uint64_t checked = 0, differing = 0;
  uint64_t k = 0;
  std::string digestText;
  while (in >> k >> digestText) {
    // The digest is read as text because record writes bare hex digits without a prefix, which
    // extraction into an integer would take for decimal.
    const uint64_t kept = std::stoull(digestText, nullptr, 16);
    const numbers::Trace trace = numbers::runSequence(c, seed, k);
    ++checked;
    if (numbers::digest(trace) == kept) continue;
    // All differences are counted but only the first five are described, so a build that changed
    // everywhere still gives a short report with the full total below it.
    if (differing++ < 5) {
      std::cout << "sequence " << k << " of seed " << seed << " no longer gives its kept numbers\n"
                << "  parameter text \"" << trace.text << "\"\n";
    }
  }
  // Without this test a file cut short would pass on the lines it has left: 9990 good lines under
  // a header that says 10000 give status 2, not 0. It comes before the verdict, so an incomplete
  // file is never reported as reproduced.
  if (checked != count) {
    std::cerr << file << " holds " << checked << " sequences, its header says " << count << "\n";
    return 2;
  }
  std::cout << (differing == 0 ? "reproduced" : "CHANGED") << ": " << path << " against " << file
            << ", " << checked << " sequences, " << differing << " differing\n";
  if (differing != 0) {
    std::cout << "compare with the kept build (trelvo1-numbers compare OLD NEW --seed " << seed
              << " --first K --count 1) to see which value changed\n";
  }
  return differing == 0 ? 0 : 1;
}

// Values are printed in the order in which they were recorded, so callback items of a call stand
// before its return code. Once the build is loaded the status is 0, as there is nothing to
// compare.
int show(const std::string& path, uint64_t seed, uint64_t k) {
  numbers::Component c;
  if (!load(path, c)) return 2;
  const numbers::Trace trace = numbers::runSequence(c, seed, k);
  std::cout << "parameter text \"" << trace.text << "\"\n";
  for (size_t i = 0; i < trace.items.size(); ++i)
    std::cout << numbers::describe(trace, i) << " = " << numbers::valueOf(trace.items[i]) << "\n";
  return 0;
}

// Per sequence, one line per observable: "K FIELD INDEX DIGEST".
int writeObservables(const std::string& path, const std::string& file, uint64_t seed,
                     uint64_t count) {
  numbers::Component c;
  if (!load(path, c)) return 2;
  std::ofstream out(file, std::ios::binary);
  out << "seed " << seed << " sequences " << count << "\n";
  for (uint64_t k = 0; k < count; ++k) {
    // The trace is a temporary that need not outlive this expression; the loop runs over the
    // returned vector, whose entries hold copies and no references into the trace.
    for (const numbers::Observable& o : numbers::observables(numbers::runSequence(c, seed, k))) {
      // With a 20-digit sequence, an 11-character field, a 10-digit index and 16 hex digits, the
      // line needs 62 characters including spaces, newline and null.
      char line[64];
      std::snprintf(line, sizeof line, "%" PRIu64 " %d %u %016" PRIx64 "\n", k,
                    static_cast<int>(o.field), o.index, o.digest);
      out << line;
    }
  }
  out.close();
  if (!out) {
    std::cerr << "cannot write " << file << "\n";
    return 2;
  }
  return 0;
}

using ObservableKey = std::pair<uint64_t, std::pair<int, unsigned>>;  // sequence, field, index

// Digests stay text, since tally tests them for equality alone. The header line is handed back
// whole for the same reason.
bool readObservables(const std::string& file, std::string& header,
                     std::map<ObservableKey, std::string>& digests) {
  std::ifstream in(file, std::ios::binary);
  // This also fails for a file that is missing or empty, which tally then reports as not
  // comparable.
  if (!std::getline(in, header)) return false;
  uint64_t k;
  int field;
  unsigned index;
  std::string d;
  while (in >> k >> field >> index >> d) digests[{k, {field, index}}] = d;
  return true;
}

int tally(const std::string& fileA, const std::string& fileB) {
  std::string headerA, headerB;
  std::map<ObservableKey, std::string> a, b;
  if (!readObservables(fileA, headerA, a) || !readObservables(fileB, headerB, b) ||
      headerA != headerB) {
    std::cerr << "cannot compare " << fileA << " and " << fileB << "\n";
    return 2;
  }
  std::map<uint64_t, bool> differs;  // by sequence
  std::map<std::pair<int, unsigned>, uint64_t> count;
  // An observable that one side has and the other lacks differs too.
  const auto against = [&](const std::map<ObservableKey, std::string>& one,
                           const std::map<ObservableKey, std::string>& other, bool both) {
    for (const auto& [key, digest] : one) {
      differs.emplace(key.first, false);
      const auto found = other.find(key);
      if (found != other.end() && (!both || found->second == digest)) continue;
      differs[key.first] = true;
      ++count[key.second];
    }
  };
  against(a, b, true);
  against(b, a, false);
  // Every sequence of the header must be there: a side that stopped early compares nothing.
  uint64_t seed = 0, sequences = 0;
  if (std::sscanf(headerA.c_str(), "seed %" SCNu64 " sequences %" SCNu64, &seed, &sequences) != 2 ||
      differs.size() != sequences) {
    std::cerr << fileA << " and " << fileB << " hold " << differs.size()
              << " sequences, their header says " << headerA << "\n";
    return 2;
  }
  uint64_t n = 0;
  for (const auto& entry : differs) n += entry.second ? 1 : 0;
  std::cout << headerA << ": " << n << " of " << differs.size() << " sequences differ\n";
  for (const auto& [key, sequencesWith] : count) {
    std::cout << "  "
              << numbers::nameOf(static_cast<numbers::Field>(key.first),
                                 static_cast<uint16_t>(key.second))
              << ": " << sequencesWith << "\n";
  }
  return n == 0 ? 0 : 1;
}

// The x87 unit's precision setting belongs to the host's thread: "double" as Windows starts a
// thread, "extended" as Wine and Linux do. The element computes nothing on that unit (its maths are
// its own, in SSE2), which the tests show by running the builds at both.
void setX87Precision(const std::string& precision) {
#if defined(__x86_64__)
  // Only bits 8 and 9, the precision control, are replaced; rounding mode and exception masks stay
  // as they were. 0x200 selects a 53-bit significand and 0x300 a 64-bit one, so "double" turns
  // 0x037F into 0x027F.
  uint16_t word;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  word = static_cast<uint16_t>((word & ~0x300u) | (precision == "double" ? 0x200u : 0x300u));
  __asm__ volatile("fldcw %0" : : "m"(word));
#else
  (void)precision;
#endif
}

// Flush-to-zero and denormals-are-zero, MXCSR's bits 15 and 6, which some hosts set for speed:
// subnormal results and arguments then become 0, the one setting of a host's thread that moves the
// element's numbers.
void setFlushToZero() {
#if defined(__x86_64__)
  uint32_t mxcsr;
  __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
  mxcsr |= 0x8040u;
  __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
#endif
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Drives builds of the element with a reproducible random host and compares their numbers"};
  app.require_subcommand(1);
  app.allow_windows_style_options(false);  // paths begin with / under Wine
  uint64_t seed = 20261225, first = 0, count = 10000;
  bool all = false;
  std::string a, b, file;

  CLI::App* compareCommand = app.add_subcommand("compare", "two builds must agree bit for bit");
  compareCommand->add_option("A", a, "a build: library path, or linked")->required();
  compareCommand->add_option("B", b, "the other build")->required();
  compareCommand->add_option("--seed", seed, "seed of the sequences");
  compareCommand->add_option("--first", first, "first sequence");
  compareCommand->add_option("--count", count, "number of sequences");
  compareCommand->add_flag("--all", all, "go on past the first difference and count them");

  CLI::App* recordCommand = app.add_subcommand("record", "keep a build's digests");
  recordCommand->add_option("LIBRARY", a, "the build")->required();
  recordCommand->add_option("FILE", file, "golden traces to write")->required();
  recordCommand->add_option("--seed", seed, "seed of the sequences");
  recordCommand->add_option("--count", count, "number of sequences");

  CLI::App* verifyCommand = app.add_subcommand("verify", "a build must give the kept digests");
  verifyCommand->add_option("LIBRARY", a, "the build")->required();
  verifyCommand->add_option("FILE", file, "golden traces")->required();

  CLI::App* showCommand = app.add_subcommand("show", "print one sequence's trace");
  showCommand->add_option("LIBRARY", a, "the build")->required();
  showCommand->add_option("--seed", seed, "seed of the sequences");
  showCommand->add_option("--sequence", first, "the sequence");

  CLI::App* observablesCommand =
      app.add_subcommand("observables", "write a build's digest of every observable");
  observablesCommand->add_option("LIBRARY", a, "the build")->required();
  observablesCommand->add_option("FILE", file, "file to write")->required();
  observablesCommand->add_option("--seed", seed, "seed of the sequences");
  observablesCommand->add_option("--count", count, "number of sequences");

  CLI::App* tallyCommand =
      app.add_subcommand("tally", "count the sequences in which two observables files differ");
  tallyCommand->add_option("A", a, "observables of one build")->required();
  tallyCommand->add_option("B", b, "observables of the other")->required();

  std::string precision;
  app.add_option("--x87", precision, "the x87 unit's precision while the builds run")
      ->check(CLI::IsMember({"double", "extended"}));

  bool flushToZero = false;
  app.add_flag("--flush-to-zero", flushToZero,
               "set MXCSR's flush-to-zero and denormals-are-zero bits while the builds run");

  CLI11_PARSE(app, argc, argv);
  if (!precision.empty()) setX87Precision(precision);
  if (flushToZero) setFlushToZero();
  if (compareCommand->parsed()) return compare(a, b, seed, first, count, all);
  if (recordCommand->parsed()) return record(a, file, seed, count);
  if (verifyCommand->parsed()) return verify(a, file);
  if (observablesCommand->parsed()) return writeObservables(a, file, seed, count);
  if (tallyCommand->parsed()) return tally(a, b);
  return show(a, seed, first);
}
