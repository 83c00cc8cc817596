// ThreadSanitizer sees what instrumented code does, and what the C library's
// intercepted calls (memcpy, free, recvmsg, ...) do for anyone. The system's
// libraries are not instrumented and hand memory from thread to thread
// through their own atomic operations (PulseAudio's common part, FFmpeg's
// slice threads in the filter graph) or through GLib's futex-based locks (the
// thread Pango starts for fontconfig's set-up), which it cannot see; so their
// intercepted accesses read as races between two of their own.
//
// A report is left out when a frame of its stacks lies in one of these
// libraries or functions. None of them calls the program's code, so such a
// frame means the library made that access itself. libpulse itself is not
// named (it runs the program's callbacks, which stay checked), only its
// allocation functions, which PulseAudio's common part and PortAudio's ALSA
// host hand their blocks to. Ignoring these libraries' accesses wholesale
// instead (called_from_lib, ignore_noninstrumented_modules) would also drop
// the locks they take, which order the program's callbacks, and cannot
// outlive PortAudio cancelling its callback thread.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libpulsecommon-\n"
         "race:pa_xmalloc\n"
         "race:pa_xfree\n"
         "race:libavfilter.so\n"
         "race:libfontconfig.so\n";
}
