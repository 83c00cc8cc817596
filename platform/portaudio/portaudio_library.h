#pragma once
// PortAudio is not linked: with the JACK and Berkeley DB libraries it brings
// and ALSA's, it would be mapped and relocated at every start of a program
// that touches a device only when it records or plays. The program opens it
// when it first calls one of its functions or ALSA's (ALSA comes with it).
// The calls keep the libraries' own names; each goes through one table of
// the opened libraries' functions. Without PortAudio a call answers
// paNotInitialized, a negative ALSA error or nothing, and the reason is
// logged once.
#include <alsa/asoundlib.h>
#include <pa_linux_alsa.h>
#include <portaudio.h>

// Opens the libraries on the first call (from any thread); whether they are there.
bool LoadPortAudioLibrary();
// Whether they were opened already; opens nothing.
bool PortAudioLibraryLoaded();
// A function of PortAudio or of a library it loaded (JACK's hooks, PortAudio's
// own debug hook), opening them first; null where there is none.
void* FindPortAudioFunction(const char* name);
