#pragma once
// The output folder as the general settings page changes it: the program's
// own sub-folder added or taken away, a chosen folder made the output
// folder, and the check that recordings can be written there.
#include <string>

// dir + "Quillmark Voice Recorder/" (with a '/' between when dir lacks one).
std::wstring AddProductFolder(const std::wstring& dir);
// The folder above a last component named after the program ("/rec" for
// "/rec/Quillmark Voice Recorder/"; the root stays "/"); any other folder as
// it is.
std::wstring RemoveProductFolder(const std::wstring& dir);
// What a folder picked in the chooser becomes: itself, or with the program's
// sub-folder added (separators collapsed, "/" then "/Quillmark Voice Recorder/").
std::wstring ChosenOutputFolder(const std::wstring& chosen, bool addProductFolder);
// Creates the folder with its parents and makes sure a file can be written
// in it; false (nothing left behind but created folders) when not.
bool PrepareOutputFolder(const std::wstring& dir);
