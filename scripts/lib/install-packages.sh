#!/usr/bin/env bash
# install-packages: makes sure the named Debian packages are installed, through apt-get
# as root or through sudo, and says which are missing when it can do neither. It says what
# it installs and where apt's log is, and shows the log only when installing fails.
# Usage: scripts/lib/install-packages.sh PACKAGE...
set -euo pipefail
source "$(dirname "$0")/usage.sh"
answer_help "$@"
for package in "$@"; do
    [[ $package != -* ]] || refuse_arguments "no option '$package'"
done

missing=()
for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

install_as_root_hint() {
    echo "These Debian packages are needed: ${missing[*]}" >&2
    echo "Install them as root (apt-get install ${missing[*]}) and run this again." >&2
}

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null 2>&1; then
    # sudo asks for the password here if it needs one; a user it refuses gets the hint.
    if ! sudo -v; then
        install_as_root_hint
        exit 1
    fi
    as_root=(sudo)
else
    install_as_root_hint
    exit 1
fi

log=$(mktemp "${TMPDIR:-/tmp}/tessolume-apt.XXXXXX")
echo "Installing ${missing[*]} (apt's log: $log)" >&2
export DEBIAN_FRONTEND=noninteractive
# Another apt run (a second checkout's tests, say) is waited for rather than failed on.
apt=(apt-get -o DPkg::Lock::Timeout=1200)
if ! { "${as_root[@]}" "${apt[@]}" update -q &&
    "${as_root[@]}" "${apt[@]}" install -y -q --no-install-recommends "${missing[@]}"; } \
    >"$log" 2>&1; then
    cat "$log" >&2
    echo "Installing ${missing[*]} failed (apt's log above, and in $log)" >&2
    exit 1
fi
