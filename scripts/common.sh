# Shared by scripts/run, scripts/test and scripts/bench: installs what a
# fresh Debian 12 machine lacks, and configures and builds one tree.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${JOBS:-$(nproc)}"

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  librtaudio-dev libflac-dev libvorbis-dev libdumb1-dev qt6-base-dev
  pulseaudio pulseaudio-utils sox flac vorbis-tools
  xvfb openbox libxcb1-dev
  fonts-dejavu-extra
  libsamplerate0-dev libsndfile1-dev
  libfftw3-dev
)

# Installs the missing packages only; quick when nothing is missing.
install_packages() {
  local missing=()
  for pkg in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# build_tree DIR [cmake options...]: configures (once) and builds DIR.
build_tree() {
  local dir="$ROOT/$1"
  shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  fi
  cmake --build "$dir" -j "$JOBS"
}
