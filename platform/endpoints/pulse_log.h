#pragma once
// Says once, not on every query, that the PulseAudio server cannot be reached
// (and again once it can be reached and is lost again).
void ReportPulseReachable(bool reachable, const char* reason);
