/*
 * Builds the default failure text from PortAudio's error string and appends the host API's own
 * message only for paUnanticipatedHostError, the code that refers to it.
 */
#include "audio/device_backend.h"

StreamFailure IAudioBackend::DescribeFailure(const DeviceRow&, PaError error) {
  StreamFailure failure;
  if (const char* text = Pa_GetErrorText(error)) failure.text = text;
  if (error == paUnanticipatedHostError) {
    const PaHostErrorInfo* host = Pa_GetLastHostErrorInfo();
    if (host && host->errorText && *host->errorText) failure.text += std::string(": ") + host->errorText;
  }
  return failure;
}
