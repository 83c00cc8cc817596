#pragma once
// Debug output of the program: what Windows programs send to a debugger with
// OutputDebugStringW goes to stderr here, and also to a file once one is set.
#include <string>

void OutputDebugStringW(const wchar_t* text);
void OutputDebugStringA(const char* text);

// Appends every debug line to this file as well (UTF-8); an empty path stops it.
void SetDebugOutputFile(const std::string& path);
// Whether debug lines go to stderr (they do unless turned off): a tool that
// talks to its user there keeps them for when they are asked for.
void SetDebugOutputToStderr(bool on);
