/*
 * Queues JSON texts under a mutex and sends them from one worker thread through libcurl. Post adds
 * a text and wakes the worker, which takes one at a time, gives up the mutex for the transfer and
 * takes it again to mark itself idle; Flush waits for that mark. The destructor sets the stop
 * flag, empties the queue and joins, so it can take as long as the request then running. A failure
 * is noted in the debug output and the text is not sent again.
 */
#include "platform/vendor/event_poster.h"

#include <curl/curl.h>

#include "platform/os/debug_output.h"
#include "platform/os/web_address.h"

CEventPoster::CEventPoster(std::string url, std::string caBundle, long connectTimeoutMs, long totalTimeoutMs)
    : url_(std::move(url)),
      caBundle_(std::move(caBundle)),
      connectTimeoutMs_(connectTimeoutMs),
      totalTimeoutMs_(totalTimeoutMs) {
  thread_ = std::thread([this] { Run(); });
}

CEventPoster::~CEventPoster() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex: otherwise the worker could test the flag, miss the wake-up and sleep
    // on, and the join would not return.
    stop_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  thread_.join();
}

void CEventPoster::Post(std::string json) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(json));
  }
  wake_.notify_one();
}

void CEventPoster::Flush() {
  std::unique_lock lock(mutex_);
  // An empty queue is not enough, since the last text has already left it while its request runs.
  // The stop flag ends the wait as well.
  idle_.wait(lock, [this] { return (queue_.empty() && !busy_) || stop_; });
}

void CEventPoster::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (stop_) break;
    std::string json = std::move(queue_.front());
    queue_.pop_front();
    // Set before the mutex is given up, so that Flush cannot find an empty queue and an idle
    // worker between the pop and the transfer.
    busy_ = true;
    lock.unlock();
    // Nothing a server answers may end the program from this thread.
    try {
      long status = 0;
      std::string error;
      if (!PostJson(url_, caBundle_, json, connectTimeoutMs_, totalTimeoutMs_, &status, &error)) {
        OutputDebugStringA(("statistics: event not delivered: " + error + "\n").c_str());
      } else if (status < 200 || status >= 300) {
        OutputDebugStringA(("statistics: the event service answered HTTP " + std::to_string(status) + "\n").c_str());
      }
    } catch (const std::exception& e) {
      OutputDebugStringA((std::string("statistics: event not delivered: ") + e.what() + "\n").c_str());
    }
    lock.lock();
    busy_ = false;
    if (queue_.empty()) idle_.notify_all();
  }
  busy_ = false;
  idle_.notify_all();
}

namespace {

// Counts the reply and keeps none of it; past the limit the transfer fails.
size_t Discard(char*, size_t size, size_t count, void* user) {
  auto* received = static_cast<std::size_t*>(user);
  *received += size * count;
  // libcurl ends the transfer when the returned count differs from the bytes offered. After 4000
  // bytes a chunk of 96 makes 4096 and passes; one byte more returns 0.
  return *received > CEventPoster::kMaxReplySize ? 0 : size * count;
}

}  // namespace

bool CEventPoster::PostJson(const std::string& url, const std::string& caBundle, const std::string& json,
                            long connectTimeoutMs, long totalTimeoutMs, long* status, std::string* error) {
  *status = 0;
  if (!IsHttpsAddress(url)) {
    *error = "the event address is no https address";
    return false;
  }
  // A static local runs the global start once, even when several threads get here together; a
  // failure is kept and fails later calls too.
  static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (initialised != CURLE_OK) {
    *error = "libcurl could not start";
    return false;
  }
  CURL* curl = curl_easy_init();
  if (!curl) {
    *error = "libcurl could not make a request";
    return false;
  }
  char errorText[CURL_ERROR_SIZE] = {};
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  if (!caBundle.empty()) {
    // The given file alone: libcurl would also read every file of the
    // system's certificate folder, for each request.
    curl_easy_setopt(curl, CURLOPT_CAINFO, caBundle.c_str());
    curl_easy_setopt(curl, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  }
  // Refuses a reply by its announced length; Discard counts the bytes that arrive, for replies
  // that announce none.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxReplySize));
  // Keeps libcurl from using signals for its time-outs, as these would concern the whole process
  // and not just this thread.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, totalTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // libcurl keeps this pointer without copying, so the text must outlive the transfer.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, json.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(json.size()));
  std::size_t received = 0;
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  const CURLcode result = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (result != CURLE_OK) {
    *error = errorText[0] ? errorText : curl_easy_strerror(result);
    if (received > kMaxReplySize || result == CURLE_FILESIZE_EXCEEDED)
      *error = "the reply is longer than " + std::to_string(kMaxReplySize) + " bytes";
    return false;
  }
  // True means that a reply came, whatever its status: a 500 ends here too, and the caller judges
  // it.
  return true;
}
