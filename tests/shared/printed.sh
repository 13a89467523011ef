# What a test's runs printed, kept for the check of the lines that the
# guide's pages quote (tests/release/check-quoted-lines.py). Where
# QUICKLIST_OFF_PRINTED names a file, printed_start empties it and printed
# adds each line of the files it is given, without CRs; elsewhere both do
# nothing.

printed_start() {
    if [ -n "${QUICKLIST_OFF_PRINTED:-}" ]; then : >"$QUICKLIST_OFF_PRINTED"; fi
}

printed() {  # printed FILE...
    [ -n "${QUICKLIST_OFF_PRINTED:-}" ] || return 0
    for printed_file; do
        tr -d '\r' <"$printed_file" >>"$QUICKLIST_OFF_PRINTED"
        # A last line without its line end still ends here.
        if [ -n "$(tail -c 1 "$printed_file")" ]; then echo >>"$QUICKLIST_OFF_PRINTED"; fi
    done
}
