#!/usr/bin/env bash
# Builds both targets and runs every test of the win64 build under Wine.
source "$(dirname "$0")/env.sh"
vlm_install_traps
vlm_install_packages
vlm_build win32
vlm_build win64
vlm_start_display no
vlm_start_wine
cd "$VLM_BUILD/win64"
# One program at a time: GUI tests share one display, one focus and one wineserver.
ctest --output-on-failure "$@"
