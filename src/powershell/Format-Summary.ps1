# The one line of a run over the profiles: the count of each of $States (a
# look's: on, off, missing, failed; a switch's: switched, off, missing,
# failed), then the first few profiles that failed and why, and how many
# more; Write-Line cuts it short where need be.
function Format-Summary($Results, [string[]] $States) {
    $counts = foreach ($state in $States) {
        "$(@($Results | Where-Object State -eq $state).Count) $state"
    }
    $line = "QuickList in $(@($Results).Count) profiles: $($counts -join ', ')"
    $failed = @($Results | Where-Object State -eq 'failed' | ForEach-Object { "$($_.User) ($($_.Why))" })
    if ($failed.Count -gt 5) { $failed = @($failed[0..4]) + "+$($failed.Count - 5) more" }
    if ($failed) { $line += ': ' + ($failed -join '; ') }
    $line
}
