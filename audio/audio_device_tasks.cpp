/*
 * Holds the task bodies that run on the device worker. Each marks its thread, does its work, and
 * releases `done` last, so the woken caller finds the result or list already written.
 */
#include "audio/audio_device_tasks.h"

#include "audio/audio_device.h"
#include "audio/audio_device_service.h"
#include "audio/device_backend.h"

namespace {
// Counted per thread, so nested marks work and other threads read 0.
thread_local int t_deviceTaskDepth = 0;
}  // namespace

CDeviceTask::OnWorker::OnWorker() { ++t_deviceTaskDepth; }
CDeviceTask::OnWorker::~OnWorker() { --t_deviceTaskDepth; }

bool CqAudioDevSrv::OnDeviceWorker() { return t_deviceTaskDepth > 0; }

bool CtaskRestartAll::Run() {
  OnWorker mark;
  m_service->RestartAllDevices();
  done.release();
  return false;
}

bool CTaskPrepare::Run() {
  {
    OnWorker mark;
    const std::shared_ptr<IAudioBackend> backend = GetAudioBackend();
    // Terminate balances only an Initialize that succeeded.
    if (backend->Initialize() == paNoError) backend->Terminate();
  }
  done.release();
  return false;
}

bool CTaskGetdevs::Run() {
  {
    OnWorker mark;
    if (m_list) *m_list = EnumerateDevices();
  }
  done.release();
  return false;
}

bool CtaskOpenDev::Run() {
  {
    OnWorker mark;
    if (m_device) result = m_device->Open();
  }
  done.release();
  return false;
}

bool CtaskCloseDev::Run() {
  {
    OnWorker mark;
    if (m_device) result = m_device->Close();
  }
  done.release();
  return false;
}

std::vector<std::shared_ptr<CqAudioDev>> EnumerateDevices() {
  std::vector<std::shared_ptr<CqAudioDev>> list;
  const DeviceTable table = GetAudioBackend()->GetTable();
  for (const DeviceRow& row : table.rows) {
    // Unnamed rows are skipped, so list positions can differ from row indexes: rows "A", "", "B"
    // give two entries, with "B" at 1.
    if (row.name.empty()) continue;
    auto device = std::make_shared<CqAudioDev>();
    device->ModifyInfo([&](CqDevInfo& info) { DevInfoFromPaDevice(row, info); });
    list.push_back(std::move(device));
  }
  return list;
}
