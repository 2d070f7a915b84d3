#!/bin/sh
# Generates the game's own sound samples with sox into packages/sounds/quill/.
# The outputs are committed, so running the game needs no sox; rerun after changing a recipe.
set -e
cd "$(dirname "$0")/.."
out=packages/sounds/quill
mkdir -p "$out"
# -R: repeatable noise, so a rerun gives the same wav bytes (ogg streams get a new serial number)
gen() { name=$1; shift; sox -R -n -r 22050 -c 1 -b 16 "$out/$name" "$@"; }

gen jump.wav      synth 0.15 sine 300-900 fade q 0.01 0.15 0.06 vol 0.5
gen land.wav      synth 0.12 brownnoise lowpass 400 fade q 0 0.12 0.1 vol 0.8
gen shot.wav      synth 0.25 whitenoise lowpass 3000 fade q 0 0.25 0.22 vol 0.7
gen heavyshot.wav synth 0.4 brownnoise synth 0.4 sine mix 60-30 fade q 0 0.4 0.35 vol 0.9
gen zap.wav       synth 0.2 square 1200-200 fade q 0 0.2 0.15 vol 0.3
gen pickup.wav    synth 0.1 sine 880 synth 0.1 sine mix 1320 fade q 0 0.1 0.05 vol 0.5
gen pain.wav      synth 0.2 sawtooth 500-250 fade q 0 0.2 0.1 vol 0.4
gen death.wav     synth 0.5 sawtooth 400-80 fade q 0 0.5 0.3 vol 0.4
gen splash.wav    synth 0.3 pinknoise highpass 800 fade q 0.02 0.3 0.25 vol 0.6
gen teleport.wav  synth 0.4 sine 200-1600 tremolo 20 fade q 0.02 0.4 0.1 vol 0.5
gen alarm.wav     synth 0.2 square 660 synth 0.2 square 440 : synth 0.2 square 660 vol 0.25
gen click.wav     synth 0.03 square 2000 fade q 0 0.03 0.02 vol 0.3
# a one-second hum: long enough to still be playing while tests look at the mixer; also the
# sample that exists only as .ogg, and a short piece of music
sox -R -n -r 22050 -c 1 "$out/hum.ogg" synth 1.0 sine 110 synth 1.0 sine mix 165 fade q 0.05 1.0 0.05 vol 0.4
sox -R -n -r 22050 -c 1 "$out/tune.ogg" synth 0.15 sine 523 : synth 0.15 sine 659 : synth 0.2 sine 784 vol 0.4
