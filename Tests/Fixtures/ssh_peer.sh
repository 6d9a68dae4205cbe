#!/bin/sh
# Stands in for ssh where a test needs a peer that real servers cannot play: scp time lines, broken
# headers and streams that end early; listings with names no file system holds. The remote command
# is the last argument: one ending in "pwd" runs with /remote as the folder pwd prints; a listing
# command prints $QARVO_TEST_LS_OUTPUT (printf %b escapes); the sftp subsystem is sftp_responder.py playing $QARVO_TEST_SFTP_SCENARIO;
# a command starting with "scp " is written to $QARVO_TEST_SCP_INPUT, then the bytes of
# $QARVO_TEST_SCP_OUTPUT (printf %b escapes) are sent and everything received is appended to that
# file, up to $QARVO_TEST_SCP_TAKE bytes when it is set (then the peer hangs up); with
# $QARVO_TEST_SCP_STALL set the peer instead stops there, its connection open, for a while.
for command; do :; done
case "$command" in
*pwd) sh -c "${command%pwd}echo /remote" ;;
sftp) exec python3 "$(dirname "$0")/sftp_responder.py" "$QARVO_TEST_SFTP_SCENARIO" ;;
*" ls -l"*) printf '%b' "$QARVO_TEST_LS_OUTPUT" ;;
scp\ *)
    printf '%s\n' "$command" > "$QARVO_TEST_SCP_INPUT"
    printf '%b' "$QARVO_TEST_SCP_OUTPUT"
    if [ -n "$QARVO_TEST_SCP_STALL" ]; then exec sleep 10; fi
    if [ -n "$QARVO_TEST_SCP_TAKE" ]; then exec head -c "$QARVO_TEST_SCP_TAKE" >> "$QARVO_TEST_SCP_INPUT"; fi
    exec cat >> "$QARVO_TEST_SCP_INPUT"
    ;;
esac
