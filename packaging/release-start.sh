# release-start.sh BUILD_DIR [OUT_DIR]: the start of each release script
# (release.sh, release-linux.sh), which sources it with its arguments. Sets
# build and out, both absolute (OUT_DIR by default BUILD_DIR); version and
# holder (LICENSE's copyright holder), the build's; and epoch, the
# release's time: SOURCE_DATE_EPOCH or else the last commit's, exported as
# SOURCE_DATE_EPOCH for every tool from here on that would stamp the
# clock's time (strip, for one, writes it into a PE header unless this is
# set). Leaves the working folder at the source tree's top.
build=$(cd "$1" && pwd)
# Every file of the source's release/ ships: the next build would pack a
# release made there into the one after it.
case "$(realpath -m "${2:-$1}")/" in
"$(cd "$(dirname "$0")/.." && pwd)/release/"*)
    echo "${2:-$1} is in the source's release/ folder, whose every file ships: make the release elsewhere" >&2
    exit 1
    ;;
esac
out=$(mkdir -p "${2:-$1}" && cd "${2:-$1}" && pwd)
cd "$(dirname "$0")/.."

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "$build is no configured build tree" >&2; exit 1; }
holder=$(sed -n 's/^QUICKLIST_OFF_HOLDER:INTERNAL=//p' "$build/CMakeCache.txt")
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || true)}
[ -n "$epoch" ] || { echo "set SOURCE_DATE_EPOCH: this is no git checkout" >&2; exit 1; }
export SOURCE_DATE_EPOCH=$epoch
