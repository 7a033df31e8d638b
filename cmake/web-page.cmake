# web-page: how the program is linked as the web page's tessolume.js and tessolume.wasm
# (included by the root CMakeLists.txt under emscripten; scripts/build-web.sh builds it). The
# page's data files are packed beside it by build-web.sh, and the desktop's data copies,
# install, tools, benchmark and tests do not apply to it.

# WebGL 2 and nothing less, which the shaders need. EXIT_RUNTIME makes the exit status seen.
set(web_link_options -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sEXIT_RUNTIME=1)

# The program fetches its files itself (src/platform/inputfile_fetch.cpp): with Debian 12's
# emscripten (3.1.6) its file system, a third of its JavaScript, is left out. Later ones
# (Debian testing's 6.0.5) take it in all the same for a poll of SDL's, and are left to.
if(EMSCRIPTEN_VERSION VERSION_LESS 3.1.7)
    list(APPEND web_link_options -sFILESYSTEM=0)
endif()

# The program uses WebGL 2's core alone. emscripten would otherwise enable every extension
# the browser offers as the context is made, one call each: 40 ms of the start-up, between
# the context and the first shader.
list(APPEND web_link_options -sGL_SUPPORT_AUTOMATIC_ENABLE_EXTENSIONS=0)

# Memory grows as a picture needs it, up to what wasm32 addresses: a texture of the largest
# size WebGL 2 takes (16384², 1 GiB) fits with its decoder's and the repack's copies. A
# request beyond it makes malloc return NULL, which the loader reports, where emscripten
# would abort the program.
list(APPEND web_link_options -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=4GB -sABORTING_MALLOC=0)

# ASYNCIFY lets the program's blocking loop give the browser its turns: emscripten_sleep
# returns to it, and is resumed by it, through each function named here. Those alone are
# instrumented, which is the path from main's loop to the sleeps of SDL_WaitEvent, SDL_Delay
# and SDL_GL_SwapWindow (whose sleep of 0 shows the frame); instrumenting every function
# that might reach one, as ASYNCIFY does by default, takes a quarter of the program's size
# and time. Sleeping anywhere else traps. The names are patterns, so that they hold for
# other SDL releases' helpers on the same path; binaryen warns of those the optimiser has
# inlined away.
set(web_sleeping_path main runRenderLoop* SDL_WaitEvent* SDL_Delay* SDL_GL_SwapWindow*
    Emscripten_GLES_SwapWindow)
# The same for the waits on the browser as the program reads its files (each is fetched) and
# decodes its picture (the browser decodes it), from main down.
list(APPEND web_sleeping_path loadShaderProgram* compileShaderFile* readShaderSource* readInputFile*
     loadTexture* loadImage* runAndWait* decodeLoad* decodeImageFile* decodeImageBytes*
     decodeWithPlatformDecoders* decodeWithPlatform*)
list(JOIN web_sleeping_path "," web_sleeping_path)
list(APPEND web_link_options -sASYNCIFY "-sASYNCIFY_ONLY=[${web_sleeping_path}]"
    "-sASYNCIFY_IMPORTS=[fetchPageFile,decodeInBrowser]")

# Smaller to fetch: the JavaScript for a browser alone (no Node.js or shell paths), and
# emscripten's small malloc (3 KB less gzip'd than dlmalloc), as quick for the few large
# blocks a picture takes. (-Oz would save 5 KB more, but decodes an 8192² PNG a third slower.)
list(APPEND web_link_options -sENVIRONMENT=web -sMALLOC=emmalloc)

# The page starts the program again with a picture of the user's: each start is a new
# instance (MODULARIZE: the factory Tessolume), and the one running is ended first, as a
# quit would end it, with emscripten_force_exit, whose atexit handlers quit SDL and so take
# its event handlers off the page. abort is the page's way to stop one in a test.
list(APPEND web_link_options -sMODULARIZE=1 -sEXPORT_NAME=Tessolume
    -sEXPORTED_FUNCTIONS=_main,_emscripten_force_exit -sEXPORTED_RUNTIME_METHODS=abort
    -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=emscripten_force_exit)

# SDL's lookup of WebGL's functions by name, which the program never needs, finds nothing
# on the page (src/gl/entrypoints_web.cpp says why): emscripten's would link in all of them.
# Nor does the page defer SDL's fullscreen and pointer-lock requests to a user's event: it
# makes none. 14 KB less to fetch, gzip'd.
list(APPEND web_link_options -sHTML5_SUPPORT_DEFERRING_USER_SENSITIVE_REQUESTS=0)

# The program catches no exceptions, and emscripten's runtime catches none either: a throw
# (from the C++ library: out of memory, a string too long) ends it in either case. Built
# without them, it aborts there at once and leaves out the runtime's throwing: 1.2 KB less
# to fetch, gzip'd.
foreach(target tessolume tessolume_loaders tessolume_pure)
    target_compile_options(${target} PRIVATE -fno-exceptions)
endforeach()
list(APPEND web_link_options -sDISABLE_EXCEPTION_THROWING=1)

# Closure Compiler shortens the JavaScript's names and drops what nothing calls, a third of
# tessolume.js gzip'd, where scripts/build-web.sh has one pinned for this emscripten
# (EM_CLOSURE_COMPILER). What the page hands the program it names in quotes, which Closure
# keeps.
if(NOT "$ENV{EM_CLOSURE_COMPILER}" STREQUAL "")
    list(APPEND web_link_options --closure 1)
endif()

target_link_options(tessolume PRIVATE ${web_link_options})
set_target_properties(tessolume PROPERTIES SUFFIX .js)
