# murlane-mic: what the user's PipeWire is asked, with pw-cli, pw-metadata
# and pw-link: whether it runs, its nodes, the microphones, and the running
# microphone's mode. Sourced by murlane-mic.
#
# Each question is a separate program that ends: none of them keeps the
# lock's descriptor past the command, and each gets a time limit, so that a
# PipeWire that hangs cannot hang murlane-mic.

pw_ask() { timeout 10 "$@" 2>/dev/null; }

pipewire_running() { have pw-cli && pw_ask pw-cli info 0 >/dev/null; }

wait_for_pipewire() { # seconds
    local tries=$(($1 * 5))
    while ! pipewire_running; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.2
    done
}

node_present() { # node name
    [[ "$(pw_ask pw-cli ls Node)" == *"node.name = \"$1\""* ]]
}

# The nodes as lines: id, node name, description and media class, separated
# by tabs (any tab or control character in a value becomes a space).
nodes_as_lines() {
    pw_ask pw-cli ls Node | awk '
        function flush() { if (id != "") print id "\t" name "\t" description "\t" class; id = "" }
        function value(line) { sub(/^[^=]*= "/, "", line); sub(/"$/, "", line); gsub(/[[:cntrl:]]/, " ", line); return line }
        /^\tid [0-9]+, type PipeWire:Interface:Node/ { flush(); id = $2; sub(/,/, "", id); name = description = class = ""; next }
        /^\tid / { flush(); next }
        /^[ *]\t\tnode\.name = "/ { name = value($0) }
        /^[ *]\t\tnode\.description = "/ { description = value($0) }
        /^[ *]\t\tmedia\.class = "/ { class = value($0) }
        END { flush() }'
}

# The capture devices (sources: sound cards, Bluetooth headsets, programs'
# virtual sources), as nodes_as_lines; not Murlane Microphone itself.
microphones_as_lines() {
    nodes_as_lines | awk -F '\t' -v own="$source_name" '($4 ~ /^Audio\/Source/ || $4 == "Audio/Duplex") && $2 != own'
}

microphone_present() { # node name
    microphones_as_lines | cut -f 2 | grep -q -x -F -e "$1"
}

# The node name of the default microphone, from the session manager's metadata.
default_microphone() {
    pw_ask pw-metadata -n default 0 default.audio.source |
        sed -n "s/.*value:'{ *\"name\" *: *\"\([^\"]*\)\" *}'.*/\1/p;T;q"
}

# The channel count of a node: audio.channels, which sound card nodes carry,
# or else the number of its output ports (a source made by a program).
node_channels() { # node name or id
    local channels
    channels="$(pw_ask pw-cli info "$1" | sed -n 's/^[*[:space:]]*audio\.channels = "\([0-9]*\)".*/\1/p;T;q')"
    if [ -z "$channels" ]; then
        channels="$(pw_ask pw-link --output | awk -v node="$1:" 'index($0, node) == 1' | grep -c -v ':monitor_')"
        [ "$channels" != 0 ] || channels=""
    fi
    echo "$channels"
}

# The channels for the virtual microphone, said and printed: the
# microphone's own count (1 or 2; its first two of more), else the saved
# count, else 2. Messages go to stderr: the count alone is the output.
count_channels() { # device (empty: the default microphone), 1 when PipeWire runs
    local microphone="$1" channels=""
    if [ "$2" = 1 ]; then
        [ -n "$microphone" ] || microphone="$(default_microphone)"
        if [ -n "$microphone" ] && valid_node_name "$microphone" && [ "$microphone" != "$source_name" ]; then
            channels="$(node_channels "$microphone")"
        fi
    fi
    case "$channels" in
        1 | 2) echo "Microphone ${microphone}: $channels channel(s)." >&2 ;;
        *)
            if [ "${channels:-0}" -gt 2 ] 2>/dev/null; then
                echo "Microphone ${microphone} has $channels channels: its first two are used (stereo)." >&2
                channels=2
            else
                channels="$(saved_channels)"
                if [ -z "$channels" ]; then
                    echo "Could not ask PipeWire for the microphone's channel count: stereo (give --channels 1 for a mono microphone)." >&2
                    channels=2
                fi
            fi
            ;;
    esac
    echo "$channels"
}

# The microphones as a table: node name, channels, description; * marks the default.
print_microphones() { # [node names to show: all when none]
    local default id name description class channels mark shown=0
    default="$(default_microphone)"
    while IFS=$'\t' read -r id name description class; do
        if [ $# -gt 0 ] && ! [[ " $* " == *" $name "* ]]; then
            continue
        fi
        if [ "$shown" = 0 ]; then
            printf '  %-44s %-8s %s\n' "NODE NAME" CHANNELS DESCRIPTION
            shown=1
        fi
        channels="$(node_channels "$name")"
        mark=" "
        [ "$name" = "$default" ] && mark="*"
        printf '%s %-44s %-8s %s\n' "$mark" "$name" "${channels:-?}" "$description"
    done < <(microphones_as_lines)
    [ "$shown" = 1 ] || echo "PipeWire has no microphone."
}

# The node name of the microphone that the user's text names: a node name,
# or a part of exactly one microphone's description (any case). Otherwise
# says why, with the list, and fails.
match_microphone() { # text
    local wanted="$1" id name description class exact="" found=()
    while IFS=$'\t' read -r id name description class; do
        [ "$name" = "$wanted" ] && exact="$name"
        [[ "${description,,}" == *"${wanted,,}"* ]] && found+=("$name")
    done < <(microphones_as_lines)
    if [ -n "$exact" ]; then
        echo "$exact"
        return 0
    fi
    if [ ${#found[@]} -eq 1 ] && valid_node_name "${found[0]}"; then
        echo "Microphone: ${found[0]}." >&2
        echo "${found[0]}"
        return 0
    fi
    if [ ${#found[@]} -gt 1 ]; then
        echo "$program: $(quoted "$wanted") is part of several microphones' descriptions; give more of one, or its node name:" >&2
        print_microphones "${found[@]}" >&2
    elif [ ${#found[@]} -eq 1 ]; then
        echo "$program: the microphone's node name $(quoted "${found[0]}") cannot be used (letters, digits and _ . : @ + - only)" >&2
    else
        echo "$program: no microphone is named $(quoted "$wanted") or has it in its description; the microphones are:" >&2
        print_microphones >&2
    fi
    return 1
}

# ------------------------------------------------------------------------------
# The running microphone's controls: the controls of its LV2 nodes, which are
# parameters of the filter's capture stream ("<stage>:<control>"): the mode
# ("murlane:mode") and, when the noise reduction is in the graph, its switch
# ("denoise:enabled").

# A control's value as pw-cli prints it (six decimals); nothing when the
# microphone does not run or its graph has no such control.
live_control_printed() { # stage:control
    pw_ask pw-cli enum-params "$capture_name" Props |
        awk -v name="String \"$1\"" 'found { if (sub(/^[[:space:]]*Float /, "")) print; exit } index($0, name) { found = 1 }'
}

live_mode_printed() { live_control_printed murlane:mode; }

# The running mode's name, "other (value)", or nothing when it does not run.
live_mode_name() {
    local printed k
    printed="$(live_mode_printed)"
    [ -n "$printed" ] || return 0
    for k in "${!mode_printed[@]}"; do
        if [ "$printed" = "${mode_printed[$k]}" ]; then
            echo "${mode_names[$k]}"
            return 0
        fi
    done
    echo "other ($printed)"
}

# Sets the mode of the running microphone; succeeds when it reads the new value back.
set_live_mode() { # index
    pw_ask pw-cli set-param "$capture_name" Props "{ params = [ \"murlane:mode\" ${mode_values[$1]} ] }" >/dev/null
    [ "$(live_mode_printed)" = "${mode_printed[$1]}" ]
}

# The running noise reduction: on, off, or nothing when it is not in the
# running graph (or the microphone does not run).
live_denoise() {
    case "$(live_control_printed denoise:enabled)" in
        1.000000) echo on ;;
        0.000000) echo off ;;
    esac
}

# Switches the running noise reduction on or off; succeeds when it reads the
# new state back (never where the stage is not in the running graph).
set_live_denoise() { # on or off
    local value=0
    [ "$1" = on ] && value=1
    [ -n "$(live_denoise)" ] || return 1
    pw_ask pw-cli set-param "$capture_name" Props "{ params = [ \"denoise:enabled\" $value ] }" >/dev/null
    [ "$(live_denoise)" = "$1" ]
}
