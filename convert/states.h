#pragma once
// The states of the conversion state machine, one small step each.
#include <cstdint>

#include "convert/state_machine.h"

class StateInit : public StateBase {
 public:
  int StateHandle(MCStateMachine* m) override;
  int GetStateId() override { return kStateInit; }
};

class StateDeMux : public StateBase {
 public:
  StateDeMux();
  int StateHandle(MCStateMachine* m) override;
  int GetStateId() override { return kStateDeMux; }
  // Offsets by the start time and pulls discontinuous timestamps back in line.
  // `discontinuous`: the input format's timestamps may jump (AVFMT_TS_DISCONT).
  void RepairTimestamps(MCStateMachine* m, int kind, AVPacket* packet, bool discontinuous);

  // A read error that repeats this often in a row ends the run.
  static constexpr int kMaxReadErrors = 100;

 private:
  int64_t lastPts[kMCKinds];
  int64_t lastDts[kMCKinds];
  int64_t nextDts[kMCKinds];
  bool tsOffsetSet = false;
  int64_t tsOffset = 0;
  int attachedPicMode = -1;
  int readErrors = 0;
};

class StateDeCode : public StateBase {
 public:
  int StateHandle(MCStateMachine* m) override;
  int GetStateId() override { return kStateDeCode; }
};

class StateConvert : public StateBase {
 public:
  int StateHandle(MCStateMachine* m) override;
  int GetStateId() override { return kStateConvert; }
};

class StateEnCode : public StateBase {
 public:
  int StateHandle(MCStateMachine* m) override;
  int GetStateId() override { return kStateEnCode; }
};

class StateMux : public StateBase {
 public:
  int StateHandle(MCStateMachine* m) override;
  int GetStateId() override { return kStateMux; }
};

class StateFlush : public StateBase {
 public:
  int StateHandle(MCStateMachine* m) override;
  int GetStateId() override { return kStateFlush; }

 private:
  int flushKind = -1;
};

class StateError : public StateBase {
 public:
  int StateHandle(MCStateMachine* m) override;
  int GetNextState() override { return kStateEnd; }
  int GetStateId() override { return kStateError; }
};
