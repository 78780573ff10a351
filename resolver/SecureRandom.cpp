// Linux: getrandom(2), which blocks only until the kernel pool is first seeded.
#include "resolver/SecureRandom.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

void SecureRandomBytes(void* Buffer, size_t Size) {
  auto* Out = static_cast<unsigned char*>(Buffer);
  while (Size > 0) {
    ssize_t Got = getrandom(Out, Size, 0);
    if (Got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("getrandom failed");
    }
    Out += Got;
    Size -= static_cast<size_t>(Got);
  }
}
