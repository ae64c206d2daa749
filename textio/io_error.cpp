#include "textio/io_error.h"

thread_local int PendingIoError = 0;
