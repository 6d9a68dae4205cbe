#!/bin/sh
# Stands in for ssh where a test needs an scp peer that real scp cannot play (time lines, broken
# headers, a stream that ends early). The remote command is the last argument: one ending in
# "pwd" runs with /remote as the folder pwd prints; a command starting with "scp " is written to $QARVO_TEST_SCP_INPUT, then the bytes of
# $QARVO_TEST_SCP_OUTPUT (printf %b escapes) are sent and everything received is appended to that
# file, up to $QARVO_TEST_SCP_TAKE bytes when it is set (then the peer hangs up).
for command; do :; done
case "$command" in
*pwd) sh -c "${command%pwd}echo /remote" ;;
scp\ *)
    printf '%s\n' "$command" > "$QARVO_TEST_SCP_INPUT"
    printf '%b' "$QARVO_TEST_SCP_OUTPUT"
    if [ -n "$QARVO_TEST_SCP_TAKE" ]; then exec head -c "$QARVO_TEST_SCP_TAKE" >> "$QARVO_TEST_SCP_INPUT"; fi
    exec cat >> "$QARVO_TEST_SCP_INPUT"
    ;;
esac
