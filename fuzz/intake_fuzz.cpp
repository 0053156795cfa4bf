// Fuzzes the parameter intake with any text (see expanded) and any host values for the named
// parameters. After Initialize every parameter's echo is exactly what its token makes of it: the
// default for an empty or missing token, the token's number clamped into the range, or the host's
// value clamped (NaN passes), the characteristics keeping their default. Past 31 tokens the
// too-many message comes once and nothing else changes. After Release nothing the element
// allocated is left (libFuzzer's leak check runs on every input).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "trelvo1.h"
#include "trelvo1_globalmem.h"
#include "trelvo1_inspect.h"

namespace {

constexpr int kParameters = 31;

// The input after the text's NUL: the doubles the host serves for the names, in turn.
std::vector<double> g_hostValues;
int g_resolves = 0;
int g_tooMany = 0;

double hostValue(int k) {
  return g_hostValues.empty() ? 0.0 : g_hostValues[static_cast<size_t>(k) % g_hostValues.size()];
}

void onMessage(int32_t code, const char* text) {
  if (code != TRELVO1_MESSAGE_ERROR ||
      std::strcmp(text, "Trelvo1: Too many parameters in model definition!") != 0)
    std::abort();  // intake sends nothing else here; the name query succeeds
  ++g_tooMany;
}

// The k-th name resolved gets the handles (k, -k); a read through them gives host value k.
int32_t onQuery(int32_t mode, char* text, const double* in, intptr_t fourth) {
  double* out = reinterpret_cast<double*>(fourth);
  switch (mode) {
    case TRELVO1_QUERY_INSTANCE_NAME:
      std::strcpy(text, "intake");
      return 0;
    case TRELVO1_QUERY_RESOLVE_NAME:
      out[0] = g_resolves;
      out[1] = -g_resolves;
      ++g_resolves;
      return 0;
    case TRELVO1_QUERY_READ_VALUE:
      out[0] = hostValue(static_cast<int>(in[0]));
      return 0;
    default:
      std::abort();  // no characteristic is evaluated before the first Evaluate
  }
}

// Texts of any length from short inputs: the byte 0x01 and the two after it stand for
// 256 * first + second commas, so that texts of 65,536 tokens and more are reached. Beyond about
// twice that many nothing new happens, so the text stops growing there.
std::string expanded(const std::string& input) {
  constexpr size_t kLongest = 140000;
  std::string text;
  for (size_t i = 0; i < input.size(); ++i) {
    if (input[i] != '\x01') {
      text += input[i];
      continue;
    }
    const size_t hi = i + 1 < input.size() ? static_cast<uint8_t>(input[i + 1]) : 0;
    const size_t lo = i + 2 < input.size() ? static_cast<uint8_t>(input[i + 2]) : 0;
    if (text.size() < kLongest) text.append(std::min(256 * hi + lo, kLongest - text.size()), ',');
    i += 2;
  }
  return text;
}

double clampInto(double v, double lo, double hi) { return v < lo ? lo : hi < v ? hi : v; }

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

int32_t call(int32_t type, char* text, HGLOBAL record, HGLOBAL descriptor) {
  SolverContext context{};
  SolverReply reply{};
  const int32_t code = UDMMain64(type, text, &context, &reply, record, descriptor);
  for (HGLOBAL h : {record, descriptor})
    if ((GlobalFlags(h) & GMEM_LOCKCOUNT) != 0) std::abort();
  return code;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t textLength = strnlen(reinterpret_cast<const char*>(data), size);
  const std::string text = expanded(std::string(reinterpret_cast<const char*>(data), textLength));
  g_hostValues.clear();
  for (size_t at = textLength + 1; at + sizeof(double) <= size; at += sizeof(double)) {
    double v;
    std::memcpy(&v, data + at, sizeof v);
    g_hostValues.push_back(v);
  }
  g_resolves = 0;
  g_tooMany = 0;

  // What the element must make of each token: the first 31 kept, the others only counted.
  std::vector<std::string> tokens;
  const size_t tokenCount = static_cast<size_t>(std::count(text.begin(), text.end(), ',')) + 1;
  for (size_t from = 0; tokens.size() < kParameters && from <= text.size();) {
    const size_t comma = std::min(text.find(',', from), text.size());
    tokens.push_back(text.substr(from, comma - from));
    from = comma + 1;
  }

  ModelInfo info;
  UDMInit(&onMessage, &onQuery, &info);
  HGLOBAL record = GlobalAlloc(GHND, info.instanceSize);
  HGLOBAL descriptor = GlobalAlloc(GHND, sizeof(ExchangeDescriptor));
  HGLOBAL solution = GlobalAlloc(GHND, 6 * 3 * sizeof(double));
  HGLOBAL matrix = GlobalAlloc(GHND, 16 * 17);
  auto* d = static_cast<ExchangeDescriptor*>(GlobalLock(descriptor));
  d->solutionBlock = solution;
  d->derivativesOffset = 48;
  d->rightHandSideOffset = 96;
  d->matrixBlock = matrix;
  d->rowIndexOffset = 64;
  d->entryValueOffset = 128;
  d->entryFlagOffset = 256;
  GlobalUnlock(descriptor);

  std::vector<char> writable(text.begin(), text.end());
  writable.push_back('\0');
  if (call(TRELVO1_CALL_PARSE_PARAMETERS, writable.data(), record, descriptor) != TRELVO1_OK)
    std::abort();
  if (std::strcmp(writable.data(), tokens[0].c_str()) != 0) std::abort();  // split in place
  if (g_tooMany != (tokenCount > kParameters ? 1 : 0)) std::abort();
  if (call(TRELVO1_CALL_INITIALIZE, nullptr, record, descriptor) != TRELVO1_OK) std::abort();

  // The output index that echoes each parameter, 0 for none.
  int echoOf[kParameters] = {};
  for (int o = 0; o < Trelvo1InspectOutputCount(); ++o) {
    Trelvo1OutputInfo output;
    Trelvo1InspectOutput(o, &output);
    if (output.echoedParameter >= 0) echoOf[output.echoedParameter] = o + 1;
  }
  int named = 0;
  for (int p = 0; p < kParameters; ++p) {
    Trelvo1ParameterInfo row;
    Trelvo1InspectParameter(p, &row);
    double expected = row.defaultValue;
    const std::string token = p < static_cast<int>(tokens.size()) ? tokens[p] : std::string();
    double number = 0;
    if (token.empty()) {
    } else if (Trelvo1InspectNumericLiteral(token.c_str(), &number) == 1) {
      expected = clampInto(number, row.lowest, row.highest);
    } else {
      const bool characteristic =
          std::strcmp(row.keyword, "FSTFCH") == 0 || std::strcmp(row.keyword, "FFRCCH") == 0;
      if (!characteristic) expected = clampInto(hostValue(named), row.lowest, row.highest);
      ++named;
    }
    if (echoOf[p] == 0) continue;  // the characteristics and FEXT show their computed values
    SolverContext context{};
    SolverReply reply{};
    context.outputIndex = echoOf[p];
    if (UDMMain64(TRELVO1_CALL_READ_OUTPUT, nullptr, &context, &reply, record, descriptor) !=
            TRELVO1_OK ||
        !sameBits(expected, reply.answer))
      std::abort();
  }
  if (named != g_resolves) std::abort();

  call(TRELVO1_CALL_RELEASE, nullptr, record, descriptor);
  for (HGLOBAL h : {record, descriptor, solution, matrix}) GlobalFree(h);
  return 0;
}
