# murlane-mic: the PipeWire configuration that the microphone's own process
# runs (pipewire -c): a client of the user's PipeWire that loads the filter
# chain, with two nodes:
#
#   murlane_microphone.capture  (Stream/Input/Audio) the microphone side: the
#       default microphone, or the one named by target.object. Passive: it
#       does not keep the microphone running by itself.
#   murlane_microphone  (Audio/Source, "Murlane Microphone") the virtual microphone.
#
# The graph is a row of stages, each an LV2 plug-in with two audio inputs and
# two outputs, run in the order graph_stages prints: the microphone goes into
# the first stage, each stage's outputs into the next one's inputs, and the
# last one's outputs are the virtual microphone. A stage is its node name in
# the graph, and its plug-in, ports and controls in the tables below; a
# control of a stage is set live as "<stage>:<control>" on the capture node.
# A mono microphone feeds both inputs of the first stage (through a copy
# node, which the filter chain skips at the graph's input), and the last
# stage's first output is the virtual microphone's one channel.
#
# The stages: "denoise" (the noise reduction's plug-in, when it is on at the
# start; its "enabled" control switches it live, and off it passes the
# input through with the same delay) and "murlane" (the effect, its "mode").
#
# Sourced by murlane-mic. Every value written here is a constant of these
# tables or a setting that has been checked (a mode's value, a node name
# matching valid_node_name, 1 or 2): none can hold a quote or a brace.

declare -A stage_plugin=([denoise]="$denoise_lv2_uri" [murlane]="$lv2_uri")
declare -A stage_inputs=([denoise]="audio_in_1 audio_in_2" [murlane]="audio_in_1 audio_in_2")
declare -A stage_outputs=([denoise]="audio_out_1 audio_out_2" [murlane]="audio_out_1 audio_out_2")

# The stages in signal order: the noise reduction in front when it is on.
graph_stages() { # denoise (on or off)
    if [ "$1" = on ]; then
        echo denoise murlane
    else
        echo murlane
    fi
}

# A stage's controls, as the filter graph writes them.
stage_controls() { # stage, mode index
    case "$1" in
        denoise) printf '"enabled" = 1' ;;
        murlane) printf '"mode" = %s' "${mode_values[$2]}" ;;
    esac
}

# The PipeWire configuration for these settings.
graph_config() { # mode index, device (empty: the default microphone), channels, denoise (on or off)
    local index="$1" device="$2" channels="$3"
    local stages nodes="" links="" inputs="" outputs="" previous="" stage from to port k
    read -r -a stages <<<"$(graph_stages "$4")"

    if [ "$channels" = 1 ]; then
        nodes+="
                    { type = builtin name = split label = copy }"
    fi
    for stage in "${stages[@]}"; do
        nodes+="
                    {   type    = lv2
                        name    = $stage
                        plugin  = \"${stage_plugin[$stage]}\"
                        control = { $(stage_controls "$stage" "$index") }
                    }"
        read -r -a to <<<"${stage_inputs[$stage]}"
        if [ -n "$previous" ]; then
            read -r -a from <<<"${stage_outputs[$previous]}"
            for k in 0 1; do
                links+="
                    { output = \"$previous:${from[$k]}\" input = \"$stage:${to[$k]}\" }"
            done
        elif [ "$channels" = 1 ]; then
            for port in "${to[@]}"; do
                links+="
                    { output = \"split:Out\" input = \"$stage:$port\" }"
            done
            inputs="\"split:In\""
        else
            inputs="\"$stage:${to[0]}\" \"$stage:${to[1]}\""
        fi
        previous="$stage"
    done
    read -r -a from <<<"${stage_outputs[$previous]}"
    if [ "$channels" = 1 ]; then
        outputs="\"$previous:${from[0]}\""
    else
        outputs="\"$previous:${from[0]}\" \"$previous:${from[1]}\""
    fi

    local position="[ FL FR ]"
    [ "$channels" = 1 ] && position="[ MONO ]"
    local target="#target.object = \"\""
    [ -n "$device" ] && target="target.object = \"$device\""

    cat <<EOF
# Murlane Microphone: the PipeWire client that runs the $plugin_name LV2
# plug-in on the microphone. Made by murlane-mic from $settings_file
# each time it starts; changes made here do not last.
context.properties = {
    log.level = 2
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.*       = support/libspa-support
}
context.modules = [
    {   name = libpipewire-module-rt
        args = { nice.level = -11 }
        flags = [ ifexists nofail ]
    }
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-adapter }
    # Without nofail: a plug-in that cannot be loaded ends this process
    # (PipeWire itself is not concerned), with the reason in its log.
    {   name = libpipewire-module-filter-chain
        args = {
            node.description = "Murlane Microphone"
            media.name       = "Murlane Microphone"
            audio.channels   = $channels
            audio.position   = $position
            filter.graph = {
                nodes = [$nodes
                ]
                links = [$links
                ]
                inputs  = [ $inputs ]
                outputs = [ $outputs ]
            }
            capture.props = {
                node.name    = "$capture_name"
                node.passive = true
                $target
            }
            playback.props = {
                node.name   = "$source_name"
                media.class = Audio/Source
            }
        }
    }
]
EOF
}
