# sums_hold WORK FILE...: the release's SHA256SUMS, which stands beside the
# first FILE, lists each FILE and checks it, in copies under WORK/sums; and
# fails for the first FILE once one of its bytes is changed. Returns 1,
# saying why on standard error, where any of that is not so. SHA256SUMS
# may list other files too, which are not copied.
sums_hold() {
    work=$1
    shift
    mkdir "$work/sums"
    cp "$@" "$(dirname "$1")/SHA256SUMS" "$work/sums/"
    for file in "$@"; do
        grep -q "  $(basename "$file")\$" "$work/sums/SHA256SUMS" ||
            { echo "SHA256SUMS does not list $(basename "$file")" >&2; return 1; }
    done
    (cd "$work/sums" && sha256sum -c --ignore-missing SHA256SUMS) || { echo "SHA256SUMS does not check $*" >&2; return 1; }
    printf 'x' | dd of="$work/sums/$(basename "$1")" bs=1 seek=100 conv=notrunc 2>/dev/null
    if (cd "$work/sums" && sha256sum -c --ignore-missing SHA256SUMS >/dev/null 2>&1); then
        echo "SHA256SUMS passes a changed $(basename "$1")" >&2
        return 1
    fi
}
