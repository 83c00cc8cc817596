#pragma once
// Whether a recording file holds any sound: a recording cut off by a crash,
// a kill or a power cut before its first audio reached the disk leaves a file
// nobody can use (nothing at all, or the format's header alone).
#include <string>

// False when the file is not there, is empty, does not open as media or
// yields no packet of audio; true once one is read, and where the file
// cannot be read at all (what it holds is then not known).
bool RecordingHoldsAudio(const std::wstring& path);
