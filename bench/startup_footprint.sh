#!/usr/bin/env bash
# Builds the win64 target, starts a display and Wine in a fresh prefix, and runs the
# start-up and memory benchmark of the add-in (arguments go to startup_footprint.py).
source "$(dirname "$0")/../tools/env.sh"
vlm_install_traps
vlm_install_packages
vlm_build win64
vlm_start_display no
vlm_start_wine
python3 "$VLM_ROOT/bench/startup_footprint.py" --wine "$VLM_WINE" --bin "$VLM_BUILD/win64/bin" "$@"
