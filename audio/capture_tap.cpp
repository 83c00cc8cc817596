/*
 * One mutex guards both receiver and format and stays held during OnData, which is why Detach
 * waits out a running call. Deliver only tries the lock, so a concurrent format read can also make
 * a block pass by.
 */
#include "audio/capture_tap.h"

void CCaptureTap::Attach(IProcessCapture* sink) {
  std::lock_guard lock(m_mutex);
  m_sink = sink;
}

void CCaptureTap::Detach(IProcessCapture* sink) {
  std::lock_guard lock(m_mutex);
  if (m_sink == sink) m_sink = nullptr;
}

void CCaptureTap::Deliver(CCaptureBlock* block) {
  std::unique_lock lock(m_mutex, std::try_to_lock);
  if (lock.owns_lock() && m_sink) m_sink->OnData(block);
}

void CCaptureTap::SetFormat(const Format& format) {
  std::lock_guard lock(m_mutex);
  m_format = format;
}

CCaptureTap::Format CCaptureTap::GetFormat() {
  std::lock_guard lock(m_mutex);
  return m_format;
}
