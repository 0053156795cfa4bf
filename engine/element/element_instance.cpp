// The calls on one instance. The host locks a block only while it reads or writes it, never across
// a call into the component, which locks for itself.
#include "element/element_instance.h"

#include <cstring>
#include <mutex>

namespace trelvo::sim {

namespace {

// A declared size beyond these is taken for a broken component rather than allocated.
constexpr int kMaximumInternalUnknowns = 1000;
constexpr int kMaximumEntries = 100000;
// The descriptor's offsets are 16-bit, so each data block has to stay below 64 KiB.
constexpr std::size_t kMaximumBlock = 0xFFFF;

// Leading bytes of each data block that belong to the host, so that no array starts at 0.
constexpr std::size_t kBlockHeader = 16;

}  // namespace

// Only the record and the descriptor get their sizes here. The two data blocks wait for
// parseParameters, since their sizes depend on counts that the component declares there.
ElementInstance::ElementInstance(const ComponentLibrary& component, HostServices& services,
                                 std::string name, std::uint16_t instanceSize, Locking locking)
    : component_(component),
      services_(services),
      name_(std::move(name)),
      locking_(locking),
      record_(instanceSize),
      descriptor_(sizeof(ExchangeDescriptor)) {
  services_.registerInstance(record_.handle(), name_);
}

// An exception must not leave a destructor, so a failing Release is swallowed here; a caller who
// wants to see the error calls release() first. The instance is unregistered only after Release,
// and the blocks are freed after this body, so the handles are still valid during the call.
ElementInstance::~ElementInstance() {
  if (!released_) {
    try {
      release();
    } catch (...) {
    }
  }
  services_.unregisterInstance(record_.handle());
}

int32_t ElementInstance::call(int32_t callType, char* text, const SolverContext* context,
                              SolverReply* reply, bool changesSharedState) {
  std::unique_lock<std::mutex> lock(componentStateMutex(), std::defer_lock);
  // The lock is taken before the services are activated, so that activation, component call and
  // reset form one unit for calls that hold it. With Locking::StateCalls, a call that does not
  // change shared state goes through without it.
  if (changesSharedState || locking_ == Locking::EveryCall) lock.lock();
  services_.activate();
  services_.setCurrentInstance(&name_);
  const int32_t code =
      component_.main(callType, text, context, reply, record_.handle(), descriptor_.handle());
  // The services were lent a pointer to name_; clearing it keeps them from naming this instance in
  // anything that happens outside its calls.
  services_.setCurrentInstance(nullptr);
  return code;
}

// Codes without a case still throw, with the bare number in the message. CallError keeps the
// pointer `what` and not a copy, so callers must pass text that outlives the exception, such as
// the literals used here.
void ElementInstance::check(int32_t code, const char* what) const {
  if (code == TRELVO1_OK) return;
  std::string meaning;
  switch (code) {
    case TRELVO1_MISSING_HANDLE:
      meaning = " (a handle is missing)";
      break;
    case TRELVO1_LOCK_FAILED:
      meaning = " (a block could not be locked)";
      break;
    case TRELVO1_OUTPUT_INDEX_OUT_OF_RANGE:
      meaning = " (output index out of range)";
      break;
    default:
      break;
  }
  throw CallError(
      "element '" + name_ + "': " + what + " returned " + std::to_string(code) + meaning, what,
      code);
}

void ElementInstance::parseParameters(const std::string& text) {
  // The component splits the text in place, so it gets a copy of its own.
  std::vector<char> writable(text.begin(), text.end());
  // The range of the string does not include its terminating zero, so it is added by hand for the
  // component's C text.
  writable.push_back('\0');
  SolverContext context{};
  SolverReply reply{};
  // The last argument forces the process-wide lock even under Locking::StateCalls, because the
  // component's number parser keeps its result once for all instances.
  check(call(TRELVO1_CALL_PARSE_PARAMETERS, writable.data(), &context, &reply, true),
        "ParseParameters");

  int internal = 0;
  {
    // The inner scope ends this access before the descriptor is opened again further down, and
    // before anything is thrown.
    BlockAccess d(descriptor_);
    internal = d.read<std::uint16_t>(offsetof(ExchangeDescriptor, internalUnknownCount));
    entryCount_ = d.read<std::uint16_t>(offsetof(ExchangeDescriptor, matrixEntryCount));
  }
  if (internal > kMaximumInternalUnknowns || entryCount_ > kMaximumEntries)
    throw ComponentError("element '" + name_ + "' declares " + std::to_string(internal) +
                         " internal unknowns and " + std::to_string(entryCount_) +
                         " matrix entries");
  // The two pins come on top of the declared internal unknowns: one internal unknown makes three.
  unknownCount_ = 2 + internal;

  const std::size_t n = static_cast<std::size_t>(unknownCount_);
  const std::size_t m = static_cast<std::size_t>(entryCount_);
  // Both blocks are laid out array after array. With n = 3 and m = 5 the values start at 16, the
  // derivatives at 40 and the right-hand side at 64, 88 bytes in all; the columns start at 16, the
  // rows at 36, the entry values at 56 and the flags at 96, 101 bytes in all. The two index arrays
  // together take 8 * m bytes, so the doubles after them stay on a multiple of 8 for odd m too,
  // and the one-byte flags come last.
  valuesAt_ = kBlockHeader;
  derivativesAt_ = valuesAt_ + 8 * n;
  rightHandSideAt_ = derivativesAt_ + 8 * n;
  columnsAt_ = kBlockHeader;
  rowsAt_ = columnsAt_ + 4 * m;
  entryValuesAt_ = rowsAt_ + 4 * m;
  flagsAt_ = entryValuesAt_ + 8 * m;
  const std::size_t solutionBytes = rightHandSideAt_ + 8 * n;
  const std::size_t matrixBytes = flagsAt_ + m;
  // The matrix block sets the practical limit: it needs 16 + 17 * m bytes, so 3854 entries fit and
  // 3855 do not. The solution block stays at 24064 bytes or less with the 1002 unknowns allowed
  // above. Past this check, the casts to 16 bits below cannot cut an offset.
  if (solutionBytes > kMaximumBlock || matrixBytes > kMaximumBlock)
    throw ComponentError("element '" + name_ +
                         "' needs data blocks beyond the descriptor's 16-bit offsets");
  solution_ = GlobalBlock(solutionBytes);
  matrix_ = GlobalBlock(matrixBytes);

  // This tells the component where its arrays lie, so parseParameters has to come before
  // initialize and evaluate.
  BlockAccess d(descriptor_);
  d.write(offsetof(ExchangeDescriptor, solutionBlock), solution_.handle());
  d.write(offsetof(ExchangeDescriptor, valuesOffset), static_cast<std::uint16_t>(valuesAt_));
  d.write(offsetof(ExchangeDescriptor, derivativesOffset),
          static_cast<std::uint16_t>(derivativesAt_));
  d.write(offsetof(ExchangeDescriptor, rightHandSideOffset),
          static_cast<std::uint16_t>(rightHandSideAt_));
  d.write(offsetof(ExchangeDescriptor, matrixBlock), matrix_.handle());
  d.write(offsetof(ExchangeDescriptor, columnIndexOffset), static_cast<std::uint16_t>(columnsAt_));
  d.write(offsetof(ExchangeDescriptor, rowIndexOffset), static_cast<std::uint16_t>(rowsAt_));
  d.write(offsetof(ExchangeDescriptor, entryValueOffset),
          static_cast<std::uint16_t>(entryValuesAt_));
  d.write(offsetof(ExchangeDescriptor, entryFlagOffset), static_cast<std::uint16_t>(flagsAt_));
}

void ElementInstance::initialize(double time) {
  SolverContext context{};
  context.time = time;
  SolverReply reply{};
  services_.setTime(time);
  check(call(TRELVO1_CALL_INITIALIZE, nullptr, &context, &reply), "Initialize");
  // The pattern is read only here; evaluate refreshes the numbers alone and relies on rows,
  // columns and flags staying as they were after Initialize.
  readEquations(true);
  BlockAccess s(solution_);
  initialValues_.resize(static_cast<std::size_t>(unknownCount_));
  for (int i = 0; i < unknownCount_; ++i)
    initialValues_[static_cast<std::size_t>(i)] =
        s.read<double>(valuesAt_ + 8 * static_cast<std::size_t>(i));
}

// Without the pattern, resize leaves the existing entries alone, so their rows, columns and flags
// survive and only the values change.
void ElementInstance::readEquations(bool withPattern) {
  const std::size_t m = static_cast<std::size_t>(entryCount_);
  const std::size_t n = static_cast<std::size_t>(unknownCount_);
  entries_.resize(m);
  entryValues_.resize(m);
  rightHandSide_.resize(n);
  {
    BlockAccess mb(matrix_);
    if (withPattern)
      for (std::size_t k = 0; k < m; ++k) {
        LocalEntry& e = entries_[k];
        e.row = mb.read<std::int32_t>(rowsAt_ + 4 * k);
        e.column = mb.read<std::int32_t>(columnsAt_ + 4 * k);
        // Only bit 0 decides: a flag byte of 3 marks a derivative term, one of 2 does not.
        e.derivative = (mb.read<std::uint8_t>(flagsAt_ + k) & 1U) != 0;
        // Checked once, when the pattern is read, so that code using entries() can index arrays of
        // unknownCount() elements by row and column.
        if (e.row < 0 || e.row >= unknownCount_ || e.column < 0 || e.column >= unknownCount_)
          throw ComponentError("element '" + name_ + "': matrix entry " + std::to_string(k) +
                               " lies outside its " + std::to_string(unknownCount_) + " unknowns");
      }
    mb.readArray(entryValuesAt_, entryValues_.data(), m);
  }
  for (std::size_t k = 0; k < m; ++k) entries_[k].value = entryValues_[k];
  BlockAccess sb(solution_);
  sb.readArray(rightHandSideAt_, rightHandSide_.data(), n);
}

// Both arrays must hold unknownCount() doubles. They are written to the solution block before the
// call, since the component gets them through the descriptor and not as arguments.
ElementInstance::EvaluateOutcome ElementInstance::evaluate(const SolverContext& context,
                                                           const double* values,
                                                           const double* derivatives) {
  const std::size_t n = static_cast<std::size_t>(unknownCount_);
  {
    BlockAccess s(solution_);
    s.writeArray(valuesAt_, values, n);
    s.writeArray(derivativesAt_, derivatives, n);
  }
  ++traffic_.hostLocks;
  traffic_.doublesIn += static_cast<long>(2 * n);
  // A call that keeps its step leaves the reply as the host set it.
  SolverReply reply{0.0, 0.0};
  services_.setTime(context.time);
  ++traffic_.evaluate;
  check(call(TRELVO1_CALL_EVALUATE, nullptr, &context, &reply), "Evaluate");
  // An answer of 1 means the component rejects the step. The equations are then not read, so
  // entries() and rightHandSide() still belong to an earlier point and must not be used for this
  // one.
  if (reply.answer == 1.0) return {true, reply.proposedStep};
  readEquations(false);
  // One lock each for the matrix and the solution block in readEquations. With 3 unknowns and 5
  // entries, an accepted call counts 3 locks, 6 doubles in and 8 out; a rejected one counts 1 lock
  // and 6 doubles in.
  traffic_.hostLocks += 2;
  traffic_.doublesOut += entryCount_ + unknownCount_;
  return {};
}

void ElementInstance::acceptStep() {
  SolverContext context{};
  SolverReply reply{};
  ++traffic_.acceptStep;
  check(call(TRELVO1_CALL_ACCEPT_STEP, nullptr, &context, &reply), "AcceptStep");
}

int ElementInstance::lookupOutput(const std::string& name) {
  // The call takes a writable, zero-terminated text, so the name is copied as in parseParameters.
  std::vector<char> text(name.begin(), name.end());
  text.push_back('\0');
  SolverContext context{};
  SolverReply reply{};
  ++traffic_.lookupOutput;
  check(call(TRELVO1_CALL_LOOKUP_OUTPUT, text.data(), &context, &reply), "LookupOutput");
  return static_cast<int>(reply.answer);
}

// The index travels in the context and the value comes back in the reply's answer. An index the
// component refuses surfaces as a CallError from check.
double ElementInstance::readOutput(int index) {
  SolverContext context{};
  context.outputIndex = index;
  SolverReply reply{};
  ++traffic_.readOutput;
  check(call(TRELVO1_CALL_READ_OUTPUT, nullptr, &context, &reply), "ReadOutput");
  return reply.answer;
}

void ElementInstance::release() {
  // Set before the call, so that a Release that fails is not tried a second time by the
  // destructor.
  released_ = true;
  SolverContext context{};
  SolverReply reply{};
  check(call(TRELVO1_CALL_RELEASE, nullptr, &context, &reply), "Release");
}

}  // namespace trelvo::sim
