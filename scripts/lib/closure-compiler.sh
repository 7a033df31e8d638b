# closure-compiler: Google's Closure Compiler, which emscripten runs over the web page's
# JavaScript, fetched with npm once into a cache folder keyed by its version; sourced, not
# run. Debian packages only one from 2013 (closure-compiler), older than the JavaScript
# emscripten writes. npm's build for x86-64 Linux is a program of its own: it needs no Java.

source "$(dirname "${BASH_SOURCE[0]}")/cache.sh"

# The release pinned for each emscripten, of the same weeks: Debian 12's (3.1.6, early 2022).
# An emscripten without one here builds the page without Closure (a third more JavaScript
# to fetch), as a compiler of another age may not take what that emscripten writes.
closure_compiler_version() {
    case $1 in
    3.1.6~*) echo 20220104.0.0 ;;
    esac
}

# Installs the pinned compiler $2 into the folder $1, its log there; npm's own cache is
# dropped after.
install_closure_compiler() {
    local folder=$1 version=$2
    npm install --prefix "$folder" --cache "$folder/npm-cache" --no-save --no-audit \
        --no-fund --ignore-scripts "google-closure-compiler-linux@$version" \
        >"$folder/npm.log" 2>&1 || { cat "$folder/npm.log" >&2; return 1; }
    rm -rf "$folder/npm-cache"
}

# Sets EM_CLOSURE_COMPILER, which emscripten reads, to the compiler pinned for this
# emscripten, installing it first where the cache has none, or to nothing where there is
# none to pin (another emscripten, another CPU). npm comes with Debian's package of it, or
# with a Node.js from elsewhere, which has the Debian package's name but conflicts with it.
closure_compiler() {
    local version cache
    version=$(closure_compiler_version "$(dpkg-query -W -f='${Version}' emscripten)")
    EM_CLOSURE_COMPILER=
    if [ -z "$version" ] || [ "$(uname -m)" != x86_64 ]; then
        return 0
    fi
    command -v npm >/dev/null ||
        "$(dirname "${BASH_SOURCE[0]}")/install-packages.sh" npm || return 1
    cache="$(cache_root)/closure-compiler-$version"
    cache_folder_once "$cache" "Closure Compiler $version" \
        install_closure_compiler "$version" || return 1
    EM_CLOSURE_COMPILER="$cache/node_modules/google-closure-compiler-linux/compiler"
    export EM_CLOSURE_COMPILER
}
