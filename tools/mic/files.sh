# murlane-mic: where everything lives, how a file is written, and the lock
# that lets on, off and mode run one at a time. Sourced by murlane-mic.

# The configuration folder: $XDG_CONFIG_HOME when it is an absolute path (as
# the XDG base directory rules ask), else ~/.config.
if [[ "${XDG_CONFIG_HOME:-}" == /* ]]; then
    config_dir="$XDG_CONFIG_HOME"
elif [[ "${HOME:-}" == /* ]]; then
    config_dir="$HOME/.config"
else
    fail "neither XDG_CONFIG_HOME nor HOME is set to a folder: no place for the settings"
fi
readonly config_dir
readonly settings_file="$config_dir/murlane-mic.conf"
# The start entries: one of them exists while the microphone is on.
readonly unit_name=murlane-microphone.service
readonly unit_file="$config_dir/systemd/user/$unit_name"
readonly autostart_file="$config_dir/autostart/murlane-microphone.desktop"

# The running microphone's files, in the user's runtime folder (where
# PipeWire's socket is): the runner's process id, its log, the PipeWire
# configuration it runs, the lock. Empty without XDG_RUNTIME_DIR.
if [[ "${XDG_RUNTIME_DIR:-}" == /* ]]; then
    readonly runtime_dir="$XDG_RUNTIME_DIR/murlane-mic"
else
    readonly runtime_dir=""
fi
readonly pid_file="${runtime_dir:+$runtime_dir/pid}"
readonly log_file="${runtime_dir:+$runtime_dir/log}"
readonly graph_file="${runtime_dir:+$runtime_dir/murlane-microphone.conf}"

make_runtime_dir() {
    [ -n "$runtime_dir" ] && { [ -d "$runtime_dir" ] || mkdir -p -m 700 -- "$runtime_dir"; }
}

# Writes a file in one step, through symbolic links: the file at the end of
# the links (relative ones from their own folder) is replaced by a temporary
# file made beside it, flushed to the disk and renamed over it, so that the
# links stay links and a reader sees the old content or the new, never a
# part, also after a crash. The file keeps its permissions; a new one gets
# 644. Content on stdin.
write_file() { # target
    local real="$1" temporary
    if [ -L "$real" ]; then
        real="$(readlink -m -- "$real")" && [ -n "$real" ] || return 1
    fi
    [ -d "${real%/*}" ] || mkdir -p -- "${real%/*}" || return 1
    temporary="$real.$$.$RANDOM"
    # (noclobber: a file of that name that is there already is not written)
    if (umask 022 && set -C && exec cat >"$temporary") &&
        { [ ! -f "$real" ] || chmod --reference="$real" -- "$temporary"; } &&
        sync -- "$temporary" && mv -f -T -- "$temporary" "$real"; then
        return 0
    fi
    rm -f -- "$temporary"
    return 1
}

# On, off and mode hold an exclusive lock (on descriptor 9) until they end,
# so that two of them at once (a hot key pressed twice) run one after the
# other, and the saved settings are those that run. What they start gets
# descriptor 9 closed, or the lock would live on in it.
take_lock() {
    local lock
    if make_runtime_dir; then
        lock="$runtime_dir/lock"
    else
        mkdir -p -- "$config_dir" || fail "cannot make $config_dir"
        lock="$config_dir/.murlane-mic.lock"
    fi
    exec 9>>"$lock" || fail "cannot open the lock $lock"
    flock -w 30 9 || fail "another $program has been at work for 30 s (the lock $lock); try again"
}
