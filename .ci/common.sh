# shellcheck shell=bash
# Shared by the CI scripts; sourced, not run.

# Runs a command as root: directly when root already, else through sudo.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null; then
        sudo "$@"
    else
        echo "$(basename "$0"): not root and no sudo, cannot run: $*" >&2
        return 1
    fi
}
