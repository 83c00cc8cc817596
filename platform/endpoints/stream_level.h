#pragma once
// The level the server applies to a stream of this program. Desktops restore
// a stream's last volume and mute from their mixers; a recording should get
// what the device delivers, at the level the program itself sets.
#include <string>

// Sets every capture stream (source output) whose property `key` is `value`
// to full volume and unmuted. Answers how many streams matched, -1 when the
// server could not be asked.
int SetCaptureStreamsToFullLevel(const std::string& key, const std::string& value, int timeoutMs = 2000);
