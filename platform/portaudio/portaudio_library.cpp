/*
 * Defines the PortAudio and ALSA functions the program calls and forwards each one to the real
 * function in a library opened at run time. The first call makes Table() resolve the functions
 * into a table of pointers, and later calls reuse that outcome, success or failure, until the
 * process ends. One macro list names the functions for both the table's members and their lookup,
 * so a new function needs an entry there and a wrapper below.
 */
#include "platform/portaudio/portaudio_library.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/os/shared_library.h"

namespace {

// The soname of the PortAudio v19 the headers describe; ALSA's functions are
// found through it, as its dependency.
constexpr char kPortAudioSoname[] = "libportaudio.so.2";

// The functions of PortAudio and ALSA the program calls.
#define PORTAUDIO_LIBRARY_FUNCTIONS(X)                                                                   \
  X(Pa_Initialize) X(Pa_Terminate) X(Pa_OpenStream) X(Pa_StartStream) X(Pa_AbortStream) X(Pa_CloseStream) \
  X(Pa_GetErrorText) X(Pa_GetLastHostErrorInfo) X(PaAlsa_InitializeStreamInfo) X(snd_lib_error_set_handler) \
  X(snd_config_update_ref) X(snd_config_search) X(snd_config_unref) X(snd_config_make_compound)          \
  X(snd_config_add) X(snd_config_remove) X(snd_config_delete) X(snd_config_iterator_first)              \
  X(snd_config_iterator_next) X(snd_config_iterator_end) X(snd_config_iterator_entry)

// Static, so the pointers handed out to it and to its text stay valid for callers that keep them.
const PaHostErrorInfo kNoHostError{paInDevelopment, 0, "PortAudio is not available"};

struct PortAudioTable {
// Pa_Initialize, for example, becomes a member of that name with the type of a pointer to the
// header's function. A wrapper that passes wrong arguments therefore does not compile. The ::
// picks the global function, not the member being declared.
#define PORTAUDIO_TABLE_MEMBER(name) decltype(&::name) name = nullptr;
  PORTAUDIO_LIBRARY_FUNCTIONS(PORTAUDIO_TABLE_MEMBER)
#undef PORTAUDIO_TABLE_MEMBER
};

// Kept apart from Table() so that PortAudioLibraryLoaded can ask without setting off the load.
std::atomic<bool> g_loaded{false};

// One object for the table and for FindPortAudioFunction, made at first use.
SharedLibrary& Library() {
  static SharedLibrary library(kPortAudioSoname);
  return library;
}

// The static's initialiser runs once, and other threads that arrive meanwhile wait for it. A
// failure is stored as null too, so it is not tried again and is logged a single time. Wrappers
// need to test just the table, not each pointer in it.
const PortAudioTable* Table() {
  static const PortAudioTable* table = []() -> const PortAudioTable* {
    // Static because the returned pointer outlives the lambda.
    static PortAudioTable functions;
    if (SHARED_LIBRARY_RESOLVE(Library(), functions, PORTAUDIO_LIBRARY_FUNCTIONS)) {
      g_loaded.store(true);
      return &functions;
    }
    std::fprintf(stderr, "PortAudio is not usable, no device can record or play: %s\n",
                 Library().Error().c_str());
    return nullptr;
  }();
  return table;
}

}  // namespace

bool LoadPortAudioLibrary() { return Table() != nullptr; }

bool PortAudioLibraryLoaded() { return g_loaded.load(); }

void* FindPortAudioFunction(const char* name) {
  // A failed table gives null here as well, before any lookup by name.
  if (!LoadPortAudioLibrary()) return nullptr;
  void (*function)() = nullptr;
  return Library().Resolve(function, name) ? reinterpret_cast<void*>(function) : nullptr;
}

// Each function by its own name, through the table.
extern "C" {

// Inside the wrappers, table->name is the pointer to the library's function; the bare name would
// call the wrapper itself without end.
PaError Pa_Initialize() {
  const PortAudioTable* table = Table();
  return table ? table->Pa_Initialize() : paNotInitialized;
}

PaError Pa_Terminate() {
  const PortAudioTable* table = Table();
  return table ? table->Pa_Terminate() : paNotInitialized;
}

// Without the library *stream is left untouched, so callers must go by the returned error before
// they use it.
PaError Pa_OpenStream(PaStream** stream, const PaStreamParameters* input, const PaStreamParameters* output,
                      double sampleRate, unsigned long framesPerBuffer, PaStreamFlags flags,
                      PaStreamCallback* callback, void* userData) {
  const PortAudioTable* table = Table();
  return table ? table->Pa_OpenStream(stream, input, output, sampleRate, framesPerBuffer, flags, callback, userData)
               : paNotInitialized;
}

PaError Pa_StartStream(PaStream* stream) {
  const PortAudioTable* table = Table();
  return table ? table->Pa_StartStream(stream) : paNotInitialized;
}

PaError Pa_AbortStream(PaStream* stream) {
  const PortAudioTable* table = Table();
  return table ? table->Pa_AbortStream(stream) : paNotInitialized;
}

PaError Pa_CloseStream(PaStream* stream) {
  const PortAudioTable* table = Table();
  return table ? table->Pa_CloseStream(stream) : paNotInitialized;
}

// Without the library any code, even paNoError, gets the same fixed text.
const char* Pa_GetErrorText(PaError code) {
  const PortAudioTable* table = Table();
  return table ? table->Pa_GetErrorText(code) : kNoHostError.errorText;
}

// Without the library this still points to a record, so callers can read its text without a null
// test.
const PaHostErrorInfo* Pa_GetLastHostErrorInfo() {
  const PortAudioTable* table = Table();
  return table ? table->Pa_GetLastHostErrorInfo() : &kNoHostError;
}

// There is no error to return, so the struct is cleared and the caller does not read uninitialised
// fields.
void PaAlsa_InitializeStreamInfo(PaAlsaStreamInfo* info) {
  if (const PortAudioTable* table = Table()) table->PaAlsa_InitializeStreamInfo(info);
  else *info = PaAlsaStreamInfo{};
}

// Negative like ALSA's own errors, so the usual test for a result below zero catches a missing
// library too.
int snd_lib_error_set_handler(snd_lib_error_handler_t handler) {
  const PortAudioTable* table = Table();
  return table ? table->snd_lib_error_set_handler(handler) : -ENOSYS;
}

// On -ENOSYS *top is not written.
int snd_config_update_ref(snd_config_t** top) {
  const PortAudioTable* table = Table();
  return table ? table->snd_config_update_ref(top) : -ENOSYS;
}

int snd_config_search(snd_config_t* config, const char* key, snd_config_t** result) {
  const PortAudioTable* table = Table();
  return table ? table->snd_config_search(config, key, result) : -ENOSYS;
}

// Without the library no reference was ever handed out, so there is nothing to release.
void snd_config_unref(snd_config_t* top) {
  if (const PortAudioTable* table = Table()) table->snd_config_unref(top);
}

int snd_config_make_compound(snd_config_t** config, const char* key, int join) {
  const PortAudioTable* table = Table();
  return table ? table->snd_config_make_compound(config, key, join) : -ENOSYS;
}

int snd_config_add(snd_config_t* config, snd_config_t* child) {
  const PortAudioTable* table = Table();
  return table ? table->snd_config_add(config, child) : -ENOSYS;
}

int snd_config_remove(snd_config_t* config) {
  const PortAudioTable* table = Table();
  return table ? table->snd_config_remove(config) : -ENOSYS;
}

int snd_config_delete(snd_config_t* config) {
  const PortAudioTable* table = Table();
  return table ? table->snd_config_delete(config) : -ENOSYS;
}

// Without the library there is no node to walk: first and end are the same.
snd_config_iterator_t snd_config_iterator_first(const snd_config_t* node) {
  const PortAudioTable* table = Table();
  return table ? table->snd_config_iterator_first(node) : nullptr;
}

// ALSA's snd_config_for_each asks for the next iterator before it compares with the end, so this
// is called even for an empty walk and has to accept null.
snd_config_iterator_t snd_config_iterator_next(const snd_config_iterator_t iterator) {
  const PortAudioTable* table = Table();
  return table ? table->snd_config_iterator_next(iterator) : nullptr;
}

snd_config_iterator_t snd_config_iterator_end(const snd_config_t* node) {
  const PortAudioTable* table = Table();
  return table ? table->snd_config_iterator_end(node) : nullptr;
}

// A walk that stops at the end does not get here without the library.
snd_config_t* snd_config_iterator_entry(const snd_config_iterator_t iterator) {
  const PortAudioTable* table = Table();
  return table ? table->snd_config_iterator_entry(iterator) : nullptr;
}

}  // extern "C"
