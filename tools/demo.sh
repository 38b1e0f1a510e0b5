#!/usr/bin/env bash
# Builds, registers the add-in for the current user, runs the stand-in host until its
# start-up is complete, saves a screenshot and shuts the host down.
source "$(dirname "$0")/env.sh"
vlm_install_traps
vlm_install_packages
vlm_build win64
vlm_start_display yes
vlm_start_wine
bin="$VLM_BUILD/win64/bin"
shot="$VLM_BUILD/demo.png"
if [ -f "$bin/Marrowick.dll" ]; then
  printf '[CONFIG]\r\nPRIVILEGES=USER\r\n' > "$bin/Marrowick.ini"
  "$VLM_WINE" regsvr32 /s "$(winepath_of "$bin/Marrowick.dll")" || { vlm_log "registration failed"; exit 1; }
fi
rm -f "$shot"
"$VLM_WINE" "$bin/xlhost.exe" --version "${VLM_DEMO_VERSION:-12.0}" --screenshot "$(winepath_of "$shot")" --exit-after-startup
[ -f "$shot" ] || { vlm_log "no screenshot was written"; exit 1; }
echo "$shot"
