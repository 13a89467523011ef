# Sourced by the other scripts: need_packages PKG... installs the Debian
# packages that are missing, or, without root, names them and stops.
need_packages() {
    missing=""
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing="$missing $package"
    done
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "missing Debian packages:$missing (install them with: sudo apt-get install$missing)" >&2
        exit 1
    fi
    echo "installing Debian packages:$missing" >&2
    apt-get update -q >&2 && DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing >&2
}
