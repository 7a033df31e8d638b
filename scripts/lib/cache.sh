# cache: the folders kept in ~/.cache/tessolume for every checkout and run on this machine,
# each built once, whole, and only read after; sourced, not run. Any number of runs may ask
# for one at the same moment.

# The folder that holds them.
cache_root() {
    echo "${XDG_CACHE_HOME:-$HOME/.cache}/tessolume"
}

# Makes the cache folder $1, which holds what $2 says, with the command that follows, unless
# it is there already. The command runs under a lock on $1.lock, with a fresh folder beside
# $1 as its first argument before the rest of them; that folder is renamed to $1 once the
# command succeeded, so that $1 is whole wherever it is seen. A run that finds another
# building waits for it, saying so, and then finds $1 there. A folder in place is never
# changed or removed, as other runs may be reading it; a failed build's folder stays, named,
# until the next build of $1 starts.
cache_folder_once() {
    local folder=$1 what=$2 lock building status=0
    shift 2
    [ -d "$folder" ] && return 0
    mkdir -p "$(dirname "$folder")"
    exec {lock}>"$folder.lock"
    if ! flock -n "$lock"; then
        echo "Waiting for another run to finish building $what in $folder" >&2
        # A hang guard only: a build takes minutes.
        if ! flock -w 7200 "$lock"; then
            echo "Another run held $folder.lock for two hours: is it stuck?" >&2
            exec {lock}>&-
            return 1
        fi
    fi
    if [ ! -d "$folder" ]; then
        # Left by a run that stopped while building: no other run builds $1 now.
        rm -rf -- "$folder".building-*
        building=$(mktemp -d "$folder.building-XXXXXX") && chmod 755 "$building" || status=1
        if [ $status -eq 0 ] && "$1" "$building" "${@:2}"; then
            mv -T "$building" "$folder" || status=1
        elif [ -n "$building" ]; then
            echo "Building $what failed: what it left is in $building" >&2
            status=1
        fi
    fi
    exec {lock}>&-
    return $status
}
