#include "audio/output_recorder.h"

#include "audio/recorder_log.h"
#include "foundation/steady_clock.h"

COutputRecorder::COutputRecorder() {
  // The slots get their buffers once a source is prepared, for the sources recorded.
  for (auto& blocks : m_blocks) blocks.Reset(kBlockCapacity);
}

COutputRecorder::~COutputRecorder() {
  Stop();
  StopRecorders();
}

COutputRecorder::SourceSignal COutputRecorder::GetSourceSignal(int sourceKey) {
  std::lock_guard<std::mutex> lock(m_recorderMutex);
  const auto it = m_recorders.find(sourceKey);
  if (it == m_recorders.end()) {
    const auto ended = m_endedSignal.find(sourceKey);
    return ended == m_endedSignal.end() ? SourceSignal() : ended->second;
  }
  return {it->second.IsRunning(), it->second.Silent(), it->second.SilentNs()};
}

void COutputRecorder::Stop() {
  if (!m_outputThread) return;
  // What the devices captured up to now is still on its way (in their
  // current period): the output thread waits for it before the file ends.
  const int64_t nowNs = SteadyNowNs();
  m_gate.Close(nowNs);
  m_queueUntilNs.store(nowNs + kPastTheEndNs, std::memory_order_relaxed);
  state.fetch_or(REC_STATE_STOP);
  m_cmdSignal.Release();
  if (m_outputThread->joinable()) m_outputThread->join();
  m_outputThread.reset();
}

void COutputRecorder::StopRecorders() {
  std::lock_guard<std::mutex> lock(m_recorderMutex);
  for (auto& [key, recorder] : m_recorders) {
    const bool recorded = recorder.IsRunning();
    recorder.Stop();
    if (recorded) m_endedSignal[key] = {true, recorder.Silent(), recorder.SilentNs()};
    const int64_t ringDropped = recorder.DroppedBlocks();
    m_captureDropped.fetch_add(ringDropped);
    if (key == SOURCE_MIC || key == SOURCE_SYSTEM) {
      SourceLoss& loss = m_loss[static_cast<size_t>(key)];
      loss.blocks = ringDropped + BlocksOf(key).Dropped() - loss.queueDroppedAtStart;
    }
  }
  m_recorders.clear();
  for (auto& tap : m_taps) tap->SetFormat({});
  // The capture threads are gone: what they queued is forgotten.
  for (auto& blocks : m_blocks) blocks.Clear();
  {
    std::lock_guard<std::mutex> cmdLock(m_cmdMutex);
    m_commands.PopAll([](std::shared_ptr<ICmd>& command) { command.reset(); });
  }
  state.store(0);
}

void COutputRecorder::SetPaused(bool paused) {
  if (paused) {
    m_gate.Close(SteadyNowNs());
    state.fetch_or(REC_STATE_PAUSED);
  } else {
    m_gate.Open(SteadyNowNs());
    state.fetch_and(~REC_STATE_PAUSED);
  }
}

void COutputRecorder::SetVolume(float ratio, int sourceKey) {
  Push(std::make_shared<CCmdProcessSetVolume>(sourceKey, ratio));
  m_cmdSignal.Release();
}

bool COutputRecorder::IsSourceMonoOrStereo(int sourceKey) {
  std::lock_guard<std::mutex> lock(m_recorderMutex);
  const auto it = m_recorders.find(sourceKey);
  if (it == m_recorders.end()) return false;
  return it->second.GetDevice().GetInfo().inChannels < 3;
}

std::shared_ptr<CCaptureTap> COutputRecorder::Tap(int sourceKey) {
  if (sourceKey != SOURCE_MIC && sourceKey != SOURCE_SYSTEM) return nullptr;
  return m_taps[static_cast<size_t>(sourceKey)];
}

int COutputRecorder::QueuedCommands() {
  return m_commands.Size() + m_blocks[0].Size() + m_blocks[1].Size();
}

CDropBacklogRing<CCaptureBlock>& COutputRecorder::BlocksOf(int sourceKey) {
  return m_blocks[sourceKey == SOURCE_SYSTEM ? 1 : 0];
}

void COutputRecorder::PrepareBlocks(int key, size_t samples) {
  // Neither side runs: the output thread starts after the sources, and the
  // source's capture thread after this.
  BlocksOf(key).ForEachSlot([samples](CCaptureBlock& slot) {
    if (slot.samples.capacity() < samples) slot.samples.reserve(samples);
  });
}

int COutputRecorder::OnData(CCaptureBlock* block) {
  if (!block) return 0;
  const int64_t until = m_queueUntilNs.load(std::memory_order_relaxed);
  if (until != 0 && block->captureNs > until) return 0;
  // Also while paused or stopping: the gate decides what of a block was
  // captured in the recording's time, and the end waits for it.
  CDropBacklogRing<CCaptureBlock>& blocks = BlocksOf(block->sourceKey);
  // Copied into a slot sized for the source's blocks, so nothing allocates;
  // the capture thread keeps its own buffer. A full queue drops its backlog.
  blocks.Push([block](CCaptureBlock& slot) {
    slot.samples.assign(block->samples.begin(), block->samples.end());
    slot.frames = block->frames;
    slot.channels = block->channels;
    slot.sampleRate = block->sampleRate;
    slot.sourceKey = block->sourceKey;
    slot.captureNs = block->captureNs;
    slot.endNs = block->endNs;
  });
  // Fewer queued blocks wait for the rest of their period, or for the
  // output thread's idle time-out.
  if (blocks.Size() >= m_wakeCommands.load(std::memory_order_relaxed)) m_cmdSignal.Release();
  // The waveform's turn last: the recording has taken its copy. It shows
  // nothing while the recording is paused or stopping.
  if ((state.load() & (REC_STATE_STOP | REC_STATE_PAUSED)) != 0) return 0;
  if (block->sourceKey == SOURCE_MIC || block->sourceKey == SOURCE_SYSTEM)
    m_taps[static_cast<size_t>(block->sourceKey)]->Deliver(block);
  return 0;
}

void COutputRecorder::Push(std::shared_ptr<ICmd> command) {
  std::lock_guard<std::mutex> lock(m_cmdMutex);
  // The slot gives back what it still held: a command dropped with a full
  // queue, released here. When the push is refused, the new command is dropped.
  m_commands.Push([&command](std::shared_ptr<ICmd>& slot) { slot.swap(command); });
}
