// The HEVC and H.264 encoder libraries keep a few small blocks of every
// encoder they open (or fail to open) until the process ends; leak checks
// of the movie tests look at the program's own memory only.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libx265.so\n"
         "leak:libx264.so\n";
}
