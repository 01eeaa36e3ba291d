# murlane-mic: the microphone's own process. Sourced by murlane-mic.
#
# `murlane-mic run` (the runner) writes the PipeWire configuration for the
# saved settings (graph.sh) and runs `pipewire -c` on it, a PipeWire client
# whose nodes come and go with it. A client that loses PipeWire (PipeWire
# restarted or ended) does not end by itself: it only says so ("connection
# error"); the runner then ends it, waits for PipeWire to be back (a minute at
# most) and starts it again. A plug-in that cannot be loaded ends it for good.
#
# What starts the runner, while the microphone is on (its start entry):
#   - where PipeWire runs as a systemd user service, the user service
#     murlane-microphone.service (after pipewire.service, part of it, and
#     wanted by it: it starts and stops with PipeWire, also after log-in);
#   - elsewhere, murlane-mic on starts it in the background, and an XDG
#     autostart entry starts it after log-in.
# Either way the runner keeps its process id in $pid_file and its messages,
# PipeWire's included, in $log_file (the latest start's).

# (asked once: the answer is kept for the rest of the command)
systemd_answer=""
pipewire_is_systemd_service() {
    if [ -z "$systemd_answer" ]; then
        systemd_answer=no
        if have systemctl && systemctl --user is-active --quiet pipewire.service pipewire.socket 9>&- 2>/dev/null; then
            systemd_answer=yes
        fi
    fi
    [ "$systemd_answer" = yes ]
}

# ------------------------------------------------------------------------------
# The start entries. They run this program's runner by its path: a path with
# a control character is refused; otherwise it is quoted as each format asks.

runner_path_is_usable() {
    ! [[ "$self" == *[[:cntrl:]]* ]] ||
        fail "this program's path $(quoted "$self") holds a control character: no start entry can name it"
}

# systemd takes no quote or backslash in the name of the program it runs
# (checked: "Executable name contains special characters").
systemd_can_name_runner() { ! [[ "$self" == *[\\\"\']* ]]; }

# For a systemd unit's ExecStart, the program: in double quotes, % doubled
# (systemd's specifiers; $ is taken as it is in the program's name).
unit_quoted() {
    printf '"%s"' "${1//%/%%}"
}

# For a desktop entry's Exec: in double quotes, " ` $ and \ escaped by a
# backslash, every backslash then doubled (the escapes of a string value),
# and % doubled (field codes).
exec_quoted() {
    local text="$1" result="" c k
    for ((k = 0; k < ${#text}; ++k)); do
        c="${text:k:1}"
        case "$c" in
            '"' | '`' | '$') result+="\\\\$c" ;;
            '\') result+='\\\\' ;;
            '%') result+='%%' ;;
            *) result+="$c" ;;
        esac
    done
    printf '"%s"' "$result"
}

unit_text() {
    cat <<EOF
# Murlane Microphone: runs the microphone through the $plugin_name voice
# effect, as a PipeWire client of its own. Written by murlane-mic on;
# murlane-mic off removes it.
[Unit]
Description=Murlane Microphone (virtual microphone with the $plugin_name voice effect)
After=pipewire.service
PartOf=pipewire.service
# Restarted after a failure, but not over and over: five tries a minute.
StartLimitIntervalSec=60
StartLimitBurst=5

[Service]
Type=simple
ExecStart=$(unit_quoted "$self") run
Restart=on-failure
RestartSec=2
# A plug-in that cannot be loaded is not found by trying again.
RestartPreventExitStatus=$exit_no_plugin

[Install]
WantedBy=pipewire.service
EOF
}

autostart_text() {
    cat <<EOF
[Desktop Entry]
Type=Application
Name=Murlane Microphone
Comment=Runs the microphone through the $plugin_name voice effect (murlane-mic on; murlane-mic off removes this file)
Exec=$(exec_quoted "$self") run
Terminal=false
NoDisplay=true
EOF
}

# The start entry for this session, written (and the other kind removed).
install_start_entry() {
    runner_path_is_usable
    local systemd=0
    if pipewire_is_systemd_service; then
        systemd=1
        if ! systemd_can_name_runner; then
            systemd=0
            echo "systemd cannot run a program whose path holds a quote or a backslash ($(quoted "$self")): Murlane Microphone runs as a background process, with an autostart entry."
        fi
    fi
    if [ "$systemd" = 1 ]; then
        rm -f -- "$autostart_file"
        unit_text | write_file "$unit_file" || fail "cannot write $unit_file"
        systemctl --user daemon-reload 9>&- &&
            systemctl --user enable --quiet "$unit_name" 9>&- ||
            fail "systemd could not enable $unit_name (its file: $unit_file)"
    else
        remove_systemd_unit
        autostart_text | write_file "$autostart_file" || fail "cannot write $autostart_file"
    fi
}

remove_systemd_unit() {
    [ -e "$unit_file" ] || [ -L "$unit_file" ] || return 0
    if have systemctl; then
        systemctl --user disable --quiet "$unit_name" 9>&- 2>/dev/null
    fi
    rm -f -- "$unit_file" "$config_dir/systemd/user/pipewire.service.wants/$unit_name" ||
        fail "cannot remove $unit_file"
    if have systemctl; then
        systemctl --user daemon-reload 9>&- 2>/dev/null
    fi
    return 0
}

remove_start_entry() {
    remove_systemd_unit
    rm -f -- "$autostart_file" || fail "cannot remove $autostart_file"
}

# On: one of the start entries is there.
microphone_on() { [ -f "$unit_file" ] || [ -f "$autostart_file" ]; }

# ------------------------------------------------------------------------------
# The runner's process.

# Alive and not a zombie.
process_alive() { # pid
    local stat
    [[ "$1" =~ ^[0-9]+$ ]] && read -r stat 2>/dev/null <"/proc/$1/stat" && [[ "${stat##*) }" != Z* ]]
}

# The runner's process id from its file, when that process is a runner.
runner_pid() {
    local pid arguments=()
    [ -n "$pid_file" ] && read -r pid 2>/dev/null <"$pid_file" && process_alive "$pid" &&
        mapfile -d '' arguments 2>/dev/null <"/proc/$pid/cmdline" && [ ${#arguments[@]} -ge 2 ] &&
        [ "${arguments[-1]}" = run ] && [[ "${arguments[-2]}" == *murlane-mic ]] && echo "$pid"
}

runner_alive() { runner_pid >/dev/null; }

# Starts the runner; started_pid is its process id.
started_pid=""
start_microphone() {
    make_runtime_dir || fail $exit_no_pipewire "XDG_RUNTIME_DIR is not set: PipeWire cannot be reached"
    if [ -f "$unit_file" ] && pipewire_is_systemd_service; then
        systemctl --user restart "$unit_name" 9>&- || fail "systemd could not start $unit_name"
        started_pid="$(systemctl --user show --property MainPID --value "$unit_name" 9>&- 2>/dev/null)"
    else
        setsid "$self" run </dev/null >/dev/null 2>&1 9>&- &
        started_pid=$!
    fi
}

stop_microphone() {
    if [ -f "$unit_file" ] && have systemctl; then
        systemctl --user stop "$unit_name" 9>&- 2>/dev/null
    fi
    local pid tries
    if pid="$(runner_pid)"; then
        kill -TERM "$pid" 2>/dev/null
        for ((tries = 50; tries > 0; --tries)); do
            process_alive "$pid" || break
            sleep 0.1
        done
        process_alive "$pid" && kill -KILL "$pid" 2>/dev/null
    fi
    # Its nodes go with it; a moment later PipeWire has removed them.
    for ((tries = 20; tries > 0; --tries)); do
        node_present "$source_name" || break
        sleep 0.1
    done
}

# Waits up to the seconds for the virtual microphone; when it does not come,
# or the process ends first, sets state_reason and fails with its status.
wait_until_running() { # seconds
    local tries
    for ((tries = $1 * 10; tries > 0; --tries)); do
        node_present "$source_name" && return 0
        if ! process_alive "$started_pid" && ! runner_alive; then
            break
        fi
        sleep 0.1
    done
    explain_not_running
}

# ------------------------------------------------------------------------------
# The runner itself: murlane-mic run.

runner_child=""
runner_stopping=0

runner_log() { echo "$program: $*"; }

runner_exit() { # status
    [ "$(cat -- "$pid_file" 2>/dev/null)" = $$ ] && rm -f -- "$pid_file"
    exit "$1"
}

runner_stop() {
    runner_stopping=1
    if [ -n "$runner_child" ]; then
        kill -TERM "$runner_child" 2>/dev/null
    else
        runner_exit 0
    fi
}

command_run() {
    [ $# -eq 0 ] || bad_usage "run takes no arguments"
    exec 9>&-
    make_runtime_dir || fail $exit_no_pipewire "XDG_RUNTIME_DIR is not set: PipeWire cannot be reached"
    have pipewire || fail "the program pipewire is not installed (Debian: pipewire-bin)"
    local pid
    if pid="$(runner_pid)" && [ "$pid" != $$ ]; then
        echo "Murlane Microphone runs already (process $pid)."
        return 0
    fi
    echo $$ | write_file "$pid_file" || fail "cannot write $pid_file"
    trap runner_stop TERM INT HUP
    : >"$log_file" || fail "cannot write $log_file"
    exec >>"$log_file" 2>&1 </dev/null

    local folders="LV2 folders: ${LV2_PATH:-the default ones (LV2_PATH is not set)}"
    runner_log "$version, process $$"
    runner_log "$folders"
    # The log is in memory (the runtime folder): past 1000 lines, it starts afresh.
    local line lines=0 status lost index device channels denoise parent_death=()
    have setpriv && parent_death=(setpriv --pdeathsig TERM --)
    while :; do
        if ! pipewire_running; then
            runner_log "waiting for PipeWire"
            wait_for_pipewire 60 || { runner_log "PipeWire is not running"; runner_exit $exit_no_pipewire; }
        fi
        index="$(saved_mode_index)" || index=$default_mode
        device="$(saved_device)"
        channels="$(saved_channels)"
        [ -n "$channels" ] || channels=2
        denoise="$(saved_denoise)"
        graph_config "$index" "$device" "$channels" "$denoise" | write_file "$graph_file" ||
            { runner_log "cannot write $graph_file"; runner_exit $exit_failed; }
        runner_log "starting: $(describe_settings "$index" "$device" "$channels" "$denoise")"

        lost=0
        coproc PIPEWIRE { exec "${parent_death[@]}" pipewire -c "$graph_file" 2>&1; }
        runner_child=$PIPEWIRE_PID
        exec 8<&"${PIPEWIRE[0]}"
        while IFS= read -r line <&8; do
            if [ $((++lines)) -gt 1000 ]; then
                : >"$log_file"
                runner_log "$folders"
                runner_log "(earlier messages left out)"
                lines=0
            fi
            printf '%s\n' "$line"
            if [[ "$line" == *"connection error"* ]] && [ "$lost" = 0 ]; then
                lost=1
                kill -TERM "$runner_child" 2>/dev/null
            fi
        done
        exec 8<&-
        wait "$runner_child"
        status=$?
        runner_child=""
        [ "$runner_stopping" = 1 ] && runner_exit 0
        # 144: PipeWire went away before the client had connected.
        if [ "$lost" = 1 ] || [ "$status" = 144 ]; then
            runner_log "PipeWire went away; starting again once it is back"
            continue
        fi
        local plugin
        plugin="$(unloadable_plugin)"
        if [ -n "$plugin" ]; then
            runner_log "the plug-in $plugin could not be loaded"
            runner_exit $exit_no_plugin
        fi
        runner_log "pipewire ended (status $status)"
        runner_exit $exit_not_running
    done
}
