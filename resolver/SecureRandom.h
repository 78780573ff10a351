// Bytes from the kernel's cryptographically secure source. Any thread.
#pragma once

#include <cstddef>

// Fills Buffer with Size random bytes; throws std::runtime_error when the source fails.
void SecureRandomBytes(void* Buffer, size_t Size);
