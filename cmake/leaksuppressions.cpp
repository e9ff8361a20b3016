// LeakSanitizer's suppressions, for every program of the sanitizer build
// (cmake/sanitizer.cmake), which asks for them at exit. Each names memory
// that libraries beneath ours leave behind, neither ours nor theirs to free:
// - SDL loads libdbus for its own use and unloads it again in SDL_Quit, and
//   the buffers of libdbus's connections stay behind where no pointer
//   reaches them any more.
// - When the X server dies, the Xlib call that finds out never finishes
//   (platform/sdl2/xerrors.h): what it had just allocated for its own books
//   stays behind the same way.
// - libpqxx 6.4 drops the PGresult of a statement whose connection broke
//   while it ran (it throws broken_connection before taking the result
//   over). Every PGresult of the ranking is owned by libpqxx, never by our
//   code, so the suppression names only that leak.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libX11.so\nleak:libXext.so\nleak:libxcb.so\n"
         "leak:PQmakeEmptyPGresult\n";
}
