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
