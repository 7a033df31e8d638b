# dist: the project's version and the names of what scripts/package.sh hands to users;
# sourced, not run.

# The version, set once in the root CMakeLists.txt's project().
DIST_VERSION=$(sed -n -E 's/^project\(Tessolume VERSION ([0-9.]+) .*/\1/p' \
    "$(dirname "${BASH_SOURCE[0]}")/../../CMakeLists.txt")
# The Windows zip and the page's archive, each holding one folder of this name.
DIST_WINDOWS_NAME=tessolume-$DIST_VERSION-windows-x64
DIST_WEB_NAME=tessolume-$DIST_VERSION-web
