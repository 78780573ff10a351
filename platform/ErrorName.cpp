/*
 * Builds an exception's log text from its demangled runtime type and its what() message.
 */
#include "platform/ErrorName.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace {

std::string Demangle(const char* Mangled) {
  int Status = 0;
  std::unique_ptr<char, void (*)(void*)> Name(
      abi::__cxa_demangle(Mangled, nullptr, nullptr, &Status), std::free);
  // When demangling fails, the raw mangled name is used instead; the free deleter releases the
  // buffer __cxa_demangle allocates.
  return Status == 0 && Name ? std::string(Name.get()) : std::string(Mangled);
}

}  // namespace

std::string DescribeError(const std::exception& Error) {
  std::string Type = Demangle(typeid(Error).name());
  std::string What = Error.what();
  if (What.empty() || What == Type) return Type;
  return Type + ": " + What;
}
