// Fontconfig, Pango and HarfBuzz keep caches for the life of the process, and
// so does the web engine's JavaScript runtime; LeakSanitizer reports them at
// exit. They are not ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libpango-1.0.so\n"
         "leak:libpangoft2-1.0.so\n"
         "leak:libharfbuzz.so\n"
         "leak:libjavascriptcoregtk-4.1.so\n";
}

// The sanitizer runtime misreads this glibc's dynamic TLS, the TLS of the
// libraries opened at run time (the web engine, FFmpeg's filters and
// devices), and its leak check at exit crashes on the bogus range. Without
// tracking it the static TLS and every stack are still scanned.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
