# as_system: the words to put before a command so that, run as root, it
# has no right past permission bits (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH),
# as SYSTEM on Windows has none past a file's own permissions: a read-only
# file is then one it may not write, and a folder of mode 000 one it may not
# look into. Empty for any other user, whom the bits bind already.
as_system=""
if [ "$(id -u)" -eq 0 ]; then
    as_system="setpriv --bounding-set -dac_override,-dac_read_search --inh-caps -dac_override,-dac_read_search"
fi
