# Wine for the Windows tests: quiet, headless, in a prefix of its own under
# the build's scratch space, made once (wineboot takes some seconds). Sourced
# by tools/windows-build; sets VANE_WINE to the loader.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX=${VANE_WINEPREFIX:-${TMPDIR:-/tmp}/vane-wine-$(id -u)}
unset DISPLAY
VANE_WINE=$(command -v wine64 || true)
for candidate in /usr/lib/wine/wine64 /usr/bin/wine; do
  [ -n "$VANE_WINE" ] && break
  [ -x "$candidate" ] && VANE_WINE=$candidate
done
export VANE_WINE
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  "$VANE_WINE" wineboot -i >/dev/null 2>&1 || true
fi
