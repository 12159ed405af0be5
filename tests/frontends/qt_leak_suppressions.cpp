// fontconfig and the D-Bus library (which Qt talks to on a real X display) keep caches for the
// life of the process and never free them; the leak checker of the sanitizer build would
// otherwise count them against every Qt test.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
