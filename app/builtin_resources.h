#pragma once
// The resources built into the program from resources/: the two English
// language packs ("LANG"/"EN" and "LANGGLOBAL"/"EN") and the speaker-test
// clip ("RAWDATA"/117), registered in the embedded-resource table.
inline constexpr int kTestClipResourceId = 117;

// Registers them once; safe to call from any thread, any number of times.
void RegisterBuiltinResources();
