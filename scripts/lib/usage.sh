# usage: what each script does with --help, and with arguments it does not take; sourced,
# not run, before the script does anything.

# Prints the opening comment of the running script, which says what it does and how it is
# called.
print_usage() {
    sed -n '2,${/^#/!q;s/^# \{0,1\}//p}' "$0"
}

# Ends the script with its usage and status 0 where the arguments ask for it (-h, --help).
answer_help() {
    local argument
    for argument in "$@"; do
        case $argument in
        -h | --help)
            print_usage
            exit 0
            ;;
        esac
    done
}

# Ends the script with status 2 and the reason, $1, and then its usage, on standard error.
refuse_arguments() {
    echo "$(basename "$0"): $1" >&2
    print_usage >&2
    exit 2
}

# For a script that takes no arguments: --help, or none.
take_no_arguments() {
    answer_help "$@"
    [ $# -eq 0 ] || refuse_arguments "takes no arguments, not '$*'"
}
