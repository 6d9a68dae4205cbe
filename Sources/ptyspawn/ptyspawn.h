#pragma once
// Starts a program with its standard input and output on pipes and a fresh pseudo-terminal as its
// controlling terminal and standard error. Plain values in, descriptors out.
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

// argv and envp are null-terminated arrays of zero-terminated byte strings; argv[0] is the program
// path again. On success returns 0 and hands out the child's pid, the write end of its standard
// input, the read end of its standard output, the terminal's master side and a lifeline, all
// close-on-exec. Closing the lifeline (or ending the caller) ends the program and what it started,
// unless it has gone into the background. On failure returns the errno of the failed step;
// nothing stays open.
int cspawn_with_pty(const char* path, char* const argv[], char* const envp[], pid_t* pid, int* stdinFD,
                    int* stdoutFD, int* ptyFD, int* lifeFD);

#ifdef __cplusplus
}
#endif
