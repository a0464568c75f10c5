/*
 * Holds the one program-wide set of hooks, created empty on first use.
 */
#include "uShellSeams.h"

TShellSeams& ShellSeams()
{
    static TShellSeams seams;
    return seams;
}
