#!/usr/bin/env bash
# Writes the preview image beside each shipped map (packages/base/<map>.jpg, which the loading screen
# shows while the map loads): the program itself, built like the other generators, loads the map in
# its own game module under a virtual X server, stands where the game's first spawn puts it, takes a
# screenshot without the HUD, and tools/genpreview.cpp makes the 256 by 256 JPEG of it. A drawn
# picture differs a little from one machine's GL to another's, so the committed images are not
# compared byte for byte; rerun this after a map's generator changes it (tools/genmap.sh).
# usage: tools/genpreviews.sh [map stem...]   (default: every packages/base/*.ogz)
set -eu
cd "$(dirname "$0")/.."
# Xvfb for the program's window; libjpeg comes with SDL_image's development files
tools/deps.sh test
genpreview="$(tools/buildtool.sh qm_genpreview)"
build="${QM_TOOLS_BUILD:-build-tools}"
cmake --build "$build" -j"$(nproc)" --target quillmarrow > /dev/null
program="$PWD/$build/quillmarrow"

maps=("$@")
if [ ${#maps[@]} -eq 0 ]; then
  for f in packages/base/*.ogz; do
    maps+=("base/$(basename "$f" .ogz)")
  done
fi

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
for map in "${maps[@]}"; do
  file="packages/$map.ogz"
  # the game the map was made for: the identifier after the 196-byte header, one length byte first
  length=$(gzip -dc "$file" | head -c 197 | tail -c 1 | od -An -tu1 | tr -d ' ')
  game=$(gzip -dc "$file" | head -c $((197 + length)) | tail -c "$length")
  # the picture is of the world alone: the fps game opens its main menu at the first map and holds its
  # gun in view, the rpg game its sword, which it puts away only in edit mode
  shot="sleep 1500 [screenshot preview.bmp; sleep 100 [quit]]"
  case "$game" in
    fps) script="startmenu 0; hidehud 1; hudgun 0; $shot" ;;
    rpg) script="hidehud 1; edittoggle; $shot" ;;
    *) script="hidehud 1; $shot" ;;
  esac
  rm -f "$home/preview.bmp"
  SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11 xvfb-run -a -s "-screen 0 1024x768x24 -noreset" \
    "$program" -q"$home" -t0 -w512 -h512 -g"$game" -l"$map" -x"$script" > "$home/run.log" 2>&1 || true
  if [ ! -s "$home/preview.bmp" ]; then
    echo "genpreviews: no screenshot of $map; the program said:" >&2
    cat "$home/run.log" >&2
    exit 1
  fi
  "$genpreview" "$home/preview.bmp" "packages/$map.jpg"
done
