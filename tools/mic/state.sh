# murlane-mic: whether the microphone runs, and when it does not, why; the
# status command. Sourced by murlane-mic.

# The runner's log line that begins with the text (the last such), without it.
log_line() { # text
    [ -n "$log_file" ] && [ -f "$log_file" ] &&
        awk -v start="$program: $1" 'index($0, start) == 1 { line = substr($0, length(start) + 1) } END { printf "%s", line }' "$log_file"
}

# Whether the runner's log holds the text.
log_has() { # text
    [ -n "$log_file" ] && grep -q -F -e "$1" -- "$log_file" 2>/dev/null
}

# The plug-in that PipeWire could not load (the URI of one of the stages, as
# its log names it); nothing when none failed.
unloadable_plugin() {
    local stage uri
    log_has "can't load plugin" || return 0
    uri="$(sed -n "s/.*can't load plugin[[:space:]]*\([^[:space:]]*\).*/\1/p" -- "$log_file" | tail -n 1)"
    for stage in "${!stage_plugin[@]}"; do
        if [ "$uri" = "${stage_plugin[$stage]}" ]; then
            echo "$uri"
            return 0
        fi
    done
    # A message of PipeWire's that names no stage: the effect's plug-in is meant.
    echo "$lv2_uri"
}

# The runner's last message (PipeWire's included), control characters left out.
last_log_line() {
    [ -n "$log_file" ] && [ -s "$log_file" ] && tail -n 1 -- "$log_file" | tr -d '[:cntrl:]'
}

# Why the virtual microphone is not there: sets state_reason and returns the
# exit status that goes with it.
state_reason=""
explain_not_running() {
    if ! have pw-cli; then
        state_reason="pw-cli is not installed (Debian: pipewire-bin): PipeWire cannot be asked"
        return $exit_no_pipewire
    fi
    if ! pipewire_running; then
        state_reason="PipeWire is not running"
        return $exit_no_pipewire
    fi
    local plugin
    plugin="$(unloadable_plugin)"
    if [ -n "$plugin" ]; then
        local folders
        folders="$(log_line "LV2 folders: ")"
        state_reason="the plug-in ($plugin) could not be loaded: it is not installed where PipeWire looks (LV2 folders: ${folders:-unknown}; without LV2_PATH these are ~/.lv2, /usr/lib/lv2, /usr/local/lib/lv2 and the system's lib/<arch>/lv2)"
        [ "$plugin" != "$denoise_lv2_uri" ] || state_reason+="; $program denoise off, then $program on, runs it without the noise reduction"
        return $exit_no_plugin
    fi
    local last
    last="$(last_log_line)"
    if runner_alive; then
        state_reason="its process runs (process $(runner_pid)), but the microphone is not in PipeWire; its last message: ${last:-none}"
    elif [ -n "$last" ]; then
        state_reason="its process is not running; its last message: $last"
    else
        state_reason="its process is not running"
    fi
    return $exit_not_running
}

command_status() {
    [ $# -eq 0 ] || bad_usage "status takes no arguments"
    local on=1 started_by
    if [ -f "$unit_file" ]; then
        started_by="the systemd user service $unit_name ($unit_file)"
    elif [ -f "$autostart_file" ]; then
        started_by="a background process; after log-in the autostart entry $autostart_file"
    elif [ -e "$old_setting_file" ]; then
        started_by="PipeWire itself, by an older setting ($old_setting_file; murlane-mic on, off or mode moves it)"
    else
        on=0
    fi

    local index device channels denoise
    index="$(saved_mode_index)" || index=$default_mode
    device="$(saved_device)"
    channels="$(saved_channels)"
    denoise="$(saved_denoise)"
    if [ "$on" = 1 ]; then
        echo "Murlane Microphone: on"
        echo "started by: $started_by"
    else
        echo "Murlane Microphone: off"
    fi
    if [ -f "$settings_file" ]; then
        echo "settings: $settings_file"
    else
        echo "settings: none saved ($settings_file): the defaults"
    fi
    echo "mode: ${mode_names[$index]}"
    echo "microphone: ${device:-default}"
    echo "channels: ${channels:-counted when turned on}"
    echo "noise reduction: $denoise"
    local fault
    while IFS= read -r fault; do
        [ -n "$fault" ] && echo "note: $fault"
    done < <(settings_faults)

    local status=0 live live_denoise_state
    if node_present "$source_name"; then
        live="running: yes, mode $(live_mode_name)"
        [ "$live" != "running: yes, mode " ] || live+=unknown
        # The noise reduction is there when it was on at the start; switched
        # off since, it stays in the graph (passing the voice through with
        # its delay) until the next start.
        live_denoise_state="$(live_denoise)"
        case "$live_denoise_state" in
            on) live+=", noise reduction on" ;;
            off) live+=", noise reduction off (in the graph, with its 20 ms delay, until Murlane Microphone starts again)" ;;
            *) [ "$denoise" = off ] || live+=", without the noise reduction (it comes with the next start: $program on)" ;;
        esac
        echo "$live"
        if [ -n "$device" ] && ! microphone_present "$device"; then
            echo "missing: the microphone $device is not in PipeWire (unplugged?); $program list shows those there are"
            status=$exit_no_microphone
        fi
    elif [ "$on" = 1 ]; then
        explain_not_running
        status=$?
        echo "running: no: $state_reason"
    else
        echo "running: no"
    fi
    [ "$on" = 1 ] || status=$exit_off
    return $status
}
