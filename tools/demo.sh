#!/usr/bin/env bash
# Builds, registers the add-in for the current user, runs the stand-in host until its
# start-up is complete, saves a screenshot and shuts the host down. A second run adds a
# second add-in library of the engine at the same place, so that the pane shows its
# header, and saves a second screenshot. Last the second library runs alone: its pane is
# dragged by the mouse from the top to the left side and a third screenshot is saved.
# Prints the three paths.
source "$(dirname "$0")/env.sh"
vlm_install_traps
vlm_install_packages
vlm_build win64
vlm_start_display yes
vlm_start_wine
bin="$VLM_BUILD/win64/bin"
shot="$VLM_BUILD/demo.png"
shot2="$VLM_BUILD/demo-two-addins.png"
shot3="$VLM_BUILD/demo-dragged-left.png"

# Registers one add-in library for the current user.
register() {
  local library="$bin/$1.dll"
  [ -f "$library" ] || return 0
  printf '[CONFIG]\r\nPRIVILEGES=USER\r\n' > "$bin/$1.ini"
  "$VLM_WINE" regsvr32 /s "$(winepath_of "$library")" || { vlm_log "registration of $1 failed"; exit 1; }
}

unregister() {
  "$VLM_WINE" regsvr32 /u /s "$(winepath_of "$bin/$1.dll")" || { vlm_log "unregistration of $1 failed"; exit 1; }
}

# Runs the host to start-up complete and saves a screenshot to the path given; further
# arguments go to the host.
screenshot() {
  local path="$1"
  shift
  rm -f "$path"
  "$VLM_WINE" "$bin/xlhost.exe" --version "${VLM_DEMO_VERSION:-12.0}" --screenshot "$(winepath_of "$path")" \
    --exit-after-startup "$@"
  [ -f "$path" ] || { vlm_log "no screenshot was written"; exit 1; }
}

register Marrowick
screenshot "$shot"
register Alderwick
screenshot "$shot2"
unregister Marrowick
screenshot "$shot3" --drag-pane left
echo "$shot"
echo "$shot2"
echo "$shot3"
