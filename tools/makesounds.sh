#!/bin/bash
# Generates the game's sound samples with sox and writes data/sounds.cfg from the same table: the
# 66 numbered game sounds under packages/sounds/quill/ (a sound's number is its row below, so add
# new sounds at the end), the rpg module's samples under packages/sounds/free/ and packages/sounds/morv/,
# and the mixer tests' hum and tune. The outputs are committed, so running the game needs no sox;
# rerun after changing a recipe. Everything is made in a scratch folder first and moved into place
# only when every recipe succeeded, so a failed run leaves the committed files as they were.
# usage: tools/makesounds.sh [folder]   (the files go to <folder>/packages/sounds/ and <folder>/data/;
# the default folder is the source tree)
set -eu
cd "$(dirname "$0")/.."
dest="$(pwd)"
[ $# -gt 0 ] && dest="$1"
mkdir -p "$dest/packages/sounds" "$dest/data"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/quill" "$work/free" "$work/morv"
cfg="$work/sounds.cfg"
cat > "$cfg" <<'EOF'
// game sounds, written by tools/makesounds.sh: a sound's number is its place in this list, so add
// new sounds at the end; samples are looked up under packages/sounds/ as given, then with .wav, then with .ogg

EOF
n=0
# one sample; -R makes the noise repeatable, so a rerun gives the same wav bytes
# (8-bit at 11025 Hz keeps the committed set small; the three 16-bit samples are the mixer tests')
make() { local file=$1; shift; sox -R -n -r "${rate:-11025}" -c 1 -b "${bits:-8}" "$work/$file.wav" "$@"; }
# one numbered game sound: sample name, what it is, recipe
sound()
{
    local name=$1 what=$2; shift 2
    make "quill/$name" "$@"
    printf 'registersound "quill/%s" 0    // %d %s\n' "$name" "$n" "$what" >> "$cfg"
    n=$((n + 1))
}

rate=22050 bits=16 sound jump "jump" synth 0.15 sine 300-900 fade q 0.01 0.15 0.06 vol 0.5
rate=22050 bits=16 sound land "land" synth 0.12 brownnoise lowpass 400 fade q 0 0.12 0.1 vol 0.8
sound rifle "rifle shot" synth 0.35 whitenoise synth 0.35 sine mix 1800-200 highpass 900 fade q 0 0.35 0.3 vol 0.5
sound punch "punch" synth 0.1 brownnoise lowpass 300 synth 0.1 sine mix 90-40 fade q 0 0.1 0.08 vol 0.9
sound shotgun "shotgun" synth 0.45 pinknoise lowpass 1800 synth 0.45 sine mix 70-35 fade q 0 0.45 0.4 vol 0.9
sound chaingun "chaingun" synth 0.09 whitenoise bandpass 1500 800 fade q 0 0.09 0.07 vol 0.8
sound rocketlaunch "rocket launch" synth 0.5 brownnoise synth 0.5 sawtooth mix 120-400 lowpass 1200 fade q 0.05 0.5 0.3 vol 0.8
sound explosion "explosion" synth 0.9 brownnoise lowpass 250 synth 0.9 sine mix 50-25 fade q 0 0.9 0.8 vol 0.95
rate=22050 bits=16 sound click "weapon switch" synth 0.03 square 2000 fade q 0 0.03 0.02 vol 0.3
sound ammo "ammunition pick-up" synth 0.12 square 600 synth 0.12 square mix 900 fade q 0 0.12 0.05 vol 0.3
sound health "health pick-up" synth 0.25 sine 520-1040 fade q 0.01 0.25 0.1 vol 0.5
sound armour "armour pick-up" synth 0.3 triangle 300 synth 0.3 triangle mix 450 tremolo 12 fade q 0 0.3 0.15 vol 0.5
sound quadfire "quad damage" synth 0.2 square 1200-200 synth 0.2 sine mix 100 fade q 0 0.2 0.15 vol 0.35
sound itemspawn "item appears" synth 0.3 sine 1200-1800 tremolo 30 fade q 0.05 0.3 0.15 vol 0.4
sound teleport "teleport" synth 0.4 sine 200-1600 tremolo 20 fade q 0.02 0.4 0.1 vol 0.5
sound noammo "out of ammunition" synth 0.05 square 300 : synth 0.05 square 250 vol 0.3
sound quadover "quad damage is over" synth 0.5 sawtooth 900-150 tremolo 8 fade q 0 0.5 0.2 vol 0.4
sound pain1 "pain" synth 0.2 sawtooth 500-250 fade q 0 0.2 0.1 vol 0.4
sound pain2 "pain" synth 0.22 sawtooth 600-280 tremolo 25 fade q 0 0.22 0.1 vol 0.4
sound pain3 "pain" synth 0.18 square 450-220 fade q 0 0.18 0.1 vol 0.3
sound pain4 "pain" synth 0.25 sawtooth 420-300 synth 0.25 sine mix 200 fade q 0 0.25 0.12 vol 0.4
sound pain5 "pain" synth 0.2 triangle 700-320 tremolo 15 fade q 0 0.2 0.1 vol 0.5
sound painself "own pain" synth 0.25 sawtooth 380-190 lowpass 1500 fade q 0 0.25 0.15 vol 0.5
sound death1 "death" synth 0.6 sawtooth 400-80 fade q 0 0.6 0.3 vol 0.4
sound death2 "death" synth 0.6 square 350-60 tremolo 6 fade q 0 0.6 0.3 vol 0.3
sound launch "grenade and fireball launch" synth 0.2 brownnoise synth 0.2 sine mix 250-500 lowpass 900 fade q 0 0.2 0.15 vol 0.8
sound bounce "bounce" synth 0.06 sine 180-90 fade q 0 0.06 0.05 vol 0.7
sound splashin "into liquid" synth 0.35 pinknoise highpass 800 fade q 0.02 0.35 0.25 vol 0.6
sound splashout "out of liquid" synth 0.25 pinknoise bandpass 1200 600 fade q 0.05 0.25 0.15 vol 0.5
sound alert1 "a monster notices its enemy" synth 0.3 sawtooth 150-300 synth 0.3 sine mix 75 fade q 0.02 0.3 0.1 vol 0.5
sound alert2 "a monster notices its enemy" synth 0.35 square 220-180 tremolo 9 fade q 0.02 0.35 0.1 vol 0.35
sound entitynoise "entity noise" synth 0.08 sine 1000 synth 0.08 sine mix 1500 fade q 0 0.08 0.04 vol 0.4
sound ogropain "ogro pain" synth 0.3 sawtooth 180-110 lowpass 800 fade q 0 0.3 0.15 vol 0.6
sound rhinopain "rhino pain" synth 0.25 square 260-150 lowpass 1000 fade q 0 0.25 0.12 vol 0.25
sound rhinodeath "rhino death" synth 0.7 square 240-50 lowpass 900 fade q 0 0.7 0.4 vol 0.25
sound ratpain "ratamahatta pain" synth 0.15 sawtooth 1400-900 fade q 0 0.15 0.08 vol 0.3
sound ratdeath "ratamahatta death" synth 0.5 sawtooth 1300-300 tremolo 20 fade q 0 0.5 0.25 vol 0.3
sound slithpain "slith pain" synth 0.3 pinknoise bandpass 2500 800 synth 0.3 sine mix 600-400 fade q 0 0.3 0.15 vol 0.4
sound slithdeath "slith death" synth 0.7 pinknoise bandpass 2000 900 synth 0.7 sine mix 500-120 fade q 0 0.7 0.4 vol 0.4
sound bauulpain "bauul pain" synth 0.4 sawtooth 90-60 synth 0.4 brownnoise mix lowpass 500 fade q 0 0.4 0.2 vol 0.8
sound bauuldeath "bauul death" synth 1.0 sawtooth 100-30 synth 1.0 brownnoise mix lowpass 400 fade q 0 1.0 0.6 vol 0.8
sound hellpigpain "hellpig pain" synth 0.2 square 700-400 tremolo 40 fade q 0 0.2 0.1 vol 0.3
sound hellpigdeath "hellpig death" synth 0.5 square 650-150 tremolo 30 fade q 0 0.5 0.3 vol 0.3
sound knightpain "knight pain" synth 0.25 triangle 330-250 synth 0.25 square mix 165 fade q 0 0.25 0.12 vol 0.4
sound knightdeath "knight death" synth 0.8 triangle 300-70 synth 0.8 square mix 150-35 fade q 0 0.8 0.5 vol 0.4
sound goblinpain "goblin and spider pain" synth 0.15 sawtooth 900-600 tremolo 18 fade q 0 0.15 0.08 vol 0.35
sound goblindeath "goblin and spider death" synth 0.45 sawtooth 850-200 fade q 0 0.45 0.25 vol 0.35
sound bite "bite" synth 0.1 whitenoise lowpass 1500 synth 0.1 square mix 200 fade q 0 0.1 0.06 vol 0.6
sound iceball "iceball" synth 0.3 sine 2000-800 tremolo 35 fade q 0.02 0.3 0.2 vol 0.35
sound slimeball "slimeball" synth 0.3 brownnoise synth 0.3 sine mix 300-150 tremolo 14 fade q 0.02 0.3 0.2 vol 0.6
sound jumppad "jump pad" synth 0.3 sine 150-1200 synth 0.3 square mix 75-600 fade q 0 0.3 0.15 vol 0.35
sound pistol "pistol" synth 0.15 whitenoise lowpass 3000 synth 0.15 sine mix 900-300 fade q 0 0.15 0.12 vol 0.6
sound basecaptured "base captured" synth 0.15 sine 523 : synth 0.15 sine 659 : synth 0.3 sine 784 vol 0.5
sound baselost "base lost" synth 0.15 sine 784 : synth 0.15 sine 659 : synth 0.3 sine 523 vol 0.5
sound invasion "the invasion begins" synth 0.8 sawtooth 110 synth 0.8 sawtooth mix 165 tremolo 4 fade q 0.1 0.8 0.3 vol 0.3
sound boost "health boost" synth 0.35 sine 400-1600 synth 0.35 sine mix 800-3200 fade q 0.01 0.35 0.15 vol 0.4
sound boostcoming "health boost coming" synth 0.2 triangle 880 : synth 0.2 triangle 1100 : synth 0.2 triangle 880 vol 0.4
sound quad "got quad damage" synth 0.6 square 100-400 synth 0.6 sine mix 50-200 tremolo 10 fade q 0 0.6 0.3 vol 0.35
sound quadcoming "quad damage coming" synth 0.2 square 330 : synth 0.2 square 440 : synth 0.2 square 330 vol 0.25
sound respawnpoint "respawn point set" synth 0.4 sine 660 synth 0.4 sine mix 990 tremolo 6 fade q 0.02 0.4 0.2 vol 0.4
sound flagtaken "flag taken" synth 0.2 square 660 : synth 0.2 square 440 : synth 0.2 square 660 vol 0.25
sound flagdropped "flag dropped" synth 0.25 square 440-220 : synth 0.15 square 220 vol 0.25
sound flagreturned "flag returned" synth 0.15 triangle 440 : synth 0.15 triangle 554 : synth 0.2 triangle 659 vol 0.45
sound flagscored "flag scored" synth 0.12 sine 523 : synth 0.12 sine 659 : synth 0.12 sine 784 : synth 0.3 sine 1046 vol 0.5
sound flagreset "flag reset" synth 0.3 sine 600-300 tremolo 16 : synth 0.2 sine 300 vol 0.45
sound outoflava "out of lava" synth 0.4 brownnoise highpass 300 synth 0.4 sine mix 90-180 fade q 0.02 0.4 0.3 vol 0.6
[ "$n" = 66 ] || { echo "makesounds: $n game sounds, expected 66" >&2; exit 1; }

# the rpg module's named samples
make free/splash1 synth 0.35 pinknoise highpass 700 synth 0.35 sine mix 200-120 fade q 0.02 0.35 0.25 vol 0.6
make free/splash2 synth 0.3 pinknoise bandpass 900 500 fade q 0.05 0.3 0.2 vol 0.5
make free/rumble synth 0.8 brownnoise lowpass 120 tremolo 3 fade q 0.1 0.8 0.3 vol 0.9
make morv/jump synth 0.15 triangle 250-750 fade q 0.01 0.15 0.06 vol 0.5
make morv/land synth 0.1 brownnoise lowpass 300 synth 0.1 sine mix 80 fade q 0 0.1 0.08 vol 0.8

# a one-second hum: long enough to still be playing while tests look at the mixer; also the
# sample that exists only as .ogg, and a short piece of music (ogg streams get a new serial number
# on every run, so these two are only rewritten when missing)
for ogg in hum tune; do [ -f "$dest/packages/sounds/quill/$ogg.ogg" ] && cp "$dest/packages/sounds/quill/$ogg.ogg" "$work/quill/"; done
[ -f "$work/quill/hum.ogg" ] || sox -R -n -r 22050 -c 1 "$work/quill/hum.ogg" synth 1.0 sine 110 synth 1.0 sine mix 165 fade q 0.05 1.0 0.05 vol 0.4
[ -f "$work/quill/tune.ogg" ] || sox -R -n -r 22050 -c 1 "$work/quill/tune.ogg" synth 0.15 sine 523 : synth 0.15 sine 659 : synth 0.2 sine 784 vol 0.4

# every recipe succeeded: replace the committed files
for d in quill free morv; do
    rm -rf "$dest/packages/sounds/$d.new"
    cp -r "$work/$d" "$dest/packages/sounds/$d.new"
    rm -rf "$dest/packages/sounds/$d"
    mv "$dest/packages/sounds/$d.new" "$dest/packages/sounds/$d"
done
cp "$cfg" "$dest/data/sounds.cfg.new" && mv "$dest/data/sounds.cfg.new" "$dest/data/sounds.cfg"
