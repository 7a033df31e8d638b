// keep_libraries: keeps every shared library loaded until the process ends, preloaded in
// the sanitizer build only. SDL and libglvnd unload the GL driver at exit; the driver's
// globals, which still point at its blocks, go with it, and LeakSanitizer then reports
// those blocks as leaks from an unknown module that no suppression can name.
extern "C" int dlclose(void *handle) {
    (void)handle;
    return 0;
}
