# Shared by scripts/demo, scripts/test and scripts/bench.
# shellcheck shell=bash

PR_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
PR_PACKAGES=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql libgl-dev
    libsodium-dev libsqlite3-dev libpq-dev libcurl4-openssl-dev libdw-dev libzip-dev
    postgresql postgresql-contrib
    libbenchmark-dev
    fonts-liberation2 poppler-utils openssl
    libsane-dev libsane1
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-alsa
    libhunspell-dev hunspell-en-us
    fp-utils libchm-bin
    clang-format
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the Debian packages that are missing, with any named as arguments; a machine that has
# them all is left alone.
install_packages() {
    local wanted=("${PR_PACKAGES[@]}" "$@")
    local missing=()
    local pkg
    for pkg in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${wanted[@]}"
    fi
}

# build_tree DIR [cmake options...]: configures and builds the project in DIR (PR_BUILD_JOBS
# compile jobs at once, all cores by default).
build_tree() {
    local dir=$1
    shift
    cmake -S "$PR_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" -j "${PR_BUILD_JOBS:-$(nproc)}"
}
