// A readable name for an exception that escaped a job, for its one log line.
#pragma once

#include <exception>
#include <string>

// "type: what()" with the type's demangled name ("std::invalid_argument: stoi"), or the
// type's name alone when what() says nothing more ("std::bad_alloc"). Never throws beyond
// what building the string may (bad_alloc).
std::string DescribeError(const std::exception& Error);
