#pragma once
// Included by exactly one source of a test executable that draws text.
// Text drawing loads the font configuration once per process and the font
// libraries keep it (and their caches) to the end; leak checks look at the
// program's own memory only. Libraries only: a leak with a frame of the
// program is never suppressed here.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libpango-1.0.so\n"
         "leak:libpangocairo-1.0.so\n"
         "leak:libpangoft2-1.0.so\n"
         "leak:libcairo.so\n"
         "leak:libharfbuzz.so\n"
         "leak:libfreetype.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n";
}
