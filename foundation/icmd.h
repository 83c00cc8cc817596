#pragma once
// A command queued to a worker thread (the recorder's output thread, the wave
// renderer's draw thread); its type says which concrete command it is.

class ICmd {
 public:
  virtual ~ICmd() = default;
  virtual int GetType() const = 0;
};
