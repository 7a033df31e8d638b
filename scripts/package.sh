#!/usr/bin/env bash
# package: writes dist/, what users install, each file named with the version set in the
# root CMakeLists.txt: the Debian package (tessolume_<version>_<architecture>.deb), the
# Windows zip (tessolume-<version>-windows-x64.zip) and the web page's archive
# (tessolume-<version>-web.tar.gz), and lists them with their sizes.
# Usage: scripts/package.sh
# The .deb is built by dpkg-buildpackage from debian/ in a copy of the sources in
# build-package/; the zip by scripts/build-windows.sh and the page by scripts/build-web.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib/usage.sh"
take_no_arguments "$@"
source "$root/scripts/lib/packages.sh"
source "$root/scripts/lib/dist.sh"

"$root/scripts/lib/install-packages.sh" "${PACKAGE_PACKAGES[@]}"
dist="$root/dist"
work="$root/build-package"
rm -rf "$dist" "$work"
mkdir -p "$dist" "$work"

# The sources the program's own build reads, without the tests, the benchmarks and the
# builds, with a changelog of this version: debian/ takes the version from CMakeLists.txt.
debian_package() {
    local tree="$work/tessolume-$DIST_VERSION" maintainer date
    mkdir -p "$tree"
    cp -r "$root"/{CMakeLists.txt,LICENSE,README.md,cmake,data,debian,src,tools} "$tree/"
    maintainer=$(sed -n 's/^Maintainer: //p' "$root/debian/control")
    # The last commit's date, so that the same sources give the same package.
    date=$(date -R -d "@$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)")
    printf '%s\n' "tessolume ($DIST_VERSION) unstable; urgency=medium" "" \
        "  * Tessolume $DIST_VERSION." "" " -- $maintainer  $date" >"$tree/debian/changelog"
    (cd "$tree" && dpkg-buildpackage --build=binary --no-sign) >"$work/build.log" 2>&1 ||
        { tail -n 40 "$work/build.log" >&2; return 1; }
    cp "$work"/tessolume_"$DIST_VERSION"_*.deb "$dist/"
}

windows_zip() {
    "$root/scripts/build-windows.sh" >/dev/null
    cp "$root/build-windows/$DIST_WINDOWS_NAME.zip" "$dist/"
}

# The page's folder as it is served, owned by nobody in particular.
web_archive() {
    local page
    page=$("$root/scripts/build-web.sh")
    cp -r "$page" "$work/$DIST_WEB_NAME"
    tar -C "$work" -czf "$dist/$DIST_WEB_NAME.tar.gz" --owner=0 --group=0 --numeric-owner \
        "$DIST_WEB_NAME"
}

echo "Building the Debian package (log: $work/build.log)"
debian_package
echo "Building the Windows zip"
windows_zip
echo "Building the web page's archive"
web_archive
echo "$dist:"
(cd "$dist" && stat -c '%10s  %n' -- *)
