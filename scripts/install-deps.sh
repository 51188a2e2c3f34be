#!/usr/bin/env bash
# Brings every Debian package the build, the tests and the demo need.
# Does nothing when all of them are present already.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  libsqlite3-dev sqlite3
  libpq-dev postgresql   # the appserver's PostgreSQL back end and its tests
  libx11-dev libxss-dev
  libssl-dev openssl   # TLS on the links and wms-site's certificates
  dbus dbus-bin dbus-daemon
  fonts-wqy-microhei
  binutils desktop-file-utils
  xvfb xauth
  qt6-charts-dev libqt6opengl6-dev
  x11-apps netpbm xdotool
  poppler-utils   # pdftotext: the tests read printed PDF files back
  qt6-translations-l10n locales libc-l10n
  clang libclang-rt-14-dev   # the fuzz harnesses (libFuzzer)
)

# Qt's own texts and the C library's error texts in Chinese need the locale generated.
have_zh_locale() { locale -a 2>/dev/null | grep -qix 'zh_CN.utf8'; }

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && have_zh_locale && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  $sudo apt-get update
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
if ! have_zh_locale; then
  echo "generating the zh_CN.UTF-8 locale"
  $sudo sed -i 's/^# *\(zh_CN.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  $sudo locale-gen
fi
