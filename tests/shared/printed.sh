# What a test's runs printed, kept for the check of the lines that the
# guide's pages quote (tests/release/check-quoted-lines.py). Where
# QUICKLIST_OFF_PRINTED names a file, printed_start empties it and printed
# adds each line of the files it is given, without CRs, as "SOURCE<tab>LINE"
# (SOURCE: the recipe or program that printed it); elsewhere both do
# nothing.

printed_start() {
    if [ -n "${QUICKLIST_OFF_PRINTED:-}" ]; then : >"$QUICKLIST_OFF_PRINTED"; fi
}

printed() {  # printed SOURCE FILE...
    [ -n "${QUICKLIST_OFF_PRINTED:-}" ] || return 0
    printed_source=$1
    shift
    for printed_file; do
        # A last line without its line end is kept too.
        tr -d '\r' <"$printed_file" | sed "s|^|$printed_source	|; \$a\\" >>"$QUICKLIST_OFF_PRINTED"
    done
}
