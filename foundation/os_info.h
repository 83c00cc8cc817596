#pragma once
// The operating system's bitness and name, and the shared data folder.
#include <string>

// 64 on a 64-bit machine (uname), else 32.
int GetOsBits();
// Reads the system's version data once; later calls answer from the cache.
bool LoadOsVersionInfo();
// "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64": the distribution's
// name and the kernel; either part alone when only it is known; "unknown"
// when nothing can be read.
std::wstring GetOsName();
// The shared application-data folder with a trailing '/'; "" when unknown.
std::wstring GetCommonAppDataPath();
