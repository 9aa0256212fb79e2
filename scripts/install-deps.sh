#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, when
# any is missing. As root it uses apt-get; otherwise it names the command.
set -eu

# To build and run.
build_packages=(
  build-essential cmake pkg-config
  libncurses-dev libsdl2-dev libadplug-dev libsndfile1-dev libasound2-dev zlib1g-dev console-setup-linux
  librtmidi-dev libjack-jackd2-dev
)
# To test and measure: the test and benchmark libraries, the sanitizer and
# fuzzer runtime, and what the end-to-end tests drive the program with (a
# JACK server for the MIDI port among them).
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  tmux python3 xvfb xdotool x11-apps imagemagick adplay jackd2
)
packages=("${build_packages[@]}" "${test_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "reggrid needs these Debian packages: ${missing[*]}" >&2
  echo "install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# jackd2 asks whether to give the audio group real-time priority; the tests
# run the server without it.
echo "jackd2 jackd/tweak_rt_limits boolean false" | debconf-set-selections
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
