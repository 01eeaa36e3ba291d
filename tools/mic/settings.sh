# murlane-mic: the settings file, and the one-time move of an older
# murlane-mic's setting out of PipeWire's configuration. Sourced by murlane-mic.
#
# The settings file holds lines KEY=VALUE: mode (a mode's name), device (a
# PipeWire node name; empty for the default microphone), channels (1 or 2)
# and denoise (on or off: the noise reduction in front of the effect).
# murlane-mic rewrites those keys; comments and other lines stay as they
# are. A value that is not valid counts as not given (status says so).

readonly settings_header="# Murlane Microphone's settings (murlane-mic on, mode, denoise).
# mode: bypass, Gentle, Medium or Powerful; device: a PipeWire node name, or
# nothing for the default microphone; channels: 1 or 2; denoise: on or off."

settings_value() { # key: its value in the settings file (the last one), empty when none
    local line value=""
    [ -f "$settings_file" ] || return 0
    while IFS= read -r line || [ -n "$line" ]; do
        [[ "$line" == "$1="* ]] && value="${line#"$1="}"
    done <"$settings_file"
    printf '%s' "$value"
}

saved_mode_index() { mode_index "$(settings_value mode)"; }

saved_device() {
    local device
    device="$(settings_value device)"
    valid_node_name "$device" && echo "$device"
    return 0
}

saved_channels() {
    local channels
    channels="$(settings_value channels)"
    case "$channels" in 1 | 2) echo "$channels" ;; esac
    return 0
}

# The noise reduction: on or off (off when not saved, or not valid).
saved_denoise() {
    case "$(settings_value denoise)" in
        on) echo on ;;
        *) echo off ;;
    esac
}

# What in the settings file is not valid, one line each (nothing when all is).
settings_faults() {
    [ -f "$settings_file" ] || return 0
    local value
    value="$(settings_value mode)"
    [ -z "$value" ] || mode_index "$value" >/dev/null || echo "mode=$(quoted "$value") is not a mode: ${mode_names[$default_mode]} is used"
    value="$(settings_value device)"
    [ -z "$value" ] || valid_node_name "$value" || echo "device=$(quoted "$value") is not a node name: the default microphone is used"
    value="$(settings_value channels)"
    case "$value" in "" | 1 | 2) ;; *) echo "channels=$(quoted "$value") is not 1 or 2: 2 are used" ;; esac
    value="$(settings_value denoise)"
    case "$value" in "" | on | off) ;; *) echo "denoise=$(quoted "$value") is not on or off: off is used" ;; esac
}

# Sets keys of the settings file (KEY=VALUE arguments; values checked by the
# caller), keeping its other lines; a key it lacks is added at the end.
save_settings() { # KEY=VALUE...
    local lines=() line pair k written=() text=""
    if [ -f "$settings_file" ]; then
        mapfile -t lines <"$settings_file" || return 1
    else
        mapfile -t lines <<<"$settings_header"
    fi
    for line in "${lines[@]}"; do
        for ((k = 1; k <= $#; ++k)); do
            pair="${!k}"
            if [[ "$line" == "${pair%%=*}="* ]]; then
                [ -n "${written[k]:-}" ] || text+="$pair"$'\n'
                written[k]=1
                continue 2
            fi
        done
        text+="$line"$'\n'
    done
    for ((k = 1; k <= $#; ++k)); do
        [ -n "${written[k]:-}" ] || text+="${!k}"$'\n'
    done
    printf '%s' "$text" | write_file "$settings_file"
}

# ------------------------------------------------------------------------------
# An older murlane-mic kept the microphone in PipeWire's own configuration: a
# file in pipewire.conf.d that the PipeWire daemon loads when it starts.

readonly old_setting_file="$config_dir/pipewire/pipewire.conf.d/murlane-microphone.conf"

# Moves the old setting once: its mode, microphone and channels go into the
# settings file (unless there is one already), it is removed, and PipeWire
# is restarted this once (said first) so that it unloads the old microphone.
# Succeeds when there was an old setting (the microphone was on).
move_old_setting() {
    [ -e "$old_setting_file" ] || [ -L "$old_setting_file" ] || return 1

    if [ ! -f "$settings_file" ] && [ -f "$old_setting_file" ]; then
        local value index="" k device channels
        value="$(sed -n 's/^[[:space:]]*control = { "mode" = \([0-9.eE+-]*\) }.*/\1/p' "$old_setting_file" | head -n 1)"
        for k in "${!mode_values[@]}"; do
            [ "$value" = "${mode_values[$k]}" ] && index=$k
        done
        device="$(sed -n 's/^[[:space:]]*target\.object = "\([^"]*\)".*/\1/p' "$old_setting_file" | head -n 1)"
        valid_node_name "$device" || device=""
        channels="$(sed -n 's/^[[:space:]]*audio\.channels[[:space:]]*= \([0-9]*\).*/\1/p' "$old_setting_file" | head -n 1)"
        case "$channels" in 1 | 2) ;; *) channels=2 ;; esac
        save_settings mode="${mode_names[${index:-$default_mode}]}" device="$device" channels="$channels" ||
            fail "cannot write $settings_file"
    fi
    rm -f -- "$old_setting_file" || fail "cannot remove the old setting $old_setting_file"
    echo "Moved Murlane Microphone's setting from $old_setting_file to $settings_file."

    if pipewire_is_systemd_service; then
        echo "PipeWire is restarted this once, to unload the old Murlane Microphone (sound pauses for a moment)."
        systemctl --user try-restart pipewire.service pipewire-pulse.service wireplumber.service 9>&- ||
            echo "$program: could not restart PipeWire: the old Murlane Microphone stays until PipeWire restarts (log out and in again)." >&2
    else
        echo "The old Murlane Microphone stays in PipeWire until PipeWire restarts (log out and in again)."
    fi
    return 0
}
