// cppcheck-emscripten: what cppcheck reads for emscripten's EM_JS, whose body is JavaScript,
// and whose header it does not read: the C function's declaration alone.
#define EM_JS(ret, name, params, ...) ret name params;
