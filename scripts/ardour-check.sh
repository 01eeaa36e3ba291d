#!/usr/bin/env bash
# Runs the installed plug-in in a real DAW, Debian's Ardour 7 (headless:
# ardour7-lua with its dummy audio backend), in each format Ardour loads
# (LV2, VST3, VST2), renders a voice through it in every mode and compares
# the result with murlane-render's rendering of the same file.
#
#   bash scripts/ardour-check.sh [--root DIR] [--lead SECONDS] [--keep]
#
#   --root DIR   use the plug-ins installed under DIR (DIR/usr/lib/lv2, .../vst3,
#                .../lxvst), e.g. "/" after installing the Debian package, or a
#                folder the package was unpacked into. Without it, the build in
#                ./build is installed into a scratch folder and used from there.
#   --lead S     seconds of silence before the voice in the take (default 90)
#   --keep       keep the scratch folder (session, exports, renderings)
#
# Ardour and its settings are kept away from the user's own: the scratch
# folder is its home. Not part of the test command (Ardour is large); needs
# ardour (ardour7-lua), python3 and a build in ./build.
#
# How: Ardour cannot import audio without its window, so a first Ardour run
# records a take of the right length from the silent dummy input, the take's
# files are then replaced by the test voice, and a second run loads the
# session, inserts the plug-in in each format and mode and exports the track.
# Ardour runs its tracks' plug-ins all the time the session is open, also on
# silence while the transport stands and during the export's pre-roll; the
# renderer starts the plug-in fresh. The plug-in's state (filters, gate and
# compressor levels) therefore differs at the start of the export, and the
# outputs are identical only once that state has settled. The script reports
# from which moment on every sample is identical.
set -euo pipefail
cd "$(dirname "$0")/.."
root_dir="$(pwd)"

install_root=""
keep=""
lead=90
while [ $# -gt 0 ]; do
    case "$1" in
        --root) install_root="$(cd "$2" && pwd)"; shift 2 ;;
        --lead) lead="$2"; shift 2 ;;
        --keep) keep=1; shift ;;
        -h|--help) sed -n '2,/^set -euo/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "unknown argument: $1 (see --help)" >&2; exit 2 ;;
    esac
done

for tool in ardour7-lua python3; do
    command -v "$tool" >/dev/null || { echo "error: $tool is needed (apt-get install ardour python3)" >&2; exit 1; }
done

render="$root_dir/build/tools/render/murlane-render"
demo_voice="$root_dir/build/tools/render/murlane-demo-voice"
for tool in "$render" "$demo_voice"; do
    [ -x "$tool" ] || { echo "error: $tool is missing: build first (bash scripts/main.sh)" >&2; exit 1; }
done

work="$(mktemp -d /tmp/murlane-ardour.XXXXXX)"
if [ -z "$keep" ]; then
    trap 'rm -rf "$work"' EXIT
fi

if [ -z "$install_root" ]; then
    install_root="$work/root"
    DESTDIR="$install_root" cmake --install build --prefix /usr >/dev/null
fi

lv2_dir="$install_root/usr/lib/lv2"
vst3_bundle="$install_root/usr/lib/vst3/Tavrik Murlane.vst3"
vst2_binary="$install_root/usr/lib/lxvst/Tavrik Murlane.so"
for installed in "$lv2_dir/Tavrik Murlane.lv2" "$vst3_bundle" "$vst2_binary"; do
    [ -e "$installed" ] || { echo "error: not installed: $installed" >&2; exit 1; }
done

export HOME="$work/home"
export LV2_PATH="$lv2_dir"
export VST3_PATH="$(dirname "$vst3_bundle")"
export LXVST_PATH="$(dirname "$vst2_binary")"
mkdir -p "$HOME/.config/ardour7/export" "$work/exports" "$work/renders"

# Ardour knows VST plug-ins only from its scanners' caches.
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f -q "$vst3_bundle"
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst-scanner -f -q "$vst2_binary"

# Exports as 32-bit float WAV (Ardour's own "BWAV 32float" format).
preset_id="6d1f0c52-8a47-4a55-9a3e-5b0f2f3c7a11"
cat >"$HOME/.config/ardour7/export/murlane-check.preset" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="$preset_id" name="Murlane check: 32-bit float WAV">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="0" path="$work/exports"/>
    <Field name="label" enabled="1"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="0"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
EOF

rate=48000
"$demo_voice" "$work/voice.wav" >/dev/null
voice_seconds="$(python3 - "$work/voice.wav" <<'EOF'
import struct, sys
data = open(sys.argv[1], 'rb').read()
i = 12
while i < len(data):
    chunk, size = data[i:i+4], struct.unpack('<I', data[i+4:i+8])[0]
    if chunk == b'data':
        print(size // 8 // 48000 + 2)
    i += 8 + size + (size & 1)
EOF
)"

take_seconds=$((lead + voice_seconds))
# The dummy backend runs ten times faster than real time while recording.
speed=10
echo "Recording a take of about ${take_seconds} s in Ardour (dummy backend at ${speed}x speed) ..."
cat >"$work/record.lua" <<EOF
local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
backend:set_driver ("${speed}x Speed")
backend:set_sample_rate ($rate) -- so that the session does not restart the engine at normal speed
AudioEngine:start (false)
assert (create_session ("$work/session", "check", $rate), "cannot create the session")
local track = Session:new_audio_track (2, 2, nil, 1, "Voice", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false):front()
track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
Session:maybe_enable_record (false)
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep ($take_seconds * 1500000 / $speed) -- the backend keeps up only most of the speed
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (500000)
Session:save_state ("", false, false, false, false, false)
close_session ()
EOF
ardour7-lua "$work/record.lua" >"$work/record.log" 2>&1 || { cat "$work/record.log" >&2; exit 1; }

# The take's two files become the voice after the lead of silence, padded
# with silence to the take's length. Ardour fades a track in when its
# transport starts (4096 frames): on the silence, that changes nothing.
python3 - "$work/voice.wav" "$work/input.wav" "$work/session/interchange" "$lead" <<'EOF'
import glob, os, struct, sys

def read(path):
    data = open(path, 'rb').read()
    i, fmt = 12, None
    while i < len(data):
        chunk, size = data[i:i+4], struct.unpack('<I', data[i+4:i+8])[0]
        if chunk == b'fmt ':
            fmt = struct.unpack('<HHIIHH', data[i+8:i+24])
        elif chunk == b'data':
            return fmt, data[i+8:i+8+size]
        i += 8 + size + (size & 1)

def write(path, channels, frames):
    body = b''.join(frames)
    fmt = struct.pack('<HHIIHH', 3, channels, 48000, 48000 * 4 * channels, 4 * channels, 32)
    riff = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(body)) + body
    open(path, 'wb').write(b'RIFF' + struct.pack('<I', len(riff)) + riff)

voice_fmt, voice = read(sys.argv[1])
assert voice_fmt[0] == 3 and voice_fmt[1] == 2 and voice_fmt[5] == 32, 'the demo voice is not 32-bit float stereo'
takes = sorted(glob.glob(os.path.join(sys.argv[3], '*', 'audiofiles', '*%L.wav'))) + sorted(glob.glob(os.path.join(sys.argv[3], '*', 'audiofiles', '*%R.wav')))
assert len(takes) == 2, 'expected one stereo take, found %s' % takes
take_fmt, take = read(takes[0])
length = len(take) // (take_fmt[5] // 8)
voice_frames = len(voice) // 8
lead = int(sys.argv[4]) * 48000
assert lead + voice_frames <= length, 'the take is shorter than the voice'
silence = b'\0\0\0\0'
tail = length - lead - voice_frames
left = [silence] * lead + [voice[8*k:8*k+4] for k in range(voice_frames)] + [silence] * tail
right = [silence] * lead + [voice[8*k+4:8*k+8] for k in range(voice_frames)] + [silence] * tail
write(takes[0], 1, left)
write(takes[1], 1, right)
write(sys.argv[2], 2, [l + r for l, r in zip(left, right)])
print('take: %.2f s: %d s of silence, the voice (%.2f s), silence' % (length / 48000, lead // 48000, voice_frames / 48000))
EOF

modes=(bypass Gentle Medium Powerful)
for mode in "${modes[@]}"; do
    "$render" --mode "$mode" "$work/input.wav" "$work/renders/$mode.wav"
done

echo "Exporting the take through the plug-in in each format and mode ..."
# One Ardour run per export: Ardour 7.3 exports nothing the second time one of
# its export objects is used, and corrupts its heap when the objects its Lua
# hands out are collected after the session closed (with or without a plug-in).
export_one() { # <format> <plug-in id> <Ardour's plug-in type> <mode> <mode index>
    cat >"$work/export.lua" <<EOF
AudioEngine:set_backend ("None (Dummy)", "", ""):set_sample_rate ($rate)
AudioEngine:start (false)
assert (load_session ("$work/session", "check"), "cannot load the session")
-- Everything Ardour hands out is dropped before the session closes (below).
do
local track = Session:route_by_name ("Voice"):to_track ()
local region
for r in track:playlist ():region_list ():iter () do region = r end

local proc = ARDOUR.LuaAPI.new_plugin (Session, "$2", ARDOUR.PluginType.$3, "")
assert (not proc:isnil (), "cannot load the $1 plug-in")
assert (track:add_processor_by_index (proc, 0, nil, true) == 0)

-- The mode control, by Ardour's number: it counts the plug-in's control
-- ports, inputs and outputs alike.
local plugin = proc:to_insert ():plugin (0)
local which, control = -1, 0
for i = 0, plugin:parameter_count () - 1 do
    if plugin:parameter_is_control (i) then
        if plugin:parameter_is_input (i) and plugin:parameter_label (i) == "Mode" then which = control end
        control = control + 1
    end
end
assert (which >= 0, "no Mode control in the $1 plug-in")
assert (ARDOUR.LuaAPI.set_processor_param (proc, which, $5 / 9), "cannot set the mode")

local export = Session:simple_export ()
export:set_name ("$1-$4")
export:set_folder ("$work/exports")
export:set_range (region:position ():samples (), region:position ():samples () + region:length ():samples ())
assert (export:set_preset ("$preset_id"), "no export preset")
assert (export:run_export (), "export failed")
end
collectgarbage ()
close_session ()
EOF
    # Ardour 7.3's headless export now and then corrupts its own heap and
    # dies (also with no plug-in on the track, or with Ardour's own
    # compressor): such a run is repeated.
    local attempt
    for attempt in 1 2 3 4 5 6 7 8; do
        rm -f "$work/exports/export.wav"
        if ardour7-lua "$work/export.lua" >"$work/export.log" 2>&1 && [ -s "$work/exports/export.wav" ]; then
            mv "$work/exports/export.wav" "$work/exports/$1-$4.wav"
            return
        fi
        ardour_crashes=$((ardour_crashes + 1))
    done
    cat "$work/export.log" >&2
    echo "error: Ardour failed to export $1 $4 eight times" >&2
    exit 1
}
ardour_crashes=0

for format in "LV2 https://www.tavrik-audio.com/plugins/murlane LV2" \
              "VST3 5653544C62627074617672696B206D75 VST3" \
              "VST2 1281516144 LXVST"; do
    read -r name id type <<<"$format"
    for index in "${!modes[@]}"; do
        export_one "$name" "$id" "$type" "${modes[$index]}" "$index"
    done
done

if [ "$ardour_crashes" -gt 0 ]; then
    echo "(Ardour died during $ardour_crashes export run(s), a fault of its own; those runs were repeated)"
fi

python3 - "$work" "${modes[@]}" <<'EOF'
import struct, sys

def samples(path):
    data = open(path, 'rb').read()
    i = 12
    while i < len(data):
        chunk, size = data[i:i+4], struct.unpack('<I', data[i+4:i+8])[0]
        if chunk == b'fmt ':
            fmt = struct.unpack('<HHIIHH', data[i+8:i+24])
            assert fmt[0] == 3 and fmt[5] == 32, path + ' is not 32-bit float'
        elif chunk == b'data':
            return fmt[1], struct.unpack('<%df' % (size // 4), data[i+8:i+8+size])
        i += 8 + size + (size & 1)

work, modes = sys.argv[1], sys.argv[2:]
failed = False
print('%-6s %-9s %10s %18s %s' % ('format', 'mode', 'frames', 'identical from', 'differing frames before'))
for fmt in ('LV2', 'VST3', 'VST2'):
    for mode in modes:
        channels, rendered = samples('%s/renders/%s.wav' % (work, mode))
        _, exported = samples('%s/exports/%s-%s.wav' % (work, fmt, mode))
        frames = len(rendered) // channels
        if len(exported) != len(rendered):
            print('%-6s %-9s length %d, renderer %d' % (fmt, mode, len(exported) // channels, frames))
            failed = True
            continue
        # Numerically equal (Ardour's mix bus turns -0 into +0).
        differs = [k for k in range(frames) if any(exported[k*channels + c] != rendered[k*channels + c] for c in range(channels))]
        settled = differs[-1] + 1 if differs else 0
        print('%-6s %-9s %10d %16.3f s %d' % (fmt, mode, frames, settled / 48000, len(differs)))
        if settled > frames // 2:
            failed = True
print('RESULT: ' + ('FAILED: an export did not settle to the renderer\'s output' if failed else
                    'every export equals the renderer\'s output from the moment shown on'))
sys.exit(1 if failed else 0)
EOF
