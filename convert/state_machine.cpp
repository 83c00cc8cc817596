/*
 * Runs a conversion as a loop over state objects, one step per turn. Each state works on the
 * machine's shared members in StateHandle and then names its successor. The loop ends at
 * kStateEnd, or at the next turn after Stop clears the running flag.
 */
#include "convert/state_machine.h"

#include "convert/states.h"

MCStateMachine::MCStateMachine(const MCConvertParams& jobIn, const std::string& input,
                               const std::string& output)
    : job(jobIn), packet(av_packet_alloc()), inputPath(input), outputPath(output) {
  states[kStateInit] = std::make_unique<StateInit>();
  states[kStateDeMux] = std::make_unique<StateDeMux>();
  states[kStateDeCode] = std::make_unique<StateDeCode>();
  states[kStateConvert] = std::make_unique<StateConvert>();
  states[kStateEnCode] = std::make_unique<StateEnCode>();
  states[kStateMux] = std::make_unique<StateMux>();
  states[kStateFlush] = std::make_unique<StateFlush>();
  states[kStateError] = std::make_unique<StateError>();
}

// The components go in this order (a decoder before its encoder, the muxer
// before the demuxer); the frame, packet, subtitle, states and bitstream
// filters then go with the members.
MCStateMachine::~MCStateMachine() {
  for (int k = 0; k < kMCKinds; ++k) {
    decoders[k].reset();
    encoders[k].reset();
  }
  muxer.reset();
  demuxer.reset();
  imageConverter.reset();
  audioConverter.reset();
}

int MCStateMachine::Run() {
  // The constructor cannot report a failed packet allocation, so it is checked here.
  if (!packet) {
    MCSetError(error, AVERROR(ENOMEM), "MCStateMachine::Run");
    return error.code;
  }
  while (running.load()) {
    // The hook comes before the end check, so it also sees kStateEnd and can still send the
    // machine elsewhere.
    if (hook) hook->StatePrepare(this);
    if (currentState == kStateEnd) break;
    StateBase* state = states.at(currentState).get();
    state->StateHandle(this);
    // Asked only after StateHandle, which may have decided the next state.
    currentState = state->GetNextState();
    previousState = state->GetStateId();
  }
  return error.code;
}

void MCStateMachine::Stop() {
  for (auto& decoder : decoders)
    if (decoder) decoder->SetAbort();
  running.store(false);
}
