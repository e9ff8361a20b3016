// LeakSanitizer: libpqxx 6.4 drops the PGresult of a statement whose
// connection broke while it ran (it throws broken_connection before taking the
// result over). Every PGresult of the ranking is owned by libpqxx, never by
// our code, so the suppression names only that leak.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() {
  return "leak:PQmakeEmptyPGresult\n";
}
#endif
