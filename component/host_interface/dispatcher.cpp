// UDMMain64's frame: locks the record and the descriptor, hands the call to its subsystem and
// releases every lock it took, in the order the host expects, on every path.
#include "host_interface/dispatcher.h"

#include "force_model/composition.h"
#include "force_model/external_forces.h"
#include "force_model/feature_selection.h"
#include "force_model/step_history.h"
#include "force_model/zones.h"
#include "host_interface/equation_contributions.h"
#include "instance/exchange_blocks.h"
#include "instance/host_session.h"
#include "instance/instance_record.h"
#include "instance/messages.h"
#include "outputs/readout.h"
#include "parameters/binding.h"
#include "parameters/intake.h"
#include "parameters/parameter_table.h"
#include "platform/block_lock.h"

namespace trelvo1 {

namespace {

// The solution block and the matrix block, locked in that order and released in that order.
class DataBlocks {
 public:
  // A failure is kept in code_ rather than thrown, so callers check code() before they use
  // solution() or matrix(). With a null handle no lock is attempted.
  explicit DataBlocks(const ExchangeDescriptor& d) {
    if (d.solutionBlock == nullptr || d.matrixBlock == nullptr) {
      code_ = TRELVO1_MISSING_HANDLE;
      return;
    }
    // Both locks are tried, so that each one that succeeded is given back below.
    const bool solutionLocked = solutionLock_.acquire(d.solutionBlock);
    const bool matrixLocked = matrixLock_.acquire(d.matrixBlock);
    if (!solutionLocked || !matrixLocked) {
      release();
      code_ = TRELVO1_LOCK_FAILED;
    }
  }
  ~DataBlocks() { release(); }
  DataBlocks(const DataBlocks&) = delete;
  DataBlocks& operator=(const DataBlocks&) = delete;

  int32_t code() const { return code_; }
  void* solution() const { return solutionLock_.address(); }
  void* matrix() const { return matrixLock_.address(); }

 private:
  // Members are destroyed in reverse order of declaration, which would free the matrix first; the
  // explicit calls keep the solution first. After a failed lock this runs twice, here and from the
  // destructor.
  void release() {
    solutionLock_.release();
    matrixLock_.release();
  }

  BlockLock solutionLock_;
  BlockLock matrixLock_;
  int32_t code_ = TRELVO1_OK;
};

// The order matters: binding supplies the values that the matrix pattern, the feature selection
// and the initial state read, and the evaluation plan is built from the selected features.
int32_t initialize(InstanceRecord& record, const ExchangeDescriptor& d,
                   Trelvo1Handle recordHandle) {
  DataBlocks blocks(d);
  if (blocks.code() != TRELVO1_OK) return blocks.code();
  const SolutionBlock solution(blocks.solution(), d);
  const MatrixBlock matrix(blocks.matrix(), d);
  HostSession host(record);
  // A missing name is only reported; initialization goes on and can still return TRELVO1_OK.
  if (!host.fetchInstanceName(record.instanceName, recordHandle))
    host.sendAboutInstance(TRELVO1_MESSAGE_ERROR, messages::kInstanceNameFailed);
  bindParameters(record, host);
  writeMatrixPattern(matrix, valueOf(record, Param::C), valueOf(record, Param::KVSC));
  selectFeatures(record);
  planEvaluation(record);
  writeInitialState(solution, valueOf(record, Param::DS0));
  return TRELVO1_OK;
}

int32_t evaluate(InstanceRecord& record, const ExchangeDescriptor& d, const SolverContext& context,
                 SolverReply& reply) {
  DataBlocks blocks(d);
  if (blocks.code() != TRELVO1_OK) return blocks.code();
  const SolutionBlock solution(blocks.solution(), d);
  const MatrixBlock matrix(blocks.matrix(), d);
  HostSession host(record);
  // Parameters are refreshed before either path runs, so zone limits and coefficients belong to
  // this call.
  refreshParameters(record, host);
  // The linear path does no zone tracking and has no rejection exit, so it always reaches the
  // equation contribution.
  if (record.model.evaluationPath == EvaluationPath::Linear) {
    composeLinearElement(record, context, solution);
  } else {
    readElementState(record, context, solution);
    // A rejection is a normal result: the request travels in reply, and the return skips the
    // contribution. With a step of 0.01 and a minimum of 0.001, reply asks for a repeat at 0.005.
    if (updateZones(record, context, reply, host) == StepOutcome::Rejected) return TRELVO1_OK;
    composeForces(record, solution);
    // This second rejection point comes after the forces are composed, so the model already holds
    // the trial's values, but nothing is written to the equations.
    if (addCharacteristicAndExternalForces(record, context, reply, host) == StepOutcome::Rejected)
      return TRELVO1_OK;
  }
  writeEquationContribution(record.model, context.integrationCoefficient, solution, matrix);
  return TRELVO1_OK;
}

// commitStep needs neither block, yet both must lock first; on a failure the history stays at the
// previous accepted step.
int32_t acceptStep(InstanceRecord& record, const ExchangeDescriptor& d) {
  DataBlocks blocks(d);
  if (blocks.code() != TRELVO1_OK) return blocks.code();
  commitStep(record);
  return TRELVO1_OK;
}

// Only the solution block is required here, so an output can be read while the matrix handle is
// null. The value itself comes from the record.
int32_t readOutputValue(const InstanceRecord& record, const ExchangeDescriptor& d,
                        const SolverContext& context, SolverReply& reply) {
  if (d.solutionBlock == nullptr) return TRELVO1_MISSING_HANDLE;
  BlockLock solution(d.solutionBlock);
  if (!solution.locked()) return TRELVO1_LOCK_FAILED;
  return readOutput(record, context, reply);
}

}  // namespace

// Evaluate and ReadOutput dereference both context and reply, and LookupOutput dereferences reply,
// so the host must pass them for those calls; the other call types leave them untouched.
int32_t dispatch(int32_t callType, char* text, const SolverContext* context, SolverReply* reply,
                 Trelvo1Handle instanceRecord, Trelvo1Handle exchangeDescriptor) {
  if (instanceRecord == nullptr || exchangeDescriptor == nullptr) return TRELVO1_MISSING_HANDLE;
  BlockLock recordLock(instanceRecord);
  if (!recordLock.locked()) return TRELVO1_LOCK_FAILED;
  BlockLock descriptorLock(exchangeDescriptor);
  // On this return the destructor of recordLock gives the record back.
  if (!descriptorLock.locked()) return TRELVO1_LOCK_FAILED;
  InstanceRecord& record = *static_cast<InstanceRecord*>(recordLock.address());
  ExchangeDescriptor& descriptor = *static_cast<ExchangeDescriptor*>(descriptorLock.address());

  // Leaving this scope unlocks the descriptor first, then the record.
  switch (callType) {
    // The braces limit host to this case; without them the later case labels would jump past its
    // initialization, which C++ does not allow.
    case TRELVO1_CALL_PARSE_PARAMETERS: {
      HostSession host(record);
      parseParameters(record, text, host);
      writeExchangeHeader(descriptor);
      return TRELVO1_OK;
    }
    case TRELVO1_CALL_INITIALIZE:
      // The handle goes along with the locked record because the instance name is fetched by
      // handle, not by address.
      return initialize(record, descriptor, instanceRecord);
    case TRELVO1_CALL_EVALUATE:
      return evaluate(record, descriptor, *context, *reply);
    case TRELVO1_CALL_ACCEPT_STEP:
      return acceptStep(record, descriptor);
    case TRELVO1_CALL_LOOKUP_OUTPUT:
      lookupOutput(text, *reply);
      return TRELVO1_OK;
    case TRELVO1_CALL_READ_OUTPUT:
      return readOutputValue(record, descriptor, *context, *reply);
    // Only the names are released; the record stays locked until the scope ends, and its block is
    // not freed here.
    case TRELVO1_CALL_RELEASE:
      releaseNames(record);
      return TRELVO1_OK;
    default:
      return TRELVO1_OK;  // an unknown call type is no error
  }
}

}  // namespace trelvo1
