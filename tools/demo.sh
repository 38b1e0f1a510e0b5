#!/usr/bin/env bash
# Builds, registers the add-in for the current user, runs the stand-in host until its
# start-up is complete, saves a screenshot and shuts the host down. A second run adds a
# second add-in library of the engine at the same place, so that the pane shows its
# header, and saves a second screenshot. Prints both paths.
source "$(dirname "$0")/env.sh"
vlm_install_traps
vlm_install_packages
vlm_build win64
vlm_start_display yes
vlm_start_wine
bin="$VLM_BUILD/win64/bin"
shot="$VLM_BUILD/demo.png"
shot2="$VLM_BUILD/demo-two-addins.png"

# Registers one add-in library for the current user.
register() {
  local library="$bin/$1.dll"
  [ -f "$library" ] || return 0
  printf '[CONFIG]\r\nPRIVILEGES=USER\r\n' > "$bin/$1.ini"
  "$VLM_WINE" regsvr32 /s "$(winepath_of "$library")" || { vlm_log "registration of $1 failed"; exit 1; }
}

# Runs the host to start-up complete and saves a screenshot to the path given.
screenshot() {
  rm -f "$1"
  "$VLM_WINE" "$bin/xlhost.exe" --version "${VLM_DEMO_VERSION:-12.0}" --screenshot "$(winepath_of "$1")" --exit-after-startup
  [ -f "$1" ] || { vlm_log "no screenshot was written"; exit 1; }
}

register Marrowick
screenshot "$shot"
register Alderwick
screenshot "$shot2"
echo "$shot"
echo "$shot2"
