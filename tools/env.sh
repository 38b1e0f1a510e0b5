# Shared set-up for the test and demo commands. Source it, then call the steps.
# Everything it starts is stopped by vlm_cleanup (installed as an EXIT/INT/TERM trap).
set -euo pipefail

VLM_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VLM_BUILD="${VLM_BUILD:-$VLM_ROOT/build}"
VLM_JOBS="${VLM_JOBS:-$(nproc)}"
VLM_STARTED_XVFB=""
VLM_STARTED_WINESERVER=""

vlm_log() { printf '[vlm] %s\n' "$*" >&2; }

vlm_sudo() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs only the packages that are missing.
vlm_install_packages() {
  local wanted=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools
                wine64 xvfb xauth cmake make googletest python3)
  local missing=()
  local p
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    vlm_log "installing: ${missing[*]}"
    vlm_sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
    vlm_sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
  # wine32 makes the wine wrapper pick a loader this kernel cannot run; we call wine64 directly.
  VLM_WINE="$(dpkg -L wine64 | grep -E '/wine64$' | head -n1)"
  VLM_WINESERVER="$(dpkg -L wine64 | grep -E '/wineserver64$' | head -n1)"
  [ -x "$VLM_WINE" ] || { vlm_log "wine64 loader not found"; exit 1; }
  export VLM_WINE VLM_WINESERVER
}

# Configures and builds one target (win64 or win32).
vlm_build() {
  local target="$1"
  local dir="$VLM_BUILD/$target"
  local extra=()
  if [ "$target" = win64 ]; then
    extra+=("-DCMAKE_CROSSCOMPILING_EMULATOR=$VLM_WINE")
  fi
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$VLM_ROOT" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$VLM_ROOT/cmake/$target.cmake" "${extra[@]}" >/dev/null
  fi
  vlm_log "building $target"
  cmake --build "$dir" -j "$VLM_JOBS"
}

vlm_cleanup() {
  local rc=$?
  if [ -n "$VLM_STARTED_WINESERVER" ]; then
    "$VLM_WINESERVER" -k >/dev/null 2>&1 || true
    VLM_STARTED_WINESERVER=""
  fi
  if [ -n "$VLM_STARTED_XVFB" ]; then
    kill "$VLM_STARTED_XVFB" >/dev/null 2>&1 || true
    wait "$VLM_STARTED_XVFB" 2>/dev/null || true
    VLM_STARTED_XVFB=""
  fi
  return $rc
}

vlm_install_traps() {
  trap 'vlm_cleanup' EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

# Starts Xvfb on a free display unless one should be reused (demo with DISPLAY set).
vlm_start_display() {
  local reuse="${1:-no}"
  if [ "$reuse" = yes ] && [ -n "${DISPLAY:-}" ]; then
    vlm_log "using display $DISPLAY"
    return
  fi
  local n=90
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  VLM_STARTED_XVFB=$!
  local i
  for i in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    kill -0 "$VLM_STARTED_XVFB" 2>/dev/null || { vlm_log "Xvfb failed to start"; exit 1; }
    sleep 0.1
  done
  export DISPLAY=":$n"
  vlm_log "Xvfb on $DISPLAY"
}

# A fresh prefix inside the build folder, and a server that stays up for the run.
vlm_start_wine() {
  export WINEPREFIX="$VLM_BUILD/wineprefix"
  export WINEARCH=win64
  export WINEDEBUG="${WINEDEBUG:--all}"
  export WINEDLLOVERRIDES="mscoree,mshtml="
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  "$VLM_WINESERVER" -p
  VLM_STARTED_WINESERVER=1
  vlm_log "making wine prefix $WINEPREFIX"
  "$VLM_WINE" wineboot -i >/dev/null 2>&1 || true
  # Without a window manager on the display, managed windows make Wine wait for
  # state changes that never come; let Wine draw its own frames instead.
  "$VLM_WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
}

# Unix path to the path Wine's programs see (drive Z: is the root).
winepath_of() { printf 'Z:%s' "$(realpath -m "$1" | tr '/' '\\')"; }
