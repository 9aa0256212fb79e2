#!/usr/bin/env bash
# How much of one core the window front end takes while the editor waits for
# a click: 3 seconds under a private Xvfb, with the sound off. Target: 1 %.
# Usage: bench/window_idle.sh BUILD_DIR
source "$(dirname "$0")/../tests/e2e/window_common.bash" "${1:-build}/reggrid"

write_settings
start_x
start_program --window --audio none
find_window
wait_for_editor
sleep 1

# Run time of all the program's threads, in nanoseconds.
run_time_ns() { cat /proc/"$program_pid"/task/*/schedstat | awk '{ns += $1} END {print ns}'; }
before=$(run_time_ns)
sleep 3
after=$(run_time_ns)
awk -v ns=$((after - before)) 'BEGIN {printf "window idle: %.2f %% of one core over 3 s (target 1 %%)\n", ns / 3e9 * 100}'
