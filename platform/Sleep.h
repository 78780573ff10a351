// The pause of the first response wait. Any thread; blocks only the caller.
#pragma once

void Sleep(int Milliseconds);
