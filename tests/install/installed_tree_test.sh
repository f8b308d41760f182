#!/usr/bin/env bash
# The installed tree: builds the Debian package from the build tree (or,
# without dpkg-dev, installs with cmake --install), unpacks it into a
# scratch root with dpkg -x, checks that every file a desktop needs is
# there, then runs sondrix-installed-check from the unpacked bin/ folder
# in another working directory.
#   installed_tree_test.sh BUILD_DIR CHECK_PROGRAM
set -euo pipefail
build="$1"
check="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

root="$scratch/root"
if command -v dpkg-deb >/dev/null && command -v dpkg-shlibdeps >/dev/null; then
  cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/package" >/dev/null
  deb="$(ls "$scratch"/package/sondrix_*.deb)"
  dpkg -x "$deb" "$root"
  echo "unpacked $(basename "$deb") ($(stat -c %s "$deb") bytes)"
else
  echo "no dpkg-deb or dpkg-shlibdeps: installing with cmake --install instead"
  cmake --install "$build" --prefix "$root/usr" >/dev/null
fi

missing=0
for f in usr/bin/sondrix usr/bin/sondrix-launch \
         usr/share/sondrix/Sondrix.uir usr/share/sondrix/Sondrix_About.uir \
         usr/share/sondrix/MessageBox.uir usr/share/sondrix/SetNewBaudRate.uir \
         usr/share/sondrix/LogIntervalSelection.uir usr/share/sondrix/Sondrix_Icon.ico \
         usr/share/applications/sondrix.desktop usr/share/metainfo/com.vantrel.Sondrix.metainfo.xml \
         usr/share/icons/hicolor/48x48/apps/sondrix.png usr/share/doc/sondrix/copyright; do
  [ -e "$root/$f" ] || { echo "missing from the installed tree: $f" >&2; missing=1; }
done
[ "$missing" -eq 0 ] || exit 1
if command -v identify >/dev/null; then
  for size in 16 32 48 64 128 256; do
    icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/sondrix.png"
    [ "$(identify -format '%m %wx%h' "$icon")" = "PNG ${size}x${size}" ] ||
      { echo "$icon is not a ${size}x${size} PNG" >&2; exit 1; }
  done
fi
grep -qx 'Exec=sondrix-launch' "$root/usr/share/applications/sondrix.desktop" ||
  { echo "the desktop entry does not start sondrix-launch" >&2; exit 1; }
# What desktops and software centres read must pass their own checks.
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/sondrix.desktop"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/com.vantrel.Sondrix.metainfo.xml"
fi
# The program must find its files through the installed share/ folder only.
if ls "$root/usr/bin" | grep -q '\.uir$'; then
  echo "resource files beside the installed program" >&2; exit 1
fi

cp "$check" "$root/usr/bin/"
mkdir "$scratch/elsewhere"
cd "$scratch/elsewhere"
QT_QPA_PLATFORM=offscreen "$root/usr/bin/$(basename "$check")"
