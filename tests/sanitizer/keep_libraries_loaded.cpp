// Preloaded into the programs the sanitizer build's end-to-end tests start.
// SDL's window loads Mesa's GL driver and unloads it again when the display
// closes, before LeakSanitizer looks at exit: by then the driver's globals
// are no longer searched for pointers and its code has no library name, so
// everything it still holds shows as leaked from an unknown module, which
// no suppression can name. Keeping every library loaded to the end lets
// LeakSanitizer see what the driver's globals still reach.
extern "C" int dlclose(void*) { return 0; }
