/*
 * Defines the ending flag that every job call to a window checks.
 */
#include "main/UiThread.h"

std::atomic<bool> ProgramEnding{false};
