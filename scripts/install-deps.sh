#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent: checks first, installs only what is missing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git clang libclang-rt-14-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the script test movies' runner (tests/movies/moviecheck.py)
  python3
  # imaging layer
  libpng-dev libjpeg-dev zlib1g-dev
  # benchmark-only peers
  libdeflate-dev liblz4-dev libspng-dev libqoi-dev
  # the rasteriser's benchmark peer (the player itself never links it)
  libcairo2-dev
  # the GIF library: the imaging tests' independent GIF writer and reader, and a benchmark peer
  # (the imaging layer reads GIF itself)
  libgif-dev
  # embedded video in movies: the decoders of its codecs
  libavcodec-dev libavutil-dev libswscale-dev
  # the script engine's benchmark peer: Duktape's `duk` command
  duktape
  # the Debian package: dpkg-shlibdeps, and the file utility CPack runs on the binaries
  dpkg-dev file
  # Java side
  openjdk-17-jdk-headless junit5
  # Swing windows for the desktop components and viewers, tested on a virtual X server
  openjdk-17-jre xvfb xauth
  # third-party movies for the player's tests and benchmark: FreeHEP records Java2D drawing as SWF
  libfreehep-graphicsio-swf-java libfreehep-graphicsio-java libfreehep-graphicsbase-java
  libfreehep-graphics2d-java libfreehep-io-java libfreehep-util-java
  # text and fonts for the animation host
  libfreetype-dev libfontconfig-dev libharfbuzz-dev fontconfig
  fonts-liberation fonts-ipafont-gothic locales
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  run=()
else
  run=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${run[@]}" apt-get update -qq
"${run[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
