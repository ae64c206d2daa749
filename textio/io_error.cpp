/*
 * Gives each thread its own pending error code, but all threads one shared hook.
 */
#include "textio/io_error.h"

thread_local constinit int PendingIoError = 0;

void (*WhileCallWaits)(bool tookBytes) = nullptr;
