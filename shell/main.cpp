/*
 * Hands the whole run to runPagora, whose result becomes the exit code.
 */
#include "shell/startup.h"

int main(int argc, char** argv)
{
    return runPagora(argc, argv);
}
