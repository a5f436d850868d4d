#!/usr/bin/env bash
# Makes the example lesson's sound files with espeak-ng and sox:
#   DIR/www/zel/audios/101_10_ringin.wav  the teacher's recording, served by the web server
#   DIR/voice/student.wav                 the sentence the virtual microphone replays
# Files already there and newer than this script are kept.
#   scripts/lesson-media.sh DIR
set -euo pipefail
dir="${1:?usage: lesson-media.sh DIR}"
self="$(realpath "$0")"

teacher_text="Welcome to lesson ten. Listen: the phone is ringing. \
The phone is ringing in the hall. Can you answer it, please?"
student_text="The phone is ringing in the hall. Can you answer it, please?"

# say VOICE SPEED TEXT OUT: speech as 16-bit mono PCM at 22050 samples per second.
say() {
  local voice="$1" speed="$2" text="$3" out="$4"
  local tmp="$out.tmp.wav"
  mkdir -p "$(dirname "$out")"
  espeak-ng -v "$voice" -s "$speed" -w "$tmp.raw.wav" "$text"
  # Normalised, with a short silence at both ends, in a plain PCM file the player reads.
  sox "$tmp.raw.wav" -r 22050 -c 1 -b 16 -e signed-integer "$tmp" \
    norm -1 pad 0.3 0.5
  rm -f "$tmp.raw.wav"
  mv "$tmp" "$out"
}

fresh() { [ -s "$1" ] && [ "$1" -nt "$self" ]; }

teacher="$dir/www/zel/audios/101_10_ringin.wav"
student="$dir/voice/student.wav"
fresh "$teacher" || say en-gb 140 "$teacher_text" "$teacher"
fresh "$student" || say en-us+f3 150 "$student_text" "$student"
